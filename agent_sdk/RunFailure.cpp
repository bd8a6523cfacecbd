/*
 * Builds the failure records behind RunError and RunnerError: a readable text plus, where they
 * apply, the tool name, the causing exception and the guardrail error. Members are filled by
 * position, so their order in the struct matters here.
 */
#include <agent_sdk/RunFailure.h>

#include "ErrorDescription.h"

#include <utility>

namespace agent_sdk::detail {

RunFailure RunFailure::guardrail(const GuardrailError& error)
{
    return RunFailure{std::string("Guardrail rejected the text: ") + error.what(), {}, std::make_exception_ptr(error),
                      error};
}

RunFailure RunFailure::toolNotFound(const std::string& toolName)
{
    return RunFailure{"Tool " + toolName + " not found", toolName, nullptr, std::nullopt};
}

RunFailure RunFailure::toolExecution(const std::string& toolName, std::exception_ptr error)
{
    // The description is read before error is moved into the record, since the pointer cannot be
    // relied on afterwards.
    std::string text = "Tool " + toolName + " failed: " + errorDescription(error);
    return RunFailure{std::move(text), toolName, std::move(error), std::nullopt};
}

RunFailure RunFailure::wrapping(const std::string& leadIn, std::exception_ptr error)
{
    std::string text = leadIn + errorDescription(error);
    return RunFailure{std::move(text), {}, std::move(error), std::nullopt};
}

RunFailure RunFailure::handoffLimitExceeded(int limit)
{
    return RunFailure{"Handoff chain is longer than " + std::to_string(limit) + " handoffs", {}, nullptr, std::nullopt};
}

}  // namespace agent_sdk::detail
