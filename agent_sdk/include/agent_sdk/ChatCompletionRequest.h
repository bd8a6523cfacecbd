#pragma once
// The request side of the chat-completions wire format: records that only write themselves as JSON.
// Optional fields that are absent are left out of the written text; nothing is ever written as null.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent_sdk {

// A tool call the assistant asked for, repeated on its message in later requests so that the web API
// can match the tool results to it.
struct ChatCompletionToolCall {
    std::string id;
    std::string type = "function";
    std::string functionName;
    std::string functionArguments; // the arguments as JSON text
    nlohmann::json toJson() const;
};

// One entry of "messages" (the client's own message record).
struct ChatCompletionMessage {
    std::string role;
    std::optional<std::string> content;
    std::optional<std::string> toolCallId;
    std::optional<std::vector<ChatCompletionToolCall>> toolCalls;
    nlohmann::json toJson() const;
};

// The function that one tool entry offers; "parameters" is a JSON Schema object.
struct FunctionDefinition {
    std::string name;
    std::string description;
    nlohmann::json parameters = nlohmann::json::object();
    nlohmann::json toJson() const;
};

// One entry of "tools".
struct OpenAITool {
    std::string type = "function";
    FunctionDefinition function;
    nlohmann::json toJson() const;
};

// The body of every call.
struct ChatCompletionRequest {
    std::string model;
    std::vector<ChatCompletionMessage> messages;
    std::optional<std::vector<OpenAITool>> tools;
    std::optional<double> temperature;
    std::optional<double> topP;
    std::optional<std::int64_t> maxTokens;
    std::optional<std::map<std::string, std::string>> responseFormat;
    std::optional<std::int64_t> seed;
    bool stream = false;

    // Throws WireEncodingError when a value has no JSON form (a number that is not finite, text that
    // is not UTF-8).
    nlohmann::json toJson() const;
    // The compact UTF-8 JSON text of the request body.
    std::string encode() const;
};

} // namespace agent_sdk
