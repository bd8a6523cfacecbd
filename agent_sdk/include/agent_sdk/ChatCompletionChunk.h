#pragma once
// One chunk of a streamed chat-completions reply: the JSON payload of one server-sent event.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent_sdk {

struct ChatCompletionChunk {
    struct Function {
        std::optional<std::string> name;
        std::optional<std::string> arguments; // a piece of the arguments' JSON text
        static Function fromJson(const nlohmann::json& value);
    };
    // One tool-call fragment; fragments of one call share its "index" (some servers send none, or
    // null: then its place in the delta's list stands for it).
    struct ToolCall {
        std::optional<std::int64_t> index;
        std::optional<std::string> id;
        std::optional<std::string> type;
        std::optional<Function> function;
        static ToolCall fromJson(const nlohmann::json& value);
    };
    struct Delta {
        std::optional<std::string> role;
        std::optional<std::string> content;
        std::optional<std::vector<ToolCall>> toolCalls;
        std::optional<std::string> refusal; // the next piece of the model's refusal text
        static Delta fromJson(const nlohmann::json& value);
    };
    struct Choice {
        std::int64_t index = 0;
        Delta delta;
        std::optional<std::string> finishReason;
        static Choice fromJson(const nlohmann::json& value);
    };

    std::string id;
    std::string object;
    std::int64_t created = 0;
    std::string model;
    std::vector<Choice> choices;

    // Both throw WireFormatError when the value does not read.
    static ChatCompletionChunk fromJson(const nlohmann::json& value);
    static ChatCompletionChunk decode(std::string_view payload);
    // The same into an existing record, whose storage is reused (a stream reads thousands of chunks).
    static void decodeInto(std::string_view payload, ChatCompletionChunk& chunk);
};

} // namespace agent_sdk
