#include "OpenAIModelError.h"

namespace agent_sdk {

OpenAIModelError::OpenAIModelError(Case errorCase, long statusCode, std::string message, const std::string& what)
    : std::runtime_error(what), case_(errorCase), statusCode_(statusCode), message_(std::move(message))
{
}

OpenAIModelError OpenAIModelError::requestFailed(long statusCode, std::string message)
{
    const std::string what = "Chat-completions request failed with status " + std::to_string(statusCode) + ": " + message;
    return OpenAIModelError(Case::requestFailed, statusCode, std::move(message), what);
}

OpenAIModelError OpenAIModelError::invalidToolCallArguments(std::string parseError)
{
    const std::string what = "Tool call arguments are not a JSON object or array: " + parseError;
    return OpenAIModelError(Case::invalidToolCallArguments, 0, std::move(parseError), what);
}

OpenAIModelError OpenAIModelError::emptyResponse()
{
    return OpenAIModelError(Case::emptyResponse, 0, {}, "The chat-completions reply holds no choice");
}

OpenAIModelError OpenAIModelError::invalidResponseBody()
{
    return OpenAIModelError(Case::invalidResponseBody, 200, {}, "The chat-completions reply is not UTF-8 text");
}

OpenAIModelError OpenAIModelError::streamError(std::string message)
{
    const std::string what = "The chat-completions stream reported an error: " + message;
    return OpenAIModelError(Case::streamError, 0, std::move(message), what);
}

} // namespace agent_sdk
