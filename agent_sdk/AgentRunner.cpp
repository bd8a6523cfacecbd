/*
 * Turns a caught exception into a RunnerError, and merges a list of announced tool calls with a
 * list of returned ones by matching their ids.
 */
#include <agent_sdk/AgentRunner.h>

#include <set>

namespace agent_sdk {

RunnerError AgentRunner::mappedError(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type behind the pointer is found; error must not be null, because
        // rethrow_exception is undefined for a null pointer.
        std::rethrow_exception(error);
    } catch (const ModelProviderError& modelError) {
        return RunnerError::model(modelError);
    } catch (...) {
        return RunnerError::unknown(std::current_exception());
    }
}

std::vector<ModelResponse::ToolCall> AgentRunner::completedToolCalls(const std::vector<ModelResponse::ToolCall>& announced,
                                                                     const std::vector<ModelResponse::ToolCall>& returned)
{
    // Announced order comes first: announced a, b and returned b, c give a, b, c, with b taken
    // from returned.
    std::vector<ModelResponse::ToolCall> calls;
    std::set<std::string> announcedIds;
    for (const ModelResponse::ToolCall& call : announced) {
        announcedIds.insert(call.id());
        const ModelResponse::ToolCall* complete = &call;
        for (const ModelResponse::ToolCall& candidate : returned) {
            if (candidate.id() == call.id()) {
                complete = &candidate;
                break;
            }
        }
        calls.push_back(*complete);
    }
    for (const ModelResponse::ToolCall& call : returned) {
        if (!announcedIds.contains(call.id()))
            calls.push_back(call);
    }
    return calls;
}

}  // namespace agent_sdk
