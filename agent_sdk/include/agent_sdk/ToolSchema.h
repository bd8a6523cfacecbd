#pragma once

#include <agent_sdk/JsonValue.h>
#include <agent_sdk/ToolParameter.h>

#include <vector>

namespace agent_sdk {

// The JSON Schema object that tells a model a tool's declared parameters:
// {"type": "object", "properties": {name: {"type": ..., "description": ...}}, "required": [names]}.
// An array parameter gets "items": {} (any element), which the chat-completions web API demands.
JsonValue toolParametersSchema(const std::vector<ToolParameter>& parameters);

}  // namespace agent_sdk
