#pragma once

#include <agent_sdk/Agent.h>
#include <agent_sdk/GuardrailError.h>
#include <agent_sdk/Message.h>
#include <agent_sdk/ModelInterface.h>
#include <agent_sdk/RunError.h>
#include <agent_sdk/RunResult.h>
#include <agent_sdk/RunSteps.h>
#include <agent_sdk/ToolResultText.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace agent_sdk {

// One execution of one agent on one input text, against one model client. A shared object:
// create it with create() (or std::make_shared) and perform it once.
//
// perform() runs, on the caller's thread: the input guardrails (each on the text the previous one
// returned), at most one handoff chain, a first model call, at most one round of tool calls (one
// after another, in the model's order), a second model call after tools, the output guardrails,
// and the result. The conversation grows as:
//
//   sent in the first model call           S, U
//   sent in the second model call          S, U, A1, T1 ... Tn   (A1 carries the answer's tool calls)
//   at completion without tool calls       S, U, A
//   at completion after a tool round       S, U, A1, T1 ... Tn, A
//
// Every model call is told of the agent's tools. When the agent holds two tools of one name the
// run uses (and tells the model of) the first. A handoff runs the target agent in a new run on the
// guarded input with the same context and model client and returns its result: the delegating run
// keeps only its system message and ends as its target ends (completed or failed). A run follows
// at most maxHandoffDepth handoffs in a row and then fails with handoffLimitExceeded, so a cycle
// of handoffs cannot recurse without end. Every failure leaves the state failed, except a second
// perform(), which fails with invalidState and changes nothing.
template <typename Context>
class Run : public std::enable_shared_from_this<Run<Context>> {
public:
    enum class State { notStarted, running, completed, failed };
    using Result = RunResult;
    using RunError = agent_sdk::RunError;
    using AgentHandle = std::shared_ptr<Agent<Context>>;

    // Throws std::invalid_argument for a null agent or model client.
    Run(AgentHandle agent, std::string input, Context context, ModelHandle model)
        : Run(std::move(agent), std::move(input), std::move(context), std::move(model), 0)
    {
    }

    static std::shared_ptr<Run> create(AgentHandle agent, std::string input, Context context, ModelHandle model)
    {
        return std::make_shared<Run>(std::move(agent), std::move(input), std::move(context), std::move(model));
    }

    const AgentHandle& agent() const { return agent_; }
    const std::string& input() const { return input_; }
    const Context& context() const { return context_; }
    const std::vector<Message>& messages() const { return messages_; }
    State state() const { return state_; }
    const ModelHandle& model() const { return model_; }

    // Performs the run; throws RunError, or an input guardrail's own error that is not a
    // GuardrailError, unchanged.
    Result perform()
    {
        if (state_ != State::notStarted)
            throw RunError::invalidState();
        state_ = State::running;
        try {
            Result result = performSteps();
            state_ = State::completed;
            return result;
        } catch (...) {
            state_ = State::failed;
            throw;
        }
    }

    // Runs the tools the calls ask for, one after another in the calls' order, and returns one
    // (call id, result text) pair per call. Throws toolNotFound for a call naming no tool of the
    // agent (tools of earlier calls have run) and toolExecutionError when a tool fails or its
    // result cannot be written as JSON.
    std::vector<std::pair<std::string, std::string>> executeToolCalls(const std::vector<ModelResponse::ToolCall>& toolCalls)
    {
        const run_steps::ToolLookup<Context> tools(agent_->tools());
        std::vector<std::pair<std::string, std::string>> results;
        for (const ModelResponse::ToolCall& call : toolCalls) {
            const Tool<Context>* tool = tools.find(call.name());
            if (!tool)
                throw RunError::toolNotFound(call.name());
            results.emplace_back(call.id(), runTool(*tool, call));
        }
        return results;
    }

private:
    Run(AgentHandle agent, std::string input, Context context, ModelHandle model, int handoffDepth)
        : agent_(requireAgent(std::move(agent))),
          input_(std::move(input)),
          context_(std::move(context)),
          messages_{Message::system(agent_->instructions())},
          model_(std::move(model)),
          handoffDepth_(handoffDepth)
    {
        if (!model_)
            throw std::invalid_argument("A run needs a model client");
    }

    static AgentHandle requireAgent(AgentHandle agent)
    {
        if (!agent)
            throw std::invalid_argument("A run needs an agent");
        return agent;
    }

    Result performSteps()
    {
        const std::string text = guardedInput();
        if (AgentHandle target = run_steps::handoffTarget(*agent_, text, context_))
            return performHandoff(std::move(target), text);

        messages_.push_back(Message::user(text));
        try {
            const ModelResponse first = callModel();
            std::string output = first.content();
            if (!first.toolCalls().empty()) {
                const auto results = executeToolCalls(first.toolCalls());
                messages_.push_back(Message::assistant(first.content(), first.toolCalls()));
                for (const auto& [callId, resultText] : results)
                    messages_.emplace_back(Message::Role::tool, MessageContent::toolResults({callId, resultText}));
                // One tool round at most: tool calls of the second answer are not executed.
                output = callModel().content();
            }
            output = guardedOutput(std::move(output));
            messages_.push_back(Message::assistant(output));
            return Result{output, messages_};
        } catch (const RunError&) {
            throw;
        } catch (...) {
            throw RunError::execution(std::current_exception());
        }
    }

    std::string guardedInput() const
    {
        try {
            return run_steps::validateInput(agent_->guardrails(), input_);
        } catch (const GuardrailError& error) {
            throw RunError::guardrail(error);
        }
    }

    std::string guardedOutput(std::string output) const
    {
        try {
            return run_steps::validateOutput(agent_->guardrails(), std::move(output));
        } catch (const GuardrailError& error) {
            throw RunError::guardrail(error);
        }
    }

    Result performHandoff(AgentHandle target, const std::string& text)
    {
        if (handoffDepth_ >= maxHandoffDepth)
            throw RunError::handoffLimitExceeded(maxHandoffDepth);
        const auto targetRun = std::shared_ptr<Run>(new Run(std::move(target), text, context_, model_, handoffDepth_ + 1));
        return targetRun->perform();
    }

    ModelResponse callModel()
    {
        return model_->getResponse(messages_, agent_->modelSettings(), run_steps::toolDefinitions(agent_->tools()));
    }

    std::string runTool(const Tool<Context>& tool, const ModelResponse::ToolCall& call) const
    {
        try {
            return toolResultText(tool(call.parameters(), context_));
        } catch (...) {
            throw RunError::toolExecution(call.name(), std::current_exception());
        }
    }

    AgentHandle agent_;
    std::string input_;
    Context context_;
    std::vector<Message> messages_;
    State state_ = State::notStarted;
    ModelHandle model_;
    int handoffDepth_;
};

}  // namespace agent_sdk
