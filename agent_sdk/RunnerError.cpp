#include <agent_sdk/RunnerError.h>

#include "ErrorDescription.h"

#include <utility>

namespace agent_sdk {

RunnerError RunnerError::model(const ModelProviderError& error)
{
    RunnerError result(Case::modelError, std::string("Model error: ") + error.what());
    result.inner_ = std::make_exception_ptr(error);
    result.modelError_ = error;
    return result;
}

RunnerError RunnerError::run(std::exception_ptr error)
{
    RunnerError result(Case::runError, errorDescription(error));
    result.inner_ = std::move(error);
    return result;
}

RunnerError RunnerError::guardrail(const GuardrailError& error)
{
    RunnerError result(Case::guardrailError, std::string("Guardrail rejected the text: ") + error.what());
    result.inner_ = std::make_exception_ptr(error);
    result.guardrailError_ = error;
    return result;
}

RunnerError RunnerError::toolNotFound(const std::string& toolName)
{
    RunnerError result(Case::toolNotFound, "Tool " + toolName + " not found");
    result.toolName_ = toolName;
    return result;
}

RunnerError RunnerError::toolExecution(const std::string& toolName, std::exception_ptr error)
{
    RunnerError result(Case::toolExecutionError, "Tool " + toolName + " failed: " + errorDescription(error));
    result.toolName_ = toolName;
    result.inner_ = std::move(error);
    return result;
}

RunnerError RunnerError::unknown(std::exception_ptr error)
{
    RunnerError result(Case::unknownError, errorDescription(error));
    result.inner_ = std::move(error);
    return result;
}

RunnerError RunnerError::handoffLimitExceeded(int limit)
{
    return RunnerError(Case::handoffLimitExceeded,
                       "Handoff chain is longer than " + std::to_string(limit) + " handoffs");
}

}  // namespace agent_sdk
