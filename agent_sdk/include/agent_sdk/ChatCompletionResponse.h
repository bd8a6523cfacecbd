#pragma once
// The reply of a plain chat-completions call, read strictly (see ChatCompletionsJson.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace agent_sdk {

struct ChatCompletionResponse {
    struct Function {
        std::string name;
        std::string arguments; // JSON text, parsed by the client
        static Function fromJson(const nlohmann::json& value);
    };
    struct ToolCall {
        std::string id;
        std::string type;
        Function function;
        static ToolCall fromJson(const nlohmann::json& value);
    };
    struct Message {
        std::string role;
        std::optional<std::string> content;
        std::optional<std::vector<ToolCall>> toolCalls;
        std::optional<std::string> refusal; // the model's refusal text, when it declined to answer
        static Message fromJson(const nlohmann::json& value);
    };
    struct Choice {
        std::int64_t index = 0;
        Message message;
        std::string finishReason;
        static Choice fromJson(const nlohmann::json& value);
    };
    struct Usage {
        std::int64_t promptTokens = 0;
        std::int64_t completionTokens = 0;
        std::int64_t totalTokens = 0;
        static Usage fromJson(const nlohmann::json& value);
    };

    std::string id;
    std::string object;
    std::int64_t created = 0;
    std::string model;
    std::vector<Choice> choices;
    std::optional<Usage> usage;

    // Both throw WireFormatError when the value does not read.
    static ChatCompletionResponse fromJson(const nlohmann::json& value);
    static ChatCompletionResponse decode(std::string_view body);
};

} // namespace agent_sdk
