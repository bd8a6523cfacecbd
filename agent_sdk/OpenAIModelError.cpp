#include <agent_sdk/OpenAIModelError.h>

#include <agent_sdk/SecretText.h>

namespace agent_sdk {

OpenAIModelError::OpenAIModelError(Case errorCase, long statusCode, std::string message, const std::string& what)
    : std::runtime_error(what), case_(errorCase), statusCode_(statusCode), message_(std::move(message))
{
    leadInLength_ = what.size() - message_.size();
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

OpenAIModelError OpenAIModelError::invalidApiKey()
{
    return OpenAIModelError(Case::invalidApiKey, 0, {},
                            "The API key holds a line break (carriage return or line feed); nothing was sent");
}

OpenAIModelError OpenAIModelError::unreadableStream(std::string whatArrived)
{
    const std::string what = "The chat-completions stream holds no chunk: " + whatArrived;
    return OpenAIModelError(Case::unreadableStream, 200, std::move(whatArrived), what);
}

OpenAIModelError OpenAIModelError::replyTooLarge(std::string limit)
{
    const std::string what = "The chat-completions reply was not read to its end: " + limit;
    return OpenAIModelError(Case::replyTooLarge, 0, std::move(limit), what);
}

// Every what() text is a fixed lead-in followed by the message (empty for the cases without one),
// so only the message part is blanked and the lead-in stays as the factory wrote it. The lead-in is
// taken by its length: what() ends at the first NUL, which a message from a server may hold.
OpenAIModelError OpenAIModelError::withSecretBlanked(std::string_view secret) const
{
    const std::string_view leadIn(what(), leadInLength_);
    std::string message = agent_sdk::withSecretBlanked(message_, secret);
    std::string blankedWhat = std::string(leadIn) + message;
    return OpenAIModelError(case_, statusCode_, std::move(message), blankedWhat);
}

} // namespace agent_sdk
