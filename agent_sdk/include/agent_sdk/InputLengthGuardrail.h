#pragma once

#include <agent_sdk/Guardrail.h>

#include <cstdint>
#include <string>

namespace agent_sdk {

// Rejects an input longer than maxLength user-perceived characters with GuardrailError::invalidInput
// "Input is too long. Maximum length is <maxLength> characters."; a length equal to maxLength
// passes, and a negative maxLength rejects every input. Output passes unchanged. Bytes that are
// not UTF-8 count as one character per malformed sequence.
class InputLengthGuardrail : public Guardrail {
public:
    explicit InputLengthGuardrail(std::int64_t maxLength) : maxLength_(maxLength) {}

    std::int64_t maxLength() const { return maxLength_; }

    std::string validateInput(const std::string& input) const override;
    std::string validateOutput(const std::string& output) const override { return output; }

private:
    std::int64_t maxLength_;
};

}  // namespace agent_sdk
