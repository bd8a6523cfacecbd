#include <agent_sdk/InputLengthGuardrail.h>

#include "UnicodeText.h"

#include <agent_sdk/GuardrailError.h>

namespace agent_sdk {

std::string InputLengthGuardrail::validateInput(const std::string& input) const
{
    // An input with more bytes than the limit allows characters could still be short (multi-byte
    // characters), but one with no more bytes than the limit cannot be too long: skip the count.
    const bool mayBeTooLong = maxLength_ < 0 || input.size() > static_cast<std::uint64_t>(maxLength_);
    if (mayBeTooLong && userPerceivedCharacterCount(input) > maxLength_)
        throw GuardrailError::invalidInput("Input is too long. Maximum length is " + std::to_string(maxLength_) + " characters.");
    return input;
}

}  // namespace agent_sdk
