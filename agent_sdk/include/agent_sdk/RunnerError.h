#pragma once

#include <agent_sdk/GuardrailError.h>
#include <agent_sdk/RunFailure.h>
#include <agent_sdk/ModelProviderError.h>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace agent_sdk {

// The error of the agent runner. Cases that wrap another error keep it as inner().
class RunnerError : public std::runtime_error {
public:
    enum class Case {
        // The registry has no model of the agent's model name; see modelProviderError().
        modelError,
        // The run of a plain (non-streamed) run failed; inner() holds its RunError.
        runError,
        // A guardrail rejected the input or the output of a streamed run; see guardrailError().
        guardrailError,
        // A streamed run was asked for a tool the agent does not have; text() "Tool <name> not found".
        toolNotFound,
        // In a streamed run, a tool failed or its result could not be written as JSON.
        toolExecutionError,
        // Any other failure; inner().
        unknownError,
        // A streamed run would have followed more than maxHandoffDepth handoffs in a row.
        handoffLimitExceeded,
    };

    static RunnerError model(const ModelProviderError& error);
    static RunnerError run(std::exception_ptr error);
    static RunnerError guardrail(const GuardrailError& error);
    static RunnerError toolNotFound(const std::string& toolName);
    static RunnerError toolExecution(const std::string& toolName, std::exception_ptr error);
    static RunnerError unknown(std::exception_ptr error);
    static RunnerError handoffLimitExceeded(int limit);

    Case errorCase() const { return case_; }
    std::string text() const { return what(); }
    // The tool's name (toolExecutionError, toolNotFound); empty otherwise.
    const std::string& toolName() const { return failure_.toolName; }
    // The wrapped error (every case but toolNotFound and handoffLimitExceeded).
    const std::exception_ptr& inner() const { return failure_.inner; }
    const GuardrailError* guardrailError() const { return failure_.guardrailError ? &*failure_.guardrailError : nullptr; }
    const ModelProviderError* modelProviderError() const { return modelError_ ? &*modelError_ : nullptr; }

private:
    RunnerError(Case errorCase, detail::RunFailure failure)
        : std::runtime_error(failure.text), case_(errorCase), failure_(std::move(failure))
    {
    }

    Case case_;
    detail::RunFailure failure_;
    std::optional<ModelProviderError> modelError_;
};

}  // namespace agent_sdk
