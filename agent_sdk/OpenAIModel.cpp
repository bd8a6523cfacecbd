#include <agent_sdk/OpenAIModel.h>

#include "ChatCompletionsToolArguments.h"
#include "UnicodeText.h"

#include <agent_sdk/ChatCompletionsStreamReader.h>
#include <agent_sdk/SecretText.h>
#include <agent_sdk/SseParser.h>

namespace agent_sdk {

namespace {

// The body as the message of a failed call.
std::string failureMessage(const std::string& body)
{
    return isValidUtf8(body) ? body : std::string("Unknown error");
}

std::string roleText(Message::Role role)
{
    return std::string(Message::roleText(role));
}

ChatCompletionMessage wireMessage(const Message& message)
{
    ChatCompletionMessage wire;
    wire.role = roleText(message.role());
    if (message.content().isText()) {
        wire.content = message.content().textValue();
    } else {
        wire.content = message.content().toolResultValue().result();
        wire.toolCallId = message.content().toolResultValue().toolCallId();
    }
    // The web API matches tool results to the calls of the assistant message before them.
    if (!message.toolCalls().empty()) {
        std::vector<ChatCompletionToolCall> calls;
        for (const auto& call : message.toolCalls())
            calls.push_back({call.id(), "function", call.name(), call.argumentsText()});
        wire.toolCalls = std::move(calls);
    }
    return wire;
}

OpenAITool wireTool(const ToolDefinition& tool)
{
    return OpenAITool{"function", FunctionDefinition{tool.name(), tool.description(), tool.parametersSchema()}};
}

// Appends a piece of a reply to what was kept of it, within the client's limit.
void keepWithinLimit(std::string& kept, std::string_view piece)
{
    if (kept.size() + piece.size() > OpenAIModel::maximumReplyBytes)
        throw OpenAIModelError::replyTooLarge("the reply is larger than " + describeByteCount(OpenAIModel::maximumReplyBytes));
    kept.append(piece);
}

} // namespace

const std::vector<std::string>& OpenAIModel::registeredModelNames()
{
    static const std::vector<std::string> names = {"gpt-4-turbo", "gpt-4", "gpt-3.5-turbo"};
    return names;
}

OpenAIModel::OpenAIModel(std::string apiKey, std::string apiBaseURL, std::shared_ptr<HttpClient> urlSession,
                         ExchangeTimes times)
    : apiKey_(std::move(apiKey)),
      apiBaseURL_(std::move(apiBaseURL)),
      urlSession_(urlSession ? std::move(urlSession) : HttpClient::shared()),
      times_(times)
{
}

std::vector<std::pair<std::string, ModelProvider::Factory>>
OpenAIModel::factories(const std::string& apiKey, const std::string& apiBaseURL, std::shared_ptr<HttpClient> urlSession)
{
    std::vector<std::pair<std::string, ModelProvider::Factory>> result;
    for (const auto& name : registeredModelNames()) {
        // The registry name never reaches the request: the model named there is the settings' one.
        result.emplace_back(name, [apiKey, apiBaseURL, urlSession] {
            return std::make_shared<OpenAIModel>(apiKey, apiBaseURL, urlSession);
        });
    }
    return result;
}

ChatCompletionRequest OpenAIModel::buildChatRequest(const std::vector<Message>& messages,
                                                    const ModelSettings& settings,
                                                    const std::vector<ToolDefinition>& tools) const
{
    ChatCompletionRequest request;
    request.model = settings.modelName;
    request.messages.reserve(messages.size());
    for (const auto& message : messages)
        request.messages.push_back(wireMessage(message));
    if (!tools.empty()) {
        std::vector<OpenAITool> wireTools;
        for (const auto& tool : tools)
            wireTools.push_back(wireTool(tool));
        request.tools = std::move(wireTools);
    }
    request.temperature = settings.temperature;
    request.topP = settings.topP;
    request.maxTokens = settings.maxTokens;
    if (settings.responseFormat) {
        const bool json = *settings.responseFormat == ModelSettings::ResponseFormat::json;
        request.responseFormat = std::map<std::string, std::string>{{"type", json ? "json_object" : "text"}};
    }
    request.seed = settings.seed;
    request.stream = false;
    return request;
}

HttpRequest OpenAIModel::makeURLRequest(const std::string& endpoint) const
{
    if (apiKey_.find_first_of("\r\n") != std::string::npos)
        throw OpenAIModelError::invalidApiKey();
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.headers = {{"Authorization", "Bearer " + apiKey_}, {"Content-Type", "application/json"}};
    request.idleTimeout = times_.idleTimeout;
    request.deadline = times_.deadline;
    return request;
}

HttpRequest OpenAIModel::chatRequest(const ChatCompletionRequest& record) const
{
    HttpRequest request = makeURLRequest(apiBaseURL_ + "/chat/completions");
    request.body = record.encode(); // an encoding failure is thrown before anything is sent
    return request;
}

HttpResponse OpenAIModel::exchange(const ChatCompletionRequest& record) const
{
    HttpResponse response;
    // Read in pieces, so that a reply past the limit is dropped before it fills the memory.
    response.statusCode = urlSession_->send(chatRequest(record),
                                            [&response](std::string_view piece) { keepWithinLimit(response.body, piece); });
    if (response.statusCode != 200)
        throw OpenAIModelError::requestFailed(response.statusCode, failureMessage(response.body));
    return response;
}

template <typename Work>
ModelResponse OpenAIModel::withKeyKeptOutOfErrors(Work&& work) const
{
    try {
        return work();
    } catch (const OpenAIModelError& error) {
        throw error.withSecretBlanked(apiKey_);
    }
}

ModelResponse OpenAIModel::getResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                                       const std::vector<ToolDefinition>& tools)
{
    return withKeyKeptOutOfErrors([&] {
        HttpResponse response = exchange(buildChatRequest(messages, settings, tools));
        const bool invalidTextReplaced = !isValidUtf8(response.body);
        if (invalidTextReplaced)
            response.body = withInvalidUtf8Replaced(response.body);
        return convertResponse(ChatCompletionResponse::decode(response.body), invalidTextReplaced);
    });
}

