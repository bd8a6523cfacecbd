#include "ChatCompletionsStreamReader.h"

#include "ChatCompletionsJson.h"
#include "ChatCompletionsToolArguments.h"
#include "OpenAIModelError.h"

namespace agent_sdk {

namespace {

// The text an error object of the stream carries: its "message" when it has one, else the object.
std::string errorMessage(const nlohmann::json& error)
{
    if (error.is_object()) {
        const auto message = error.find("message");
        if (message != error.end() && message->is_string())
            return message->get<std::string>();
    }
    if (error.is_string())
        return error.get<std::string>();
    return error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The text of an "error" event: the message of the error object it holds, else its data as sent.
std::string errorText(std::string_view data)
{
    const nlohmann::json payload = nlohmann::json::parse(data, nullptr, false);
    if (payload.is_discarded())
        return std::string(data);
    const bool wrapped = payload.is_object() && payload.contains("error") && !payload.at("error").is_null();
    return errorMessage(wrapped ? payload.at("error") : payload);
}

// The parameters of a streamed call from its joined arguments. A call whose fragments carried no
// arguments text at all (a tool without parameters) has none; text that is there must parse.
JsonDictionary streamedArguments(const std::string& argumentsText)
{
    if (argumentsText.find_first_not_of(" \t\r\n") == std::string::npos)
        return {};
    return parseToolCallArguments(argumentsText);
}

} // namespace

ChatCompletionsStreamReader::ChatCompletionsStreamReader(ModelInterface::StreamEventHandler onEvent)
    : onEvent_(std::move(onEvent))
{
}

void ChatCompletionsStreamReader::feed(std::string_view bytes)
{
    parser_.feed(bytes, [this](const SseEvent& event) { handleEvent(event); });
}

ModelResponse ChatCompletionsStreamReader::finish()
{
    parser_.finish();
    announceToolCalls();
    return ModelResponse(content_, toolCalls_);
}

void ChatCompletionsStreamReader::handleEvent(const SseEvent& event)
{
    if (event.data == "[DONE]") {
        announceToolCalls();
        deliver(ModelStreamEvent::end());
        return;
    }
    if (event.type == "error")
        throw OpenAIModelError::streamError(errorText(event.data));
    try {
        ChatCompletionChunk::decodeInto(event.data, chunk_);
    } catch (const WireFormatError&) {
        // Not a chunk: an error object fails the stream; anything else is skipped and the events
        // after it still count.
        const nlohmann::json payload = nlohmann::json::parse(event.data, nullptr, false);
        if (payload.is_object()) {
            const auto error = payload.find("error");
            if (error != payload.end() && !error->is_null())
                throw OpenAIModelError::streamError(errorMessage(*error));
        }
        return;
    }
    handleChunk(chunk_);
}

void ChatCompletionsStreamReader::handleChunk(ChatCompletionChunk& chunk)
{
    if (chunk.choices.empty())
        return;
    ChatCompletionChunk::Choice& choice = chunk.choices.front();
    if (choice.delta.content && !choice.delta.content->empty()) {
        content_ += *choice.delta.content;
        deliver(ModelStreamEvent::content(std::move(*choice.delta.content)));
    }
    if (choice.delta.toolCalls) {
        for (const auto& fragment : *choice.delta.toolCalls)
            addFragment(fragment);
    }
    if (choice.finishReason)
        announceToolCalls();
}

ChatCompletionsStreamReader::PendingToolCall&
ChatCompletionsStreamReader::slotFor(const ChatCompletionChunk::ToolCall& fragment)
{
    const bool hasId = fragment.id && !fragment.id->empty();
    if (hasId) {
        for (auto& pending : pendingCalls_) {
            if (pending.id == *fragment.id)
                return pending;
        }
    }
    if (fragment.index) {
        // The latest call at this index, unless the fragment names another call: some servers put
        // every call at index 0, telling them apart by id alone.
        for (auto pending = pendingCalls_.rbegin(); pending != pendingCalls_.rend(); ++pending) {
            if (pending->index == fragment.index) {
                if (!hasId || pending->id.empty())
                    return *pending;
                break;
            }
        }
    } else if (!hasId && !pendingCalls_.empty()) {
        // A fragment without index or id continues the call before it.
        return pendingCalls_.back();
    }
    pendingCalls_.push_back(PendingToolCall{fragment.index, {}, {}, {}, false});
    return pendingCalls_.back();
}

void ChatCompletionsStreamReader::addFragment(const ChatCompletionChunk::ToolCall& fragment)
{
    PendingToolCall& pending = slotFor(fragment);
    if (pending.announced)
        return; // the call was complete when announced
    if (fragment.id && !fragment.id->empty())
        pending.id = *fragment.id;
    if (fragment.function) {
        if (fragment.function->name && !fragment.function->name->empty())
            pending.name = *fragment.function->name;
        if (fragment.function->arguments)
            pending.argumentsText += *fragment.function->arguments;
    }
}

void ChatCompletionsStreamReader::announceToolCalls()
{
    for (auto& pending : pendingCalls_) {
        if (pending.announced)
            continue;
        pending.announced = true;
        if (pending.id.empty() || pending.name.empty())
            throw OpenAIModelError::streamError("a streamed tool call ended without its id or name");
        ModelResponse::ToolCall call(pending.id, pending.name, streamedArguments(pending.argumentsText));
        toolCalls_.push_back(call);
        deliver(ModelStreamEvent::toolCall(std::move(call)));
    }
}

void ChatCompletionsStreamReader::deliver(const ModelStreamEvent& event)
{
    if (onEvent_)
        onEvent_(event);
}

} // namespace agent_sdk
