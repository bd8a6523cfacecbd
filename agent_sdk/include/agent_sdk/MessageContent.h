#pragma once

#include <string>
#include <utility>
#include <variant>

namespace agent_sdk {

// The content of one message: ordinary text, or the result of one tool call.
// Despite the plural name the tool-results case holds a single result, so several results are
// several messages. A value; the case and its payload are fixed at construction.
class MessageContent {
public:
    // The answer to one tool call.
    class ToolResult {
    public:
        ToolResult(std::string toolCallId, std::string result)
            : toolCallId_(std::move(toolCallId)), result_(std::move(result)) {}

        // The id of the tool call this result answers.
        const std::string& toolCallId() const { return toolCallId_; }
        // The tool's result as text.
        const std::string& result() const { return result_; }

    private:
        std::string toolCallId_;
        std::string result_;
    };

    enum class Kind { text, toolResults };

    static MessageContent text(std::string text) { return MessageContent(std::move(text)); }
    static MessageContent toolResults(ToolResult result) { return MessageContent(std::move(result)); }

    Kind kind() const { return std::holds_alternative<std::string>(payload_) ? Kind::text : Kind::toolResults; }
    bool isText() const { return kind() == Kind::text; }

    // The text of a text content. Throws std::bad_variant_access for a tool result.
    const std::string& textValue() const { return std::get<std::string>(payload_); }
    // The result of a tool-results content. Throws std::bad_variant_access for text.
    const ToolResult& toolResultValue() const { return std::get<ToolResult>(payload_); }

private:
    explicit MessageContent(std::string text) : payload_(std::move(text)) {}
    explicit MessageContent(ToolResult result) : payload_(std::move(result)) {}

    std::variant<std::string, ToolResult> payload_;
};

}  // namespace agent_sdk
