/*
 * Builds the JSON body of a chat completion request. encode calls toJson, which gathers the JSON
 * of the messages and tools into one document, and then writes that document as text. Optional
 * fields that are unset leave their key out instead of sending null. Failed checks and text that
 * cannot be written end in a WireEncodingError.
 */
#include <agent_sdk/ChatCompletionRequest.h>

#include <cmath>

#include <agent_sdk/ChatCompletionsJson.h>

namespace agent_sdk {

namespace {

// nlohmann writes a NaN or an infinity as null without complaint; the wire format has no such value.
void requireJsonForm(const nlohmann::json& value, const std::string& where)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throw WireEncodingError(where + " holds a number that is not finite");
    // Walks records and lists alike, so the NaN in {"a": [1, NaN]} is found. where is passed down
    // unchanged and names the whole value, not the inner key.
    if (value.is_structured()) {
        for (const auto& element : value)
            requireJsonForm(element, where);
    }
}

double finiteNumber(double value, const char* key)
{
    if (!std::isfinite(value))
        throw WireEncodingError(std::string("\"") + key + "\" is not a finite number");
    return value;
}

} // namespace

nlohmann::json ChatCompletionToolCall::toJson() const
{
    return {{"id", id},
            {"type", type},
            {"function", {{"name", functionName}, {"arguments", functionArguments}}}};
}

nlohmann::json ChatCompletionMessage::toJson() const
{
    nlohmann::json object = {{"role", role}};
    if (content)
        object["content"] = *content;
    if (toolCallId)
        object["tool_call_id"] = *toolCallId;
    if (toolCalls) {
        // Starting from array() makes an empty list come out as []; a default-constructed value
        // would come out as null.
        nlohmann::json calls = nlohmann::json::array();
        for (const auto& call : *toolCalls)
            calls.push_back(call.toJson());
        object["tool_calls"] = std::move(calls);
    }
    return object;
}

nlohmann::json FunctionDefinition::toJson() const
{
    // Checked at this level because the function's name is at hand for the error.
    requireJsonForm(parameters, "the parameters of \"" + name + "\"");
    return {{"name", name}, {"description", description}, {"parameters", parameters}};
}

nlohmann::json OpenAITool::toJson() const
{
    return {{"type", type}, {"function", function.toJson()}};
}

nlohmann::json ChatCompletionRequest::toJson() const
{
    nlohmann::json object = {{"model", model}};
    nlohmann::json messageList = nlohmann::json::array();
    for (const auto& message : messages)
        messageList.push_back(message.toJson());
    object["messages"] = std::move(messageList);
    if (tools) {
        nlohmann::json toolList = nlohmann::json::array();
        for (const auto& tool : *tools)
            toolList.push_back(tool.toJson());
        object["tools"] = std::move(toolList);
    }
    if (temperature)
        object["temperature"] = finiteNumber(*temperature, "temperature");
    if (topP)
        object["top_p"] = finiteNumber(*topP, "top_p");
    if (maxTokens)
        object["max_tokens"] = *maxTokens;
    if (responseFormat)
        object["response_format"] = *responseFormat;
    if (seed)
        object["seed"] = *seed;
    // Written in both cases, so a request that does not stream says false explicitly.
    object["stream"] = stream;
    return object;
}

std::string ChatCompletionRequest::encode() const
{
    const nlohmann::json object = toJson();
    try {
        // dump is strict by default: it throws on invalid UTF-8 rather than replacing it.
        return object.dump();
    } catch (const nlohmann::json::type_error& error) {
        // Raised for text that is not valid UTF-8.
        throw WireEncodingError(std::string("the request cannot be written as JSON: ") + error.what());
    }
}

} // namespace agent_sdk
