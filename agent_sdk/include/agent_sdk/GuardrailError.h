#pragma once

#include <stdexcept>
#include <string>

namespace agent_sdk {

// A guardrail's rejection of a run's input or output. what() is the reason.
class GuardrailError : public std::runtime_error {
public:
    enum class Case { invalidInput, invalidOutput };

    static GuardrailError invalidInput(const std::string& reason) { return GuardrailError(Case::invalidInput, reason); }
    static GuardrailError invalidOutput(const std::string& reason) { return GuardrailError(Case::invalidOutput, reason); }

    Case errorCase() const { return case_; }
    const std::string& reason() const { return reason_; }

private:
    GuardrailError(Case errorCase, const std::string& reason)
        : std::runtime_error(reason), case_(errorCase), reason_(reason) {}

    Case case_;
    std::string reason_;
};

}  // namespace agent_sdk
