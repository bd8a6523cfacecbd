/*
 * Gives the JSON Schema type name for a tool parameter's type, as toolParametersSchema writes it.
 */
#include <agent_sdk/ToolParameter.h>

namespace agent_sdk {

std::string_view toolParameterTypeText(ToolParameterType type)
{
    switch (type) {
    case ToolParameterType::string: return "string";
    case ToolParameterType::number: return "number";
    case ToolParameterType::boolean: return "boolean";
    case ToolParameterType::array: return "array";
    case ToolParameterType::object: return "object";
    }
    // Reached only by a value outside the listed enumerators.
    return {};
}

}  // namespace agent_sdk
