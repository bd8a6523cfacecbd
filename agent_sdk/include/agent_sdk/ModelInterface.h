#pragma once

// How a model client meets the runs:
//
// A model client derives from ModelInterface and implements the two virtual operations, which
// receive, besides the conversation and the settings, the tools the agent offers (name,
// description and a JSON Schema of the parameters, one ToolDefinition per tool, in the agent's
// order; empty when the agent has none). A client that speaks to a web API sends them as the
// request's tool list.
//
// The model asks for tools through ModelResponse::toolCalls (id, name, parameters); a streaming
// client also announces each call through a ModelStreamEvent::toolCall event and returns the
// complete calls (all argument fragments joined) in the ModelResponse it returns. In the next
// request of the run, the assistant message of that answer carries the same calls
// (Message::toolCalls, with ToolCall::argumentsText() as the arguments text), followed by one
// tool-role message per call whose MessageContent::ToolResult quotes the call's id.
//
// The operations are blocking calls on the caller's thread and report failures by throwing.
// Overriding one overload hides the others in the derived class: add
// `using ModelInterface::getResponse; using ModelInterface::getStreamedResponse;` to keep the
// shorter forms usable through the derived type.

#include <agent_sdk/Message.h>
#include <agent_sdk/ModelResponse.h>
#include <agent_sdk/ModelSettings.h>
#include <agent_sdk/ModelStreamEvent.h>
#include <agent_sdk/ToolDefinition.h>

#include <functional>
#include <memory>
#include <vector>

namespace agent_sdk {

class ModelInterface {
public:
    // Receives one event; called one event at a time, each call finished before the next.
    using StreamEventHandler = std::function<void(const ModelStreamEvent&)>;

    virtual ~ModelInterface() = default;

    // One answer to the conversation `messages` (in conversation order). May throw any error of
    // the implementation.
    virtual ModelResponse getResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                                      const std::vector<ToolDefinition>& tools) = 0;

    // The same, read as a stream: every event goes to `onEvent`, each call awaited before the
    // next, and the returned response sums up the whole answer. May throw.
    virtual ModelResponse getStreamedResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                                              const std::vector<ToolDefinition>& tools,
                                              const StreamEventHandler& onEvent) = 0;

    // The forms without tools.
    ModelResponse getResponse(const std::vector<Message>& messages, const ModelSettings& settings)
    {
        return getResponse(messages, settings, {});
    }
    ModelResponse getStreamedResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                                      const StreamEventHandler& onEvent)
    {
        return getStreamedResponse(messages, settings, {}, onEvent);
    }
};

// Callers hold a model client through a shared handle.
using ModelHandle = std::shared_ptr<ModelInterface>;

}  // namespace agent_sdk
