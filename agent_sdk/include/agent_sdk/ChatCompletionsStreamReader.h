#pragma once
// Reads the server-sent-event reply of a streamed chat-completions call, in pieces as they come, and
// turns it into stream events and the response it sums up to:
// - every non-empty content piece of the first choice becomes a content event, and so does every
//   piece of a refusal (the answer is then flagged with the reason "refusal");
// - tool-call fragments are gathered by their "index", or by their place in the delta's list when
//   they carry none (or null); a fragment naming another "id" than the call at its key starts a new
//   call, and so does a fragment naming a function while the call at its key already has a name and
//   complete arguments (servers that send each call whole, all without index). An empty "id" counts
//   as none: such a call keeps the empty id, as a plain reply's would. The "arguments" pieces of a
//   call are joined. A call is announced once, complete, when the choice finishes, at "[DONE]" or at
//   the end of the stream; a call whose fragments carried no arguments has no parameters, joined
//   arguments that are not a JSON object or array fail the read, and a call that no fragment named
//   is ignored;
// - "[DONE]" becomes an end event and ends the read: nothing after it is read (ended() turns true,
//   so that the caller can stop receiving);
// - bytes that are not UTF-8 are replaced, each ill-formed sequence by one U+FFFD, and the rest of
//   the event is read as usual; the answer then says so (ModelResponse::invalidTextReplaced);
// - the answer kept (its text and the tool calls' arguments) is bounded: past maximumKeptBytes the
//   read fails with OpenAIModelError::replyTooLarge. The stream's framing does not count;
// - an error object in the stream (or an "error" event) fails the read with OpenAIModelError;
// - a body in which no event holds a chunk (a plain JSON reply, data lines not separated by blank
//   lines, nothing at all) fails the read with OpenAIModelError::unreadableStream, which says what
//   arrived (its quote of the body has the API key blanked out);
// - a line or an event longer than the parser's limits fails the read with
//   OpenAIModelError::replyTooLarge, which names the limit.
// Payloads that are not chunks are skipped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <agent_sdk/ChatCompletionChunk.h>
#include <agent_sdk/ModelInterface.h>
#include <agent_sdk/SseParser.h>

namespace agent_sdk {

class ChatCompletionsStreamReader {
public:
    // The most of an answer a reader keeps unless told otherwise.
    static constexpr std::size_t defaultMaximumKeptBytes = std::size_t{32} << 20;

    // secret: the API key, kept out of the quote of an unreadable body.
    explicit ChatCompletionsStreamReader(ModelInterface::StreamEventHandler onEvent, std::string secret = {},
                                         std::size_t maximumKeptBytes = defaultMaximumKeptBytes);

    // The next bytes of the reply body; ignored once the stream has ended.
    void feed(std::string_view bytes);
    // Whether "[DONE]" has been read.
    bool ended() const { return ended_; }
    // The body has ended: announces the calls still open and returns the whole answer.
    ModelResponse finish();

private:
    struct PendingToolCall {
        std::int64_t key = 0; // the fragments' "index", else their place in the delta's list
        std::string id;
        std::string name;
        std::string argumentsText;
        bool announced = false;
    };

    void handleEvent(const SseEvent& event);
    void handleChunk(ChatCompletionChunk& chunk);
    void addFragment(const ChatCompletionChunk::ToolCall& fragment, std::int64_t key);
    PendingToolCall& slotFor(const ChatCompletionChunk::ToolCall& fragment, std::int64_t key);
    void announceToolCalls();
    void deliver(const ModelStreamEvent& event);
    void keep(std::string& kept, std::string_view piece);
    std::string whatArrived() const;

    ModelInterface::StreamEventHandler onEvent_;
    std::string secret_;
    std::size_t maximumKeptBytes_;
    std::size_t keptBytes_ = 0;
    bool ended_ = false;
    bool invalidTextReplaced_ = false;
    std::string repairedData_; // an event's data with its bytes that are not UTF-8 replaced
    SseParser parser_;
    ChatCompletionChunk chunk_; // the chunk being read, its storage reused from one event to the next
    std::string content_;
    bool refused_ = false;
    std::vector<PendingToolCall> pendingCalls_; // in order of first appearance
    std::vector<ModelResponse::ToolCall> toolCalls_;
    // What arrived, for the error of a body that holds no chunk.
    std::size_t chunksRead_ = 0;
    std::size_t eventsSeen_ = 0;
    std::string bodyStart_;
};

} // namespace agent_sdk
