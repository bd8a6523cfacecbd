#pragma once
// The errors the chat-completions client raises itself. Errors of the layers below (the HTTP
// transport, reading a reply record, writing the request) reach the caller unchanged.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace agent_sdk {

class OpenAIModelError : public std::runtime_error {
public:
    enum class Case {
        // The web API refused the call: the status was not exactly 200.
        requestFailed,
        // A tool call's arguments text is not a JSON object or array.
        invalidToolCallArguments,
        // The reply holds no choice.
        emptyResponse,
        // A reply body with status 200 that is not UTF-8 text.
        invalidResponseBody,
        // The stream reported an error, or ended a tool call without its id or name.
        streamError,
    };

    // statusCode: the reply's status, 0 when the answer was not an HTTP response; message: the reply
    // body as text, "Unknown error" when it is not UTF-8.
    static OpenAIModelError requestFailed(long statusCode, std::string message);
    static OpenAIModelError invalidToolCallArguments(std::string parseError);
    static OpenAIModelError emptyResponse();
    static OpenAIModelError invalidResponseBody();
    static OpenAIModelError streamError(std::string message);

    Case errorCase() const { return case_; }
    long statusCode() const { return statusCode_; }
    // requestFailed: the body text; invalidToolCallArguments: the parser's error; streamError: the
    // stream's error message.
    const std::string& message() const { return message_; }

private:
    OpenAIModelError(Case errorCase, long statusCode, std::string message, const std::string& what);

    Case case_;
    long statusCode_ = 0;
    std::string message_;
};

} // namespace agent_sdk
