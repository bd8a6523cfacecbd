#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace agent_sdk {

// The JSON type of a declared tool parameter. Each has its JSON Schema type name as text.
enum class ToolParameterType { string, number, boolean, array, object };

// "string", "number", "boolean", "array" or "object".
std::string_view toolParameterTypeText(ToolParameterType type);

// One declared parameter of a tool. A value; fields fixed at construction.
class ToolParameter {
public:
    ToolParameter(std::string name, std::string description, ToolParameterType type, bool required = true)
        : name_(std::move(name)), description_(std::move(description)), type_(type), required_(required) {}

    // The parameter's key in the parameters dictionary.
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    ToolParameterType type() const { return type_; }
    // Whether a call must supply it.
    bool required() const { return required_; }

private:
    std::string name_;
    std::string description_;
    ToolParameterType type_;
    bool required_;
};

}  // namespace agent_sdk
