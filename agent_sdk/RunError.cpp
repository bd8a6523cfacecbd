/*
 * Builds a run's errors by pairing a Case with a detail::RunFailure. Except in invalidState, the
 * failure comes from RunFailure's factories, which RunnerError uses too, so rewording a text there
 * changes both error types.
 */
#include <agent_sdk/RunError.h>

#include <utility>

namespace agent_sdk {

RunError RunError::invalidState()
{
    // This case has no tool, cause or guardrail error, so those members stay empty.
    return RunError(Case::invalidState, detail::RunFailure{"Run has already been started", {}, nullptr, std::nullopt});
}

RunError RunError::guardrail(const GuardrailError& error)
{
    return RunError(Case::guardrailError, detail::RunFailure::guardrail(error));
}

RunError RunError::toolNotFound(const std::string& toolName)
{
    return RunError(Case::toolNotFound, detail::RunFailure::toolNotFound(toolName));
}

RunError RunError::toolExecution(const std::string& toolName, std::exception_ptr error)
{
    return RunError(Case::toolExecutionError, detail::RunFailure::toolExecution(toolName, std::move(error)));
}

RunError RunError::execution(std::exception_ptr error)
{
    return RunError(Case::executionError, detail::RunFailure::wrapping("Run failed: ", std::move(error)));
}

RunError RunError::handoffLimitExceeded(int limit)
{
    return RunError(Case::handoffLimitExceeded, detail::RunFailure::handoffLimitExceeded(limit));
}

}  // namespace agent_sdk
