/*
 * Describes a tool's parameters as a JSON Schema object, with one property per distinct name and a
 * list of the required names.
 */
#include <agent_sdk/ToolSchema.h>

#include <string>

namespace agent_sdk {

JsonValue toolParametersSchema(const std::vector<ToolParameter>& parameters)
{
    // Explicit empty containers make a tool without parameters yield {} and [] instead of null.
    JsonValue properties = JsonValue::object();
    JsonValue required = JsonValue::array();
    for (const ToolParameter& parameter : parameters) {
        JsonValue property = {{"type", std::string(toolParameterTypeText(parameter.type()))},
                              {"description", parameter.description()}};
        // An empty items schema accepts elements of any type.
        if (parameter.type() == ToolParameterType::array)
            property["items"] = JsonValue::object();
        properties[parameter.name()] = std::move(property);
        if (parameter.required())
            required.push_back(parameter.name());
    }
    return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

}  // namespace agent_sdk
