#pragma once

#include <agent_sdk/GuardrailError.h>

#include <exception>
#include <optional>
#include <string>

namespace agent_sdk::detail {

// What the errors of a run and of the agent runner (RunError, RunnerError) hold and make their shared
// cases from: the text and what the case carries. Not for use outside the library.
struct RunFailure {
    std::string text;
    std::string toolName;
    std::exception_ptr inner;
    std::optional<GuardrailError> guardrailError;

    static RunFailure guardrail(const GuardrailError& error);
    static RunFailure toolNotFound(const std::string& toolName);
    static RunFailure toolExecution(const std::string& toolName, std::exception_ptr error);
    // leadIn followed by the wrapped error's text.
    static RunFailure wrapping(const std::string& leadIn, std::exception_ptr error);
    static RunFailure handoffLimitExceeded(int limit);
};

}  // namespace agent_sdk::detail
