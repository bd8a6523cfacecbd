/*
 * Compiles a regular expression once with ICU, then accepts or rejects output texts by whether
 * they contain a match. The constructor either leaves a usable compiled pattern or throws;
 * validateOutput asks containsMatch and applies the block or require rule to the answer.
 */
#include <agent_sdk/RegexContentGuardrail.h>

#include "UnicodeText.h"

#include <agent_sdk/GuardrailError.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace agent_sdk {

struct RegexContentGuardrail::CompiledPattern {
    std::unique_ptr<icu::RegexPattern> pattern;
};

RegexContentGuardrail::RegexContentGuardrail(const std::string& pattern, bool blockMatches)
    : pattern_(pattern), blockMatches_(blockMatches)
{
    UParseError position{};
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = std::make_shared<CompiledPattern>();
    compiled->pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, position, status));
    // The pattern reaches regex_ only after this check, so containsMatch can use it without a null
    // test.
    if (U_FAILURE(status) || !compiled->pattern) {
        throw RegexError("Regular expression does not compile: " + std::string(u_errorName(status)) + " at line "
                         + std::to_string(position.line) + ", offset " + std::to_string(position.offset));
    }
    regex_ = std::move(compiled);
}

bool RegexContentGuardrail::containsMatch(const std::string& text) const
{
    UErrorCode status = U_ZERO_ERROR;
    // A matcher is not shareable, the compiled pattern is: one matcher per search. It reads the
    // UTF-8 bytes in place, so the output is neither copied nor limited in length.
    std::unique_ptr<icu::RegexMatcher> matcher(regex_->pattern->matcher(status));
    if (U_FAILURE(status))
        throw RegexError("Regular expression search failed: " + std::string(u_errorName(status)));
    const Utf8Text utf8(text);
    matcher->reset(utf8.get());
    const bool found = matcher->find(status);
    // A search that fails, for example by exhausting ICU's backtracking stack, must not pass for
    // "no match": a blocking guardrail would then let the output through.
    if (U_FAILURE(status))
        throw RegexError("Regular expression search failed: " + std::string(u_errorName(status)));
    return found;
}

std::string RegexContentGuardrail::validateOutput(const std::string& output) const
{
    const bool matched = containsMatch(output);
    // With the pattern \d+ and the output "abc 42", a blocking guardrail throws here, while a
    // requiring one returns the output unchanged.
    if (blockMatches_ && matched)
        throw GuardrailError::invalidOutput("Output contains blocked content.");
    if (!blockMatches_ && !matched)
        throw GuardrailError::invalidOutput("Output does not contain required content.");
    return output;
}

}  // namespace agent_sdk
