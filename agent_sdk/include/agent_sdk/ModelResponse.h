#pragma once

#include <agent_sdk/JsonValue.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agent_sdk {

// One complete answer of a model. A value: every field is fixed when it is constructed.
class ModelResponse {
public:
    // One tool invocation requested by the model.
    class ToolCall {
    public:
        ToolCall(std::string id, std::string name, JsonDictionary parameters = {})
            : id_(std::move(id)), name_(std::move(name)), parameters_(std::move(parameters)) {}

        // The model's identifier of the call; a tool result quotes it back.
        const std::string& id() const { return id_; }
        // The name of the tool to run.
        const std::string& name() const { return name_; }
        // The call's arguments.
        const JsonDictionary& parameters() const { return parameters_; }
        // The arguments as compact JSON object text, the form in which a chat-completions
        // request sends an assistant message's tool calls back to the model.
        std::string argumentsText() const { return JsonValue(parameters_).dump(); }

    private:
        std::string id_;
        std::string name_;
        JsonDictionary parameters_;
    };

    // Token counts as the model reported them (the total is not recomputed).
    class Usage {
    public:
        Usage(std::int64_t promptTokens, std::int64_t completionTokens, std::int64_t totalTokens)
            : promptTokens_(promptTokens), completionTokens_(completionTokens), totalTokens_(totalTokens) {}

        std::int64_t promptTokens() const { return promptTokens_; }
        std::int64_t completionTokens() const { return completionTokens_; }
        std::int64_t totalTokens() const { return totalTokens_; }

    private:
        std::int64_t promptTokens_;
        std::int64_t completionTokens_;
        std::int64_t totalTokens_;
    };

    // The flaggedReason of an answer that is the model's refusal.
    static constexpr std::string_view refusalReason = "refusal";
    // The flaggedReason of an answer that is (`refused`) or is not the model's refusal.
    static std::optional<std::string> refusalFlag(bool refused)
    {
        return refused ? std::optional<std::string>(refusalReason) : std::nullopt;
    }

    ModelResponse(std::string content, std::vector<ToolCall> toolCalls = {}, bool flagged = false,
                  std::optional<std::string> flaggedReason = std::nullopt, std::optional<Usage> usage = std::nullopt,
                  bool invalidTextReplaced = false)
        : content_(std::move(content)),
          toolCalls_(std::move(toolCalls)),
          flagged_(flagged),
          flaggedReason_(std::move(flaggedReason)),
          usage_(std::move(usage)),
          invalidTextReplaced_(invalidTextReplaced) {}

    // The answer text; may be empty, typically when the model asks for tools instead.
    const std::string& content() const { return content_; }
    // In the order the model gave them; empty when the model called no tool.
    const std::vector<ToolCall>& toolCalls() const { return toolCalls_; }
    // Carried for the caller; nothing in the library acts on these three. The chat-completions client
    // flags an answer that is the model's refusal, with the reason "refusal".
    bool flagged() const { return flagged_; }
    const std::optional<std::string>& flaggedReason() const { return flaggedReason_; }
    const std::optional<Usage>& usage() const { return usage_; }
    // Whether the reply held bytes that are not UTF-8: each such sequence was replaced by U+FFFD and
    // the rest of the reply kept.
    bool invalidTextReplaced() const { return invalidTextReplaced_; }

private:
    std::string content_;
    std::vector<ToolCall> toolCalls_;
    bool flagged_;
    std::optional<std::string> flaggedReason_;
    std::optional<Usage> usage_;
    bool invalidTextReplaced_;
};

}  // namespace agent_sdk
