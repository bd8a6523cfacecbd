#include "ChatCompletionChunk.h"

#include "ChatCompletionsJson.h"

namespace agent_sdk {

using namespace wire;

ChatCompletionChunk::Function ChatCompletionChunk::Function::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a function fragment");
    return {optionalString(value, "name"), optionalString(value, "arguments")};
}

ChatCompletionChunk::ToolCall ChatCompletionChunk::ToolCall::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a tool-call fragment");
    return {optionalInteger(value, "index"), optionalString(value, "id"), optionalString(value, "type"),
            optionalRecord<Function>(value, "function")};
}

ChatCompletionChunk::Delta ChatCompletionChunk::Delta::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a delta");
    return {optionalString(value, "role"), optionalString(value, "content"),
            optionalList<ToolCall>(value, "tool_calls")};
}

ChatCompletionChunk::Choice ChatCompletionChunk::Choice::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a chunk choice");
    Choice choice;
    choice.index = requiredInteger(value, "index");
    choice.delta = Delta::fromJson(requiredMember(value, "delta"));
    choice.finishReason = optionalString(value, "finish_reason");
    return choice;
}

ChatCompletionChunk ChatCompletionChunk::fromJson(const nlohmann::json& value)
{
    requireObject(value, "the chunk");
    ChatCompletionChunk chunk;
    chunk.id = requiredString(value, "id");
    chunk.object = requiredString(value, "object");
    chunk.created = requiredInteger(value, "created");
    chunk.model = requiredString(value, "model");
    chunk.choices = requiredList<Choice>(value, "choices");
    return chunk;
}

ChatCompletionChunk ChatCompletionChunk::decode(std::string_view payload)
{
    return fromJson(parseDocument(payload));
}

} // namespace agent_sdk
