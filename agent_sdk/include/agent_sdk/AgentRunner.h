#pragma once

#include <agent_sdk/Agent.h>
#include <agent_sdk/GuardrailError.h>
#include <agent_sdk/Message.h>
#include <agent_sdk/ModelInterface.h>
#include <agent_sdk/ModelProvider.h>
#include <agent_sdk/Run.h>
#include <agent_sdk/RunResult.h>
#include <agent_sdk/RunSteps.h>
#include <agent_sdk/RunnerError.h>
#include <agent_sdk/ToolResultText.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace agent_sdk {

// The entry point for running an agent on an input. Both operations look the model client up in
// ModelProvider::shared() by the agent's modelSettings.modelName (a new client per call, used for
// every model call of that call, handoffs included), run on the caller's thread and report every
// failure as a RunnerError.
//
// run() performs a Run. runStreamed() carries out a streamed run of its own: it passes the answer
// text to onContent piece by piece as the model client delivers it and announces each tool it
// executes. onContent receives, in order: the pieces of the first answer; for each executed tool
// "\nExecuting tool: <name>...\n" before it runs and "\nTool result: <text>\n" after it; then the
// pieces of the second answer. The streamed run executes the tool calls the model announced in
// its first answer, in their order, each with its complete arguments as the model client's final
// response gives them. Its assistant messages hold the answers as the model gave them; only
// finalOutput passes the output guardrails. Text already passed to onContent stays delivered
// when the run fails.
class AgentRunner {
public:
    using RunnerError = agent_sdk::RunnerError;
    using ContentHandler = std::function<void(const std::string& text)>;

    // Both throw std::invalid_argument for a null agent; an empty onContent discards the text.
    template <typename Context>
    static RunResult run(const std::shared_ptr<Agent<Context>>& agent, const std::string& input, const Context& context)
    {
        requireAgent(agent.get());
        const ModelHandle model = lookUpModel(*agent);
        try {
            return Run<Context>::create(agent, input, context, model)->perform();
        } catch (const RunError&) {
            throw RunnerError::run(std::current_exception());
        } catch (...) {
            throw mappedError(std::current_exception());
        }
    }

    template <typename Context>
    static RunResult runStreamed(const std::shared_ptr<Agent<Context>>& agent, const std::string& input,
                                 const Context& context, const ContentHandler& onContent)
    {
        requireAgent(agent.get());
        const ModelHandle model = lookUpModel(*agent);
        const ContentHandler deliver = onContent ? onContent : ContentHandler([](const std::string&) {});
        try {
            return streamedRun(agent, input, context, model, agent->modelSettings(), deliver, 0);
        } catch (const RunnerError&) {
            throw;
        } catch (...) {
            throw mappedError(std::current_exception());
        }
    }

private:
    static void requireAgent(const void* agent)
    {
        if (!agent)
            throw std::invalid_argument("There is no agent to run");
    }

    template <typename Context>
    static ModelHandle lookUpModel(const Agent<Context>& agent)
    {
        try {
            return ModelProvider::shared().getModel(agent.modelSettings().modelName);
        } catch (...) {
            throw mappedError(std::current_exception());
        }
    }

    // A registry error becomes modelError; any other error unknownError.
    static RunnerError mappedError(std::exception_ptr error);

    // The tool calls of a streamed first answer: those its events announced, in their order, each
    // replaced by the response's call of the same id (which carries the joined arguments), then
    // calls the response holds that no event announced.
    static std::vector<ModelResponse::ToolCall> completedToolCalls(const std::vector<ModelResponse::ToolCall>& announced,
                                                                   const std::vector<ModelResponse::ToolCall>& returned);

    template <typename Context>
    static RunResult streamedRun(const std::shared_ptr<Agent<Context>>& agent, const std::string& input,
                                 const Context& context, const ModelHandle& model, const ModelSettings& settings,
                                 const ContentHandler& onContent, int handoffDepth)
    {
        const std::string text = guarded([&] { return run_steps::validateInput(agent->guardrails(), input); });
        if (auto target = run_steps::handoffTarget(*agent, text, context)) {
            if (handoffDepth >= maxHandoffDepth)
                throw RunnerError::handoffLimitExceeded(maxHandoffDepth);
            const ModelSettings targetSettings = target->modelSettings();
            return streamedRun(target, text, context, model, targetSettings, onContent, handoffDepth + 1);
        }

        const std::vector<Tool<Context>> tools = agent->tools();
        const std::vector<ToolDefinition> definitions = run_steps::toolDefinitions(tools);
        std::vector<Message> messages{Message::system(agent->instructions()), Message::user(text)};

        std::vector<ModelResponse::ToolCall> announced;
        const ModelResponse first = model->getStreamedResponse(messages, settings, definitions, [&](const ModelStreamEvent& event) {
            if (event.kind() == ModelStreamEvent::Kind::content)
                onContent(event.contentText());
            else if (event.kind() == ModelStreamEvent::Kind::toolCall)
                announced.push_back(event.toolCallValue());
        });
        const std::vector<ModelResponse::ToolCall> toolCalls = completedToolCalls(announced, first.toolCalls());
        messages.push_back(Message::assistant(first.content(), toolCalls));

        std::string output = first.content();
        if (!toolCalls.empty()) {
            runTools(run_steps::ToolLookup<Context>(tools), toolCalls, context, onContent, messages);
            // One tool round at most: tool calls of the second answer are not executed.
            const ModelResponse second = model->getStreamedResponse(messages, settings, definitions, [&](const ModelStreamEvent& event) {
                if (event.kind() == ModelStreamEvent::Kind::content)
                    onContent(event.contentText());
            });
            messages.push_back(Message::assistant(second.content()));
            output = second.content();
        }
        output = guarded([&] { return run_steps::validateOutput(agent->guardrails(), output); });
        return RunResult{output, messages};
    }

    template <typename Context>
    static void runTools(const run_steps::ToolLookup<Context>& tools, const std::vector<ModelResponse::ToolCall>& toolCalls,
                         const Context& context, const ContentHandler& onContent, std::vector<Message>& messages)
    {
        for (const ModelResponse::ToolCall& call : toolCalls) {
            const Tool<Context>* tool = tools.find(call.name());
            if (!tool)
                throw RunnerError::toolNotFound(call.name());
            onContent("\nExecuting tool: " + call.name() + "...\n");
            std::string resultText;
            try {
                resultText = toolResultText((*tool)(call.parameters(), context));
            } catch (...) {
                throw RunnerError::toolExecution(call.name(), std::current_exception());
            }
            messages.emplace_back(Message::Role::tool, MessageContent::toolResults({call.id(), resultText}));
            onContent("\nTool result: " + resultText + "\n");
        }
    }

    // Runs a guardrail step, turning a rejection into RunnerError::guardrailError.
    template <typename Step>
    static std::string guarded(Step step)
    {
        try {
            return step();
        } catch (const GuardrailError& error) {
            throw RunnerError::guardrail(error);
        }
    }
};

}  // namespace agent_sdk