ModelResponse OpenAIModel::getStreamedResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                                               const std::vector<ToolDefinition>& tools,
                                               const StreamEventHandler& onEvent)
{
    return withKeyKeptOutOfErrors([&] {
        ChatCompletionRequest record = buildChatRequest(messages, settings, tools);
        record.stream = true;
        ChatCompletionsStreamReader reader(onEvent, apiKey_, maximumReplyBytes);
        std::string failureBody;
        // Events reach the caller as the stream arrives; "[DONE]" ends the exchange, so that nothing
        // after it is read and a server that keeps the connection open does not hold the call.
        const long status = urlSession_->read(chatRequest(record), [&](long status, std::string_view piece) {
            if (status != 200) {
                keepWithinLimit(failureBody, piece);
                return HttpClient::Reading::more;
            }
            reader.feed(piece);
            return reader.ended() ? HttpClient::Reading::enough : HttpClient::Reading::more;
        });
        if (status != 200)
            throw OpenAIModelError::requestFailed(status, failureMessage(failureBody));
        return reader.finish();
    });
}

ModelResponse OpenAIModel::convertResponse(const ChatCompletionResponse& response, bool invalidTextReplaced)
{
    if (response.choices.empty())
        throw OpenAIModelError::emptyResponse();
    const ChatCompletionResponse::Message& message = response.choices.front().message;
    std::vector<ModelResponse::ToolCall> toolCalls;
    if (message.toolCalls) {
        for (const auto& call : *message.toolCalls)
            toolCalls.emplace_back(call.id, call.function.name, parseToolCallArguments(call.function.arguments));
    }
    std::optional<ModelResponse::Usage> usage;
    if (response.usage)
        usage.emplace(response.usage->promptTokens, response.usage->completionTokens, response.usage->totalTokens);
    std::string content = message.content.value_or(std::string());
    const bool refused = message.refusal && !message.refusal->empty();
    if (refused)
        content += *message.refusal;
    return ModelResponse(std::move(content), std::move(toolCalls), refused,
                         ModelResponse::refusalFlag(refused), std::move(usage), invalidTextReplaced);
}

ModelResponse OpenAIModel::parseEventStream(std::string_view body, const StreamEventHandler& onEvent,
                                            std::string secret)
{
    ChatCompletionsStreamReader reader(onEvent, std::move(secret));
    reader.feed(body);
    return reader.finish();
}

void ModelProvider::registerOpenAIModels(const std::string& apiKey)
{
    registerModels(OpenAIModel::factories(apiKey));
}

} // namespace agent_sdk
