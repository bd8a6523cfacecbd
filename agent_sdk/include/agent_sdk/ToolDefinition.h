#pragma once

#include <agent_sdk/JsonValue.h>

#include <string>
#include <utility>

namespace agent_sdk {

// What a model is told about one tool it may call: the tool's name, its description and its
// parameters as a JSON Schema object ({"type": "object", "properties": {...}, "required": [...]}).
// A value, built by a run from an agent's tools.
class ToolDefinition {
public:
    ToolDefinition(std::string name, std::string description, JsonValue parametersSchema)
        : name_(std::move(name)), description_(std::move(description)), parametersSchema_(std::move(parametersSchema)) {}

    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    const JsonValue& parametersSchema() const { return parametersSchema_; }

private:
    std::string name_;
    std::string description_;
    JsonValue parametersSchema_;
};

}  // namespace agent_sdk
