#include <agent_sdk/RunError.h>

#include "ErrorDescription.h"

#include <utility>

namespace agent_sdk {

RunError RunError::invalidState()
{
    return RunError(Case::invalidState, "Run has already been started");
}

RunError RunError::guardrail(const GuardrailError& error)
{
    RunError result(Case::guardrailError, std::string("Guardrail rejected the text: ") + error.what());
    result.inner_ = std::make_exception_ptr(error);
    result.guardrailError_ = error;
    return result;
}

RunError RunError::toolNotFound(const std::string& toolName)
{
    RunError result(Case::toolNotFound, "Tool " + toolName + " not found");
    result.toolName_ = toolName;
    return result;
}

RunError RunError::toolExecution(const std::string& toolName, std::exception_ptr error)
{
    RunError result(Case::toolExecutionError, "Tool " + toolName + " failed: " + errorDescription(error));
    result.toolName_ = toolName;
    result.inner_ = std::move(error);
    return result;
}

RunError RunError::execution(std::exception_ptr error)
{
    RunError result(Case::executionError, "Run failed: " + errorDescription(error));
    result.inner_ = std::move(error);
    return result;
}

RunError RunError::handoffLimitExceeded(int limit)
{
    return RunError(Case::handoffLimitExceeded,
                    "Handoff chain is longer than " + std::to_string(limit) + " handoffs");
}

}  // namespace agent_sdk
