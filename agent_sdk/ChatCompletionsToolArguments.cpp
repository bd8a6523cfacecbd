#include "ChatCompletionsToolArguments.h"

#include <string>

#include <agent_sdk/ChatCompletionsJson.h>
#include <agent_sdk/OpenAIModelError.h>

namespace agent_sdk {

JsonDictionary parseToolCallArguments(std::string_view argumentsText)
{
    if (wire::nestsTooDeep(argumentsText))
        throw OpenAIModelError::invalidToolCallArguments("the arguments nest deeper than "
                                                         + std::to_string(wire::maxNestingDepth) + " levels");
    JsonValue document;
    try {
        document = JsonValue::parse(argumentsText);
    } catch (const JsonValue::exception& error) {
        // A syntax error, and also a number beyond the range of a double (out_of_range).
        throw OpenAIModelError::invalidToolCallArguments(error.what());
    }
    if (document.is_object())
        return document.get<JsonDictionary>();
    if (document.is_array())
        return {};
    throw OpenAIModelError::invalidToolCallArguments("the top level is not an object or an array");
}

} // namespace agent_sdk
