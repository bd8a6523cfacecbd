#pragma once

#include <agent_sdk/MessageContent.h>
#include <agent_sdk/ModelResponse.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agent_sdk {

// One entry of the conversation sent to a model. A value: every field is fixed at construction.
// Messages are neither compared nor hashed.
//
// Besides its role and content, an assistant message may carry the tool calls the model asked for
// in that answer; a run records them so that a model client can send them back to the model
// together with the tool results that answer them (the chat-completions web API requires this).
// Role and content are independent: a tool message may carry text and any role may carry a result.
class Message {
public:
    enum class Role { system, user, assistant, tool };

    // The role's text: "system", "user", "assistant" or "tool".
    static std::string_view roleText(Role role);
    // The role whose text is exactly `text` (case-sensitive, no trimming); none for any other text.
    static std::optional<Role> roleFromText(std::string_view text);

    Message(Role role, MessageContent content, std::vector<ModelResponse::ToolCall> toolCalls = {})
        : role_(role), content_(std::move(content)), toolCalls_(std::move(toolCalls)) {}

    static Message system(std::string text) { return Message(Role::system, MessageContent::text(std::move(text))); }
    static Message user(std::string text) { return Message(Role::user, MessageContent::text(std::move(text))); }
    static Message assistant(std::string text, std::vector<ModelResponse::ToolCall> toolCalls = {})
    {
        return Message(Role::assistant, MessageContent::text(std::move(text)), std::move(toolCalls));
    }

    Role role() const { return role_; }
    const MessageContent& content() const { return content_; }
    // The tool calls an assistant answer asked for, in the model's order; empty for other messages.
    const std::vector<ModelResponse::ToolCall>& toolCalls() const { return toolCalls_; }

private:
    Role role_;
    MessageContent content_;
    std::vector<ModelResponse::ToolCall> toolCalls_;
};

}  // namespace agent_sdk
