/*
 * Builds the runner's errors by pairing a Case with a detail::RunFailure, mostly through the
 * factories RunError also uses. The model case is put together here because it additionally keeps
 * the provider's error as a typed value.
 */
#include <agent_sdk/RunnerError.h>

#include <utility>

namespace agent_sdk {

RunnerError RunnerError::model(const ModelProviderError& error)
{
    RunnerError result(Case::modelError, detail::RunFailure{std::string("Model error: ") + error.what(), {},
                                                            std::make_exception_ptr(error), std::nullopt});
    // The failure already holds this error as an exception_ptr; the typed copy can be read without
    // rethrowing.
    result.modelError_ = error;
    return result;
}

RunnerError RunnerError::run(std::exception_ptr error)
{
    return RunnerError(Case::runError, detail::RunFailure::wrapping("", std::move(error)));
}

RunnerError RunnerError::guardrail(const GuardrailError& error)
{
    return RunnerError(Case::guardrailError, detail::RunFailure::guardrail(error));
}

RunnerError RunnerError::toolNotFound(const std::string& toolName)
{
    return RunnerError(Case::toolNotFound, detail::RunFailure::toolNotFound(toolName));
}

RunnerError RunnerError::toolExecution(const std::string& toolName, std::exception_ptr error)
{
    return RunnerError(Case::toolExecutionError, detail::RunFailure::toolExecution(toolName, std::move(error)));
}

RunnerError RunnerError::unknown(std::exception_ptr error)
{
    // The empty lead-in makes the text the bare error description, as in run(), so only the Case
    // tells the two apart.
    return RunnerError(Case::unknownError, detail::RunFailure::wrapping("", std::move(error)));
}

RunnerError RunnerError::handoffLimitExceeded(int limit)
{
    return RunnerError(Case::handoffLimitExceeded, detail::RunFailure::handoffLimitExceeded(limit));
}

}  // namespace agent_sdk
