#pragma once

#include <agent_sdk/ModelResponse.h>

#include <string>
#include <utility>
#include <variant>

namespace agent_sdk {

// One event delivered while a streamed answer is read: a piece of the answer text, a tool call
// seen for the first time, or the end of the stream. A value.
class ModelStreamEvent {
public:
    enum class Kind { content, toolCall, end };

    static ModelStreamEvent content(std::string text) { return ModelStreamEvent(Payload(std::move(text))); }
    static ModelStreamEvent toolCall(ModelResponse::ToolCall call) { return ModelStreamEvent(Payload(std::move(call))); }
    static ModelStreamEvent end() { return ModelStreamEvent(Payload(std::monostate{})); }

    Kind kind() const { return static_cast<Kind>(payload_.index()); }

    // The text piece of a content event. Throws std::bad_variant_access for other kinds.
    const std::string& contentText() const { return std::get<std::string>(payload_); }
    // The tool call of a tool-call event. Throws std::bad_variant_access for other kinds.
    const ModelResponse::ToolCall& toolCallValue() const { return std::get<ModelResponse::ToolCall>(payload_); }

private:
    // The order of the alternatives follows Kind.
    using Payload = std::variant<std::string, ModelResponse::ToolCall, std::monostate>;
    explicit ModelStreamEvent(Payload payload) : payload_(std::move(payload)) {}

    Payload payload_;
};

}  // namespace agent_sdk
