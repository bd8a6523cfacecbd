#pragma once
#include <string_view>

#include <agent_sdk/JsonValue.h>

namespace agent_sdk {

// The parameters of a tool call from its arguments text: the members of a JSON object, or nothing
// for a JSON array. Any other text (empty, a bare number, string, true, false or null, broken JSON)
// throws OpenAIModelError::invalidToolCallArguments with the parser's error, and so does a number
// beyond the range of a double or nesting deeper than wire::maxNestingDepth.
JsonDictionary parseToolCallArguments(std::string_view argumentsText);

} // namespace agent_sdk
