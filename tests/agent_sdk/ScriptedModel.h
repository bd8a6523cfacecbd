#pragma once

// An in-process model client for tests: it plays scripted answers in order and records every
// call it received (messages, settings, tools, plain or streamed).

#include <agent_sdk/ModelInterface.h>
#include <agent_sdk/ModelProvider.h>

#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace agent_sdk::testing {

class ScriptedModel : public ModelInterface {
public:
    using ModelInterface::getResponse;
    using ModelInterface::getStreamedResponse;

    struct Call {
        std::vector<Message> messages;
        ModelSettings settings;
        std::vector<ToolDefinition> tools;
        bool streamed = false;
    };

    // Answers with `response`; a streamed call first delivers `events` (by default, the response's
    // content as one piece, its tool calls, then end).
    ScriptedModel& answer(ModelResponse response, std::vector<ModelStreamEvent> events = {})
    {
        if (events.empty())
            events = eventsOf(response);
        replies_.push_back(Reply{std::move(response), std::move(events), nullptr});
        return *this;
    }

    // A streamed answer delivered in the given content pieces, then end.
    ScriptedModel& answerInPieces(const std::vector<std::string>& pieces)
    {
        std::string content;
        std::vector<ModelStreamEvent> events;
        for (const std::string& piece : pieces) {
            content += piece;
            events.push_back(ModelStreamEvent::content(piece));
        }
        events.push_back(ModelStreamEvent::end());
        return answer(ModelResponse(content), std::move(events));
    }

    ScriptedModel& answerWithToolCalls(std::vector<ModelResponse::ToolCall> calls, std::string content = {})
    {
        return answer(ModelResponse(std::move(content), std::move(calls)));
    }

    // The call fails with `error` (after delivering `events` when streamed).
    ScriptedModel& fail(std::exception_ptr error, std::vector<ModelStreamEvent> events = {})
    {
        replies_.push_back(Reply{ModelResponse(""), std::move(events), std::move(error)});
        return *this;
    }

    ModelResponse getResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                              const std::vector<ToolDefinition>& tools) override
    {
        calls_.push_back(Call{messages, settings, tools, false});
        Reply reply = nextReply();
        if (reply.error)
            std::rethrow_exception(reply.error);
        return reply.response;
    }

    ModelResponse getStreamedResponse(const std::vector<Message>& messages, const ModelSettings& settings,
                                      const std::vector<ToolDefinition>& tools, const StreamEventHandler& onEvent) override
    {
        calls_.push_back(Call{messages, settings, tools, true});
        Reply reply = nextReply();
        for (const ModelStreamEvent& event : reply.events)
            onEvent(event);
        if (reply.error)
            std::rethrow_exception(reply.error);
        return reply.response;
    }

    const std::vector<Call>& calls() const { return calls_; }
    std::size_t unusedReplies() const { return replies_.size(); }

    // Registers this model under a name of the shared registry: every lookup returns this object.
    static std::shared_ptr<ScriptedModel> registered(const std::string& name)
    {
        auto model = std::make_shared<ScriptedModel>();
        ModelProvider::shared().registerModel(name, [model] { return model; });
        return model;
    }

private:
    struct Reply {
        ModelResponse response;
        std::vector<ModelStreamEvent> events;
        std::exception_ptr error;
    };

    static std::vector<ModelStreamEvent> eventsOf(const ModelResponse& response)
    {
        std::vector<ModelStreamEvent> events;
        if (!response.content().empty())
            events.push_back(ModelStreamEvent::content(response.content()));
        for (const ModelResponse::ToolCall& call : response.toolCalls())
            events.push_back(ModelStreamEvent::toolCall(call));
        events.push_back(ModelStreamEvent::end());
        return events;
    }

    Reply nextReply()
    {
        if (replies_.empty())
            throw std::logic_error("the scripted model has no answer left");
        Reply reply = std::move(replies_.front());
        replies_.pop_front();
        return reply;
    }

    std::deque<Reply> replies_;
    std::vector<Call> calls_;
};

// A compact, comparable picture of a message: "role: text" or "tool: [id] result", with
// " {calls: id name args; ...}" appended for assistant messages that carry tool calls.
inline std::string describe(const Message& message)
{
    std::string text = std::string(Message::roleText(message.role())) + ": ";
    if (message.content().isText())
        text += message.content().textValue();
    else
        text += "[" + message.content().toolResultValue().toolCallId() + "] " + message.content().toolResultValue().result();
    if (!message.toolCalls().empty()) {
        text += " {calls:";
        for (const auto& call : message.toolCalls())
            text += " " + call.id() + " " + call.name() + " " + call.argumentsText() + ";";
        text += "}";
    }
    return text;
}

inline std::vector<std::string> describe(const std::vector<Message>& messages)
{
    std::vector<std::string> described;
    for (const Message& message : messages)
        described.push_back(describe(message));
    return described;
}

}  // namespace agent_sdk::testing
