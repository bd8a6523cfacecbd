#pragma once

#include <agent_sdk/Guardrail.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace agent_sdk {

// The regular-expression engine's error: a pattern that does not compile, or a search that the
// engine could not finish. what() names the engine's error code (and the pattern position).
class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks the model's final answer against a regular expression in ICU syntax, compiled without
// options (case-sensitive, "." does not match line ends, ^ and $ refer to the whole text, white
// space in the pattern is significant). The whole output is searched.
//   blockMatches true: a match rejects the output with GuardrailError::invalidOutput
//     "Output contains blocked content.";
//   blockMatches false: no match rejects it with "Output does not contain required content.".
// Input passes unchanged. Copies share the compiled pattern, which is only read, so one
// guardrail may serve several runs at the same time. Bytes that are not UTF-8 are searched as
// U+FFFD replacement characters.
class RegexContentGuardrail : public Guardrail {
public:
    // Compiles the pattern; throws RegexError when it does not compile.
    RegexContentGuardrail(const std::string& pattern, bool blockMatches);

    const std::string& pattern() const { return pattern_; }
    bool blockMatches() const { return blockMatches_; }

    std::string validateInput(const std::string& input) const override { return input; }
    std::string validateOutput(const std::string& output) const override;

private:
    struct CompiledPattern;

    bool containsMatch(const std::string& text) const;

    std::string pattern_;
    std::shared_ptr<const CompiledPattern> regex_;
    bool blockMatches_;
};

}  // namespace agent_sdk
