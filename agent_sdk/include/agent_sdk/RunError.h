#pragma once

#include <agent_sdk/GuardrailError.h>
#include <agent_sdk/RunFailure.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace agent_sdk {

// The error of a run. Cases that wrap another error keep it as inner().
class RunError : public std::runtime_error {
public:
    enum class Case {
        // The run was performed before; text() is "Run has already been started".
        invalidState,
        // An input or output guardrail rejected the text; see guardrailError().
        guardrailError,
        // The model asked for a tool the agent does not have; text() is "Tool <name> not found".
        toolNotFound,
        // A tool failed, or its result could not be written as JSON; toolName() and inner().
        toolExecutionError,
        // A model call failed, or an output guardrail failed with another error; inner().
        executionError,
        // The run would have followed more than maxHandoffDepth handoffs in a row (a cycle of
        // handoffs whose filters keep accepting, or a chain that long).
        handoffLimitExceeded,
    };

    static RunError invalidState();
    static RunError guardrail(const GuardrailError& error);
    static RunError toolNotFound(const std::string& toolName);
    static RunError toolExecution(const std::string& toolName, std::exception_ptr error);
    static RunError execution(std::exception_ptr error);
    static RunError handoffLimitExceeded(int limit);

    Case errorCase() const { return case_; }
    // The case's text (invalidState, toolNotFound, handoffLimitExceeded); the message otherwise.
    std::string text() const { return what(); }
    // The tool's name (toolExecutionError, toolNotFound); empty otherwise.
    const std::string& toolName() const { return failure_.toolName; }
    // The wrapped error (guardrailError, toolExecutionError, executionError); null otherwise.
    const std::exception_ptr& inner() const { return failure_.inner; }
    // The guardrail's rejection (guardrailError); null otherwise.
    const GuardrailError* guardrailError() const { return failure_.guardrailError ? &*failure_.guardrailError : nullptr; }

private:
    RunError(Case errorCase, detail::RunFailure failure)
        : std::runtime_error(failure.text), case_(errorCase), failure_(std::move(failure))
    {
    }

    Case case_;
    detail::RunFailure failure_;
};

}  // namespace agent_sdk
