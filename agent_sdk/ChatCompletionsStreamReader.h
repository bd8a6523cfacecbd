#pragma once
// Reads the server-sent-event reply of a streamed chat-completions call, in pieces as they come, and
// turns it into stream events and the response it sums up to:
// - every non-empty content piece of the first choice becomes a content event;
// - tool-call fragments are gathered by their "index" (by "id" when a server sends no index, and a
//   new "id" at an index already used starts a new call), their "arguments" pieces joined; a call is announced once, complete, when the choice finishes, at
//   "[DONE]" or at the end of the stream; a call whose fragments carried no arguments has no
//   parameters, while joined arguments that are not a JSON object or array fail the read;
// - "[DONE]" becomes an end event;
// - an error object in the stream (or an "error" event) fails the read with OpenAIModelError.
// Payloads that are not chunks are skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChatCompletionChunk.h"
#include "ModelInterface.h"
#include "SseParser.h"

namespace agent_sdk {

class ChatCompletionsStreamReader {
public:
    explicit ChatCompletionsStreamReader(ModelInterface::StreamEventHandler onEvent);

    // The next bytes of the reply body.
    void feed(std::string_view bytes);
    // The body has ended: announces the calls still open and returns the whole answer.
    ModelResponse finish();

private:
    struct PendingToolCall {
        std::optional<std::int64_t> index;
        std::string id;
        std::string name;
        std::string argumentsText;
        bool announced = false;
    };

    void handleEvent(const SseEvent& event);
    void handleChunk(ChatCompletionChunk& chunk);
    void addFragment(const ChatCompletionChunk::ToolCall& fragment);
    PendingToolCall& slotFor(const ChatCompletionChunk::ToolCall& fragment);
    void announceToolCalls();
    void deliver(const ModelStreamEvent& event);

    ModelInterface::StreamEventHandler onEvent_;
    SseParser parser_;
    ChatCompletionChunk chunk_; // the chunk being read, its storage reused from one event to the next
    std::string content_;
    std::vector<PendingToolCall> pendingCalls_; // in order of first appearance
    std::vector<ModelResponse::ToolCall> toolCalls_;
};

} // namespace agent_sdk
