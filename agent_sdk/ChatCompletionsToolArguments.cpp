#include "ChatCompletionsToolArguments.h"

#include "OpenAIModelError.h"

namespace agent_sdk {

JsonDictionary parseToolCallArguments(std::string_view argumentsText)
{
    JsonValue document;
    try {
        document = JsonValue::parse(argumentsText);
    } catch (const JsonValue::parse_error& error) {
        throw OpenAIModelError::invalidToolCallArguments(error.what());
    }
    if (document.is_object())
        return document.get<JsonDictionary>();
    if (document.is_array())
        return {};
    throw OpenAIModelError::invalidToolCallArguments("the top level is not an object or an array");
}

} // namespace agent_sdk
