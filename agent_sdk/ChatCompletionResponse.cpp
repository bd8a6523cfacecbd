/*
 * Decodes the body of a complete, unstreamed chat completion. decode parses the text into a
 * document, and fromJson walks it from the reply down to choices, messages and tool calls. Each
 * level first makes sure that it was given an object, because the key lookups after it rely on
 * that. A mismatch throws, so the caller gets a whole response or none.
 */
#include <agent_sdk/ChatCompletionResponse.h>

#include <agent_sdk/ChatCompletionsJson.h>

namespace agent_sdk {

using namespace wire;

ChatCompletionResponse::Function ChatCompletionResponse::Function::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a function");
    // Both keys are required, unlike in a streamed fragment. The arguments stay unparsed text
    // here.
    return {requiredString(value, "name"), requiredString(value, "arguments")};
}

ChatCompletionResponse::ToolCall ChatCompletionResponse::ToolCall::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a tool call");
    return {requiredString(value, "id"), requiredString(value, "type"),
            Function::fromJson(requiredMember(value, "function"))};
}

ChatCompletionResponse::Message ChatCompletionResponse::Message::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a message");
    // content may be absent or null, as in a message that only calls tools.
    return {requiredString(value, "role"), optionalString(value, "content"),
            optionalList<ToolCall>(value, "tool_calls"), optionalString(value, "refusal")};
}

ChatCompletionResponse::Choice ChatCompletionResponse::Choice::fromJson(const nlohmann::json& value)
{
    requireObject(value, "a choice");
    Choice choice;
    choice.index = requiredInteger(value, "index");
    choice.message = Message::fromJson(requiredMember(value, "message"));
    // Required here, whereas a streamed choice may come without it.
    choice.finishReason = requiredString(value, "finish_reason");
    return choice;
}

ChatCompletionResponse::Usage ChatCompletionResponse::Usage::fromJson(const nlohmann::json& value)
{
    requireObject(value, "the usage");
    // A usage record that is present must hold all three counts.
    return {requiredInteger(value, "prompt_tokens"), requiredInteger(value, "completion_tokens"),
            requiredInteger(value, "total_tokens")};
}

ChatCompletionResponse ChatCompletionResponse::fromJson(const nlohmann::json& value)
{
    requireObject(value, "the reply");
    ChatCompletionResponse response;
    response.id = requiredString(value, "id");
    response.object = requiredString(value, "object");
    response.created = requiredInteger(value, "created");
    response.model = requiredString(value, "model");
    response.choices = requiredList<Choice>(value, "choices");
    response.usage = optionalRecord<Usage>(value, "usage");
    return response;
}

ChatCompletionResponse ChatCompletionResponse::decode(std::string_view body)
{
    return fromJson(parseDocument(body));
}

} // namespace agent_sdk
