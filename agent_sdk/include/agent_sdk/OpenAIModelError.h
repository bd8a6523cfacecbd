#pragma once
// The errors the chat-completions client raises itself. Errors of the layers below (the HTTP
// transport, reading a reply record, writing the request) reach the caller unchanged.
//
// No text of these errors holds the client's API key: the client blanks it out of every text that
// came from the server before the error leaves it (see SecretText.h).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace agent_sdk {

class OpenAIModelError : public std::runtime_error {
public:
    enum class Case {
        // The web API refused the call: the status was not exactly 200, or the answer was not HTTP.
        requestFailed,
        // A tool call's arguments text is not a JSON object or array.
        invalidToolCallArguments,
        // The reply holds no choice.
        emptyResponse,
        // A reply body with status 200 that is not UTF-8 text. The client no longer raises it: it
        // replaces such bytes and says so in the answer (ModelResponse::invalidTextReplaced).
        invalidResponseBody,
        // The stream reported an error.
        streamError,
        // The API key holds a carriage return or a line feed, which would end the Authorization
        // header and start another: refused before anything is sent.
        invalidApiKey,
        // A streamed call's reply with status 200 that holds no chunk (a plain JSON answer, events
        // not separated by blank lines, no event at all); the message says what arrived.
        unreadableStream,
        // The reply went past one of the client's limits (the body of a plain reply, the answer kept
        // of a stream, or a line or an event of a stream); the message names the limit. The rest of
        // the reply was not read.
        replyTooLarge,
    };

    // statusCode: the reply's status, 0 when the answer was not an HTTP response; message: the reply
    // body as text, "Unknown error" when it is not UTF-8.
    static OpenAIModelError requestFailed(long statusCode, std::string message);
    static OpenAIModelError invalidToolCallArguments(std::string parseError);
    static OpenAIModelError emptyResponse();
    static OpenAIModelError invalidResponseBody();
    static OpenAIModelError streamError(std::string message);
    static OpenAIModelError invalidApiKey();
    static OpenAIModelError unreadableStream(std::string whatArrived);
    static OpenAIModelError replyTooLarge(std::string limit);

    Case errorCase() const { return case_; }
    long statusCode() const { return statusCode_; }
    // requestFailed: the body text; invalidToolCallArguments: the parser's error; streamError: the
    // stream's error message; unreadableStream: what arrived instead of chunks; replyTooLarge: the
    // limit that was hit.
    const std::string& message() const { return message_; }

    // The same error with every copy of `secret` blanked out of its texts.
    OpenAIModelError withSecretBlanked(std::string_view secret) const;

private:
    OpenAIModelError(Case errorCase, long statusCode, std::string message, const std::string& what);

    Case case_;
    long statusCode_ = 0;
    std::string message_;
    std::size_t leadInLength_ = 0; // the bytes of what() before the message
};

} // namespace agent_sdk
