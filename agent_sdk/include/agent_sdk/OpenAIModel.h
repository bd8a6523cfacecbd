#pragma once
// The model client for the OpenAI chat-completions web API.
//
// It maps the conversation, the settings and the agent's tools onto one request (assistant messages
// carry the tool calls they asked for, tool messages quote the call id), POSTs it to the base address
// followed by "/chat/completions" with the key as a bearer token, and turns the reply into a
// ModelResponse. The streamed form asks for a server-sent-event reply and hands its pieces to the
// caller in order as they arrive; "[DONE]" ends the call, and nothing after it is read. Tool calls
// streamed in fragments are joined by their "index" (or their place in the delta when a server sends
// none) and announced once complete. A streamed reply that holds no chunk at all is an error, never
// an empty answer. Bytes of a reply that are not UTF-8 are replaced (U+FFFD) and the rest is kept;
// the answer says so (ModelResponse::invalidTextReplaced).
//
// Every exchange is bounded: by an idle time-out and an overall deadline (ExchangeTimes), by the
// HTTP client's bounds on what is not the body, and by maximumReplyBytes of what is kept.
//
// A refusal is an answer, not an error: when the model declines ("refusal" in the reply's message or
// in the stream's deltas), the refusal text is the answer's text (after any content), streamed as
// content events like any other text, and the response is marked flagged with the flaggedReason
// "refusal". A caller that must tell a refusal from an answer checks flagged() and flaggedReason().
//
// The API key is sent only in the Authorization header. A key holding a carriage return or a line
// feed is refused (OpenAIModelError::invalidApiKey) before anything is sent, and the key is blanked
// out of every text that reaches an OpenAIModelError, since servers may echo the request's headers.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <agent_sdk/ChatCompletionChunk.h>
#include <agent_sdk/ChatCompletionRequest.h>
#include <agent_sdk/ChatCompletionResponse.h>
#include <agent_sdk/HttpClient.h>
#include <agent_sdk/ModelInterface.h>
#include <agent_sdk/ModelProvider.h>
#include <agent_sdk/OpenAIModelError.h>

namespace agent_sdk {

// How long one exchange of the chat-completions client may take.
struct ModelExchangeTimes {
    // The longest it may go without sending or receiving any data.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(600)};
    // The longest it may take in all, however steadily data comes (a drip); past it the call fails
    // with an HttpError that names the deadline.
    std::chrono::milliseconds deadline{std::chrono::minutes(10)};
};

class OpenAIModel : public ModelInterface {
public:
    using ExchangeTimes = ModelExchangeTimes;
    using ChatMessage = ChatCompletionMessage;
    using OpenAIModelError = agent_sdk::OpenAIModelError;

    // The flaggedReason of an answer that is the model's refusal.
    static constexpr std::string_view refusalReason = ModelResponse::refusalReason;
    // The most of a reply the client keeps: the body of a plain reply or of a refusal, the text and
    // tool-call arguments of a streamed answer (not the stream's framing). Past it the call fails
    // with replyTooLarge.
    static constexpr std::size_t maximumReplyBytes = std::size_t{32} << 20;

    // The public version-1 base address of the web API.
    static constexpr std::string_view defaultBaseURL = "https://api.openai.com/v1";
    // The names the chat-completions factories are registered under, in this order.
    static const std::vector<std::string>& registeredModelNames();

    // urlSession: the HTTP client; the process-wide one when null. The base address must be absolute
    // http or https; another one makes every call fail with an HttpError.
    OpenAIModel(std::string apiKey, std::string apiBaseURL, std::shared_ptr<HttpClient> urlSession = nullptr,
                ExchangeTimes times = {});

    // One factory per registered name, each making a new client with this key, base address and HTTP
    // client (the process-wide one when null). ModelProvider::registerOpenAIModels registers them with
    // the default base address; a caller that needs another address registers them itself.
    static std::vector<std::pair<std::string, ModelProvider::Factory>>
    factories(const std::string& apiKey, const std::string& apiBaseURL = std::string(defaultBaseURL),
              std::shared_ptr<HttpClient> urlSession = nullptr);

    using ModelInterface::getResponse;
    using ModelInterface::getStreamedResponse;
    ModelResponse getResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                              const std::vector<ToolDefinition>& tools) override;
    ModelResponse getStreamedResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                                      const std::vector<ToolDefinition>& tools,
                                      const StreamEventHandler& onEvent) override;

    // The steps both exchanges share.
    ChatCompletionRequest buildChatRequest(const std::vector<Message>& messages, const ModelSettings& settings,
                                           const std::vector<ToolDefinition>& tools) const;
    // Throws OpenAIModelError::invalidApiKey when the key would break the header lines.
    HttpRequest makeURLRequest(const std::string& endpoint) const;
    static ModelResponse convertResponse(const ChatCompletionResponse& response, bool invalidTextReplaced = false);
    // Reads a whole server-sent-event reply body up to its "[DONE]", hands every event to onEvent in
    // order and returns the response it sums up to. Throws OpenAIModelError for an error inside the stream, a
    // finished tool call whose arguments do not parse, or a body that holds no chunk at all.
    // `secret` is kept out of the quote of an unreadable body.
    static ModelResponse parseEventStream(std::string_view body, const StreamEventHandler& onEvent,
                                          std::string secret = {});

    const std::string& apiBaseURL() const { return apiBaseURL_; }
    const std::shared_ptr<HttpClient>& urlSession() const { return urlSession_; }
    const ExchangeTimes& exchangeTimes() const { return times_; }

private:
    HttpRequest chatRequest(const ChatCompletionRequest& record) const;
    HttpResponse exchange(const ChatCompletionRequest& request) const;
    // Runs one exchange, blanking the key out of any OpenAIModelError it throws.
    template <typename Work>
    ModelResponse withKeyKeptOutOfErrors(Work&& work) const;

    const std::string apiKey_;
    const std::string apiBaseURL_;
    const std::shared_ptr<HttpClient> urlSession_;
    const ExchangeTimes times_;
};

} // namespace agent_sdk
