#include <agent_sdk/ChatCompletionsStreamReader.h>

#include "ChatCompletionsToolArguments.h"
#include "UnicodeText.h"

#include <agent_sdk/ChatCompletionsJson.h>
#include <agent_sdk/OpenAIModelError.h>
#include <agent_sdk/SecretText.h>

namespace agent_sdk {

namespace {

// How much of the body an unreadable stream's error quotes.
constexpr std::size_t quotedBodyLength = 200;

// The text of an "error" event: the message of the error object it holds, else its data as sent.
std::string errorText(std::string_view data)
{
    const nlohmann::json payload = wire::parseDocumentOrDiscarded(data);
    if (payload.is_discarded())
        return std::string(data);
    const bool wrapped = payload.is_object() && payload.contains("error") && !payload.at("error").is_null();
    return wire::errorMessage(wrapped ? payload.at("error") : payload);
}

// The parameters of a streamed call from its joined arguments. A call whose fragments carried no
// arguments text at all (a tool without parameters) has none; text that is there must parse.
JsonDictionary streamedArguments(const std::string& argumentsText)
{
    if (argumentsText.find_first_not_of(" \t\r\n") == std::string::npos)
        return {};
    return parseToolCallArguments(argumentsText);
}

bool isNonEmpty(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

bool looksLikeJson(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

} // namespace

ChatCompletionsStreamReader::ChatCompletionsStreamReader(ModelInterface::StreamEventHandler onEvent, std::string secret,
                                                         std::size_t maximumKeptBytes)
    : onEvent_(std::move(onEvent)), secret_(std::move(secret)), maximumKeptBytes_(maximumKeptBytes)
{
}

void ChatCompletionsStreamReader::feed(std::string_view bytes)
{
    if (ended_)
        return;
    // Enough to blank a key that starts inside the quoted part before the quote is cut.
    const std::size_t kept = quotedBodyLength + secret_.size() + 1;
    if (bodyStart_.size() < kept)
        bodyStart_.append(bytes.substr(0, kept - bodyStart_.size()));
    try {
        parser_.feed(bytes, [this](const SseEvent& event) { handleEvent(event); });
    } catch (const SseLimitError& error) {
        throw OpenAIModelError::replyTooLarge(error.what());
    }
}

ModelResponse ChatCompletionsStreamReader::finish()
{
    parser_.finish();
    if (chunksRead_ == 0)
        throw OpenAIModelError::unreadableStream(whatArrived());
    announceToolCalls();
    return ModelResponse(content_, toolCalls_, refused_, ModelResponse::refusalFlag(refused_), std::nullopt,
                         invalidTextReplaced_);
}

std::string ChatCompletionsStreamReader::whatArrived() const
{
    std::string summary;
    if (bodyStart_.empty())
        return "the reply is empty";
    if (eventsSeen_ == 0) {
        summary = looksLikeJson(bodyStart_) ? "the reply is plain JSON, not an event stream"
                                            : "the reply holds no complete server-sent event";
    } else {
        summary = "none of the reply's " + std::to_string(eventsSeen_) + " server-sent events holds a chunk";
    }
    bool cut = false;
    const std::string quoted = secretFreePrefix(withInvalidUtf8Replaced(bodyStart_), secret_, quotedBodyLength, &cut);
    return summary + "; it begins: " + quoted + (cut ? "..." : "");
}

void ChatCompletionsStreamReader::handleEvent(const SseEvent& event)
{
    if (ended_)
        return; // the rest of a piece that held "[DONE]"
    ++eventsSeen_;
    if (event.data == "[DONE]") {
        ended_ = true;
        announceToolCalls();
        deliver(ModelStreamEvent::end());
        return;
    }
    std::string_view data = event.data;
    if (!isValidUtf8(data)) {
        repairedData_ = withInvalidUtf8Replaced(data);
        data = repairedData_;
        invalidTextReplaced_ = true;
    }
    if (event.type == "error")
        throw OpenAIModelError::streamError(errorText(data));
    try {
        ChatCompletionChunk::decodeInto(data, chunk_);
    } catch (const WireFormatError&) {
        // Not a chunk: an error object fails the stream; anything else is skipped and the events
        // after it still count.
        const nlohmann::json payload = wire::parseDocumentOrDiscarded(data);
        if (payload.is_object()) {
            const auto error = payload.find("error");
            if (error != payload.end() && !error->is_null())
                throw OpenAIModelError::streamError(wire::errorMessage(*error));
        }
        return;
    }
    ++chunksRead_;
    handleChunk(chunk_);
}

void ChatCompletionsStreamReader::handleChunk(ChatCompletionChunk& chunk)
{
    if (chunk.choices.empty())
        return;
    ChatCompletionChunk::Choice& choice = chunk.choices.front();
    if (isNonEmpty(choice.delta.content)) {
        keep(content_, *choice.delta.content);
        deliver(ModelStreamEvent::content(std::move(*choice.delta.content)));
    }
    if (isNonEmpty(choice.delta.refusal)) {
        refused_ = true;
        keep(content_, *choice.delta.refusal);
        deliver(ModelStreamEvent::content(std::move(*choice.delta.refusal)));
    }
    if (choice.delta.toolCalls) {
        const auto& fragments = *choice.delta.toolCalls;
        for (std::size_t position = 0; position < fragments.size(); ++position)
            addFragment(fragments[position], fragments[position].index.value_or(static_cast<std::int64_t>(position)));
    }
    if (choice.finishReason)
        announceToolCalls();
}

ChatCompletionsStreamReader::PendingToolCall&
ChatCompletionsStreamReader::slotFor(const ChatCompletionChunk::ToolCall& fragment, std::int64_t key)
{
    const bool hasId = isNonEmpty(fragment.id);
    if (hasId) {
        for (auto& pending : pendingCalls_) {
            if (pending.id == *fragment.id)
                return pending;
        }
    }
    // The latest call at this key, unless the fragment starts another one: it names another id (some
    // servers put every call at index 0, telling them apart by id alone), or it names a function
    // while that call is already named and its arguments are whole (a server that sends each call
    // in one piece, with no index and no id).
    for (auto pending = pendingCalls_.rbegin(); pending != pendingCalls_.rend(); ++pending) {
        if (pending->key != key)
            continue;
        const bool otherId = hasId && !pending->id.empty();
        const bool nextWholeCall = fragment.function && isNonEmpty(fragment.function->name) && !pending->name.empty()
            && nlohmann::json::accept(pending->argumentsText);
        if (!otherId && !nextWholeCall)
            return *pending;
        break;
    }
    pendingCalls_.push_back(PendingToolCall{key, {}, {}, {}, false});
    return pendingCalls_.back();
}

void ChatCompletionsStreamReader::addFragment(const ChatCompletionChunk::ToolCall& fragment, std::int64_t key)
{
    PendingToolCall& pending = slotFor(fragment, key);
    if (pending.announced)
        return; // the call was complete when announced
    if (isNonEmpty(fragment.id))
        pending.id = *fragment.id;
    if (fragment.function) {
        if (isNonEmpty(fragment.function->name))
            pending.name = *fragment.function->name;
        if (fragment.function->arguments)
            keep(pending.argumentsText, *fragment.function->arguments);
    }
}

void ChatCompletionsStreamReader::announceToolCalls()
{
    for (auto& pending : pendingCalls_) {
        if (pending.announced)
            continue;
        pending.announced = true;
        if (pending.name.empty())
            continue; // no fragment named the call: there is nothing to run
        ModelResponse::ToolCall call(pending.id, pending.name, streamedArguments(pending.argumentsText));
        toolCalls_.push_back(call);
        deliver(ModelStreamEvent::toolCall(std::move(call)));
    }
}

void ChatCompletionsStreamReader::keep(std::string& kept, std::string_view piece)
{
    keptBytes_ += piece.size();
    if (keptBytes_ > maximumKeptBytes_)
        throw OpenAIModelError::replyTooLarge("the answer is larger than " + describeByteCount(maximumKeptBytes_));
    kept.append(piece);
}

void ChatCompletionsStreamReader::deliver(const ModelStreamEvent& event)
{
    if (onEvent_)
        onEvent_(event);
}

} // namespace agent_sdk
