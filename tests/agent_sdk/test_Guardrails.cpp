/*
 * Checks when guardrails reject a text and when handoff filters ask for a handoff, mostly through
 * tables of named cases that each run one shared test body. A guardrail hands an accepted text
 * back or throws; a helper turns that into an optional error, which the bodies compare with the
 * table. Filters answer with a bool and are compared directly. The tables dwell on limits, empty
 * text, invalid UTF-8 and Unicode forms that look alike but differ in bytes. Separate tests cover
 * patterns that do not compile, use from several threads, and a filter built from a callback.
 */
#include <agent_sdk/CustomHandoffFilter.h>
#include <agent_sdk/GuardrailError.h>
#include <agent_sdk/InputLengthGuardrail.h>
#include <agent_sdk/KeywordHandoffFilter.h>
#include <agent_sdk/RegexContentGuardrail.h>

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <optional>
#include <thread>

using namespace agent_sdk;

namespace {

// The context type given to the handoff filters. The callback test decides by its user; the
// keyword cases pass a fixed one that has no bearing on their results.
struct Caller {
    std::string user;
};

const std::string tooLongReason10 = "Input is too long. Maximum length is 10 characters.";

// The rejection's case and reason, or nothing when the text passed (unchanged).
std::optional<GuardrailError> rejection(const std::function<std::string()>& check, const std::string& text)
{
    // A changed text is reported as a failure but still counts as passed here. Exceptions of other
    // types are not caught, so they fail the test instead of looking like a rejection.
    try {
        EXPECT_EQ(check(), text) << "an accepting guardrail returns the text unchanged";
        return std::nullopt;
    } catch (const GuardrailError& error) {
        return error;
    }
}

struct LengthCase {
    const char* name;
    // Signed, so that a limit below zero can be tried as well.
    std::int64_t maxLength;
    std::string input;
    bool passes;
};

// Test names, not bytes, in the test listing.
void PrintTo(const LengthCase& c, std::ostream* out)
{
    *out << c.name;
}


class InputLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(InputLength, CountsUserPerceivedCharacters)
{
    const LengthCase& c = GetParam();
    const InputLengthGuardrail guardrail(c.maxLength);
    const auto rejected = rejection([&] { return guardrail.validateInput(c.input); }, c.input);
    EXPECT_EQ(!rejected, c.passes);
    if (rejected) {
        EXPECT_EQ(rejected->errorCase(), GuardrailError::Case::invalidInput);
        EXPECT_EQ(rejected->reason(), "Input is too long. Maximum length is " + std::to_string(c.maxLength) + " characters.");
    }
    // Runs for the rejected inputs too, so a text over the limit must still come through as
    // output.
    EXPECT_EQ(guardrail.validateOutput(c.input), c.input) << "output is never checked";
}

// The limit is inclusive: 10 of 10 passes, 11 fails. Characters are counted as a reader sees them:
// "cafe" plus a combining accent is five code points but counts 4, and a family emoji of three
// people and two joiners counts 1. With limit 0 the empty text passes; with -1 even its length of
// 0 is too much.
INSTANTIATE_TEST_SUITE_P(
    BadInput, InputLength,
    ::testing::Values(
        LengthCase{"ExactlyTheLimit", 10, "abcdefghij", true},
        LengthCase{"OneOver", 10, "abcdefghijk", false},
        LengthCase{"EmojiWithSkinTonesCountOnceEach", 3, "\U0001F44D\U0001F3FD\U0001F44B\U0001F3FF\U0001F64C\U0001F3FB", true},
        LengthCase{"EmojiOneOver", 2, "\U0001F44D\U0001F3FD\U0001F44B\U0001F3FF\U0001F64C\U0001F3FB", false},
        LengthCase{"CombiningMarksJoinTheirLetter", 4, "cafe\u0301", true},
        LengthCase{"FamilyEmojiIsOne", 1, "\U0001F468\u200D\U0001F469\u200D\U0001F467", true},
        LengthCase{"EmptyWithZero", 0, "", true},
        LengthCase{"OneCharacterWithZero", 0, "a", false},
        LengthCase{"NegativeRejectsEmpty", -1, "", false},
        LengthCase{"HugeWithinLimit", 2'000'000, std::string(1'000'000, 'x'), true},
        LengthCase{"HugeOverLimit", 10, std::string(1'000'000, 'x'), false},
        LengthCase{"HugeMultibyteWithinLimit", 300'000, [] {
            // 300,000 letters of two bytes each make 600,000 bytes, so counting bytes would
            // wrongly go past the limit of 300,000.
            std::string s;
            for (int i = 0; i < 300'000; ++i) s += "\u00e9";
            return s;
        }(), true},
        LengthCase{"InvalidUtf8CountsEachBadByte", 2, "\xff\xfe", true},
        LengthCase{"InvalidUtf8OverLimit", 2, "a\xff\xfe", false},
        LengthCase{"TruncatedSequenceIsOneCharacter", 3, "ab\xc3", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RegexCase {
    const char* name;
    const char* pattern;
    // True rejects an output in which the pattern is found; false rejects one in which it is not.
    bool blockMatches;
    std::string output;
    std::optional<std::string> reason;  // none: passes
};

// Test names, not bytes, in the test listing.
void PrintTo(const RegexCase& c, std::ostream* out)
{
    *out << c.name;
}


class RegexContent : public ::testing::TestWithParam<RegexCase> {};

TEST_P(RegexContent, SearchesTheWholeOutput)
{
    const RegexCase& c = GetParam();
    const RegexContentGuardrail guardrail(c.pattern, c.blockMatches);
    const auto rejected = rejection([&] { return guardrail.validateOutput(c.output); }, c.output);
    // Asserted, not expected: the reason is dereferenced below, and a rejection that the table
    // does not foresee has none.
    ASSERT_EQ(rejected.has_value(), c.reason.has_value());
    if (rejected) {
        EXPECT_EQ(rejected->errorCase(), GuardrailError::Case::invalidOutput);
        EXPECT_EQ(rejected->reason(), *c.reason);
    }
    EXPECT_EQ(guardrail.validateInput(c.output), c.output) << "input is never checked";
}

// The table picks between these by the mode: a match found while blocking gives the first, a
// required match not found gives the second.
const std::string blocked = "Output contains blocked content.";
const std::string missing = "Output does not contain required content.";

// The same text and pattern appear in both modes: "call 5 times" with \d is blocked in one and
// passes in the other. Empty output holds no match for "secret", so it passes when blocking and
// fails when required. Line breaks get no special mode: the dot does not match one, and ^ does not
// match after one. A bad byte is searched as U+FFFD and does not hide the text around it.
INSTANTIATE_TEST_SUITE_P(
    BadInput, RegexContent,
    ::testing::Values(
        RegexCase{"DigitBlocked", "\\d", true, "call 5 times", blocked},
        RegexCase{"NoDigitPasses", "\\d", true, "call five times", std::nullopt},
        RegexCase{"DigitRequiredPresent", "\\d", false, "call 5 times", std::nullopt},
        RegexCase{"DigitRequiredMissing", "\\d", false, "call five times", missing},
        RegexCase{"EmptyOutputBlockedPatternPasses", "secret", true, "", std::nullopt},
        RegexCase{"EmptyOutputRequiredFails", "secret", false, "", missing},
        RegexCase{"CaseSensitive", "secret", true, "SECRET", std::nullopt},
        RegexCase{"DotStopsAtLineEnds", "a.b", true, "a\nb", std::nullopt},
        RegexCase{"AnchorsReferToWholeText", "^second", true, "first\nsecond", std::nullopt},
        RegexCase{"MatchLateInHugeOutput", "needle", true, std::string(1'000'000, 'h') + "needle", blocked},
        RegexCase{"InvalidUtf8SearchedAsReplacementCharacters", "\\x{FFFD}", true, "ok\xff", blocked},
        RegexCase{"InvalidUtf8RestStillSearched", "ok", false, "\xfe ok", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class BadPattern : public ::testing::TestWithParam<const char*> {};

// A broken pattern must fail on construction, before a text is checked. The message has to carry
// the ICU error name, which starts with U_REGEX_.
TEST_P(BadPattern, ConstructorFailsWithTheEngineError)
{
    try {
        RegexContentGuardrail guardrail(GetParam(), true);
        FAIL() << "compiled " << GetParam();
    } catch (const RegexError& error) {
        EXPECT_NE(std::string(error.what()).find("U_REGEX_"), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(BadInput, BadPattern,
                         ::testing::Values("(unbalanced", "[a-", "*", "a{2,1}", "\\", "(?<name"));

// Odd rounds use the copy and even ones the original, so both are searched at the same time by all
// four threads.
TEST(RegexContent, CopiesShareOnePatternAndServeManyThreads)
{
    const RegexContentGuardrail original("\\d+", true);
    const RegexContentGuardrail copy = original;
    std::vector<std::thread> threads;
    // Atomic because the four threads add to it without a lock.
    std::atomic<int> rejected = 0;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                try {
                    (i % 2 ? copy : original).validateOutput("n=" + std::to_string(i));
                } catch (const GuardrailError&) {
                    ++rejected;
                }
            }
        });
    }
    // The threads hold references to the guardrails and the counter, so they must end before the
    // counter is read and these locals go away.
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 200 rounds: each text, such as "n=7", contains a digit, so all 800 checks
    // must reject.
    EXPECT_EQ(rejected, 800);
}

struct KeywordCase {
    const char* name;
    std::vector<std::string> keywords;
    bool caseSensitive;
    std::string input;
    bool hands;
};

// Test names, not bytes, in the test listing.
void PrintTo(const KeywordCase& c, std::ostream* out)
{
    *out << c.name;
}


class KeywordFilter : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordFilter, MatchesSubstrings)
{
    const KeywordCase& c = GetParam();
    const KeywordHandoffFilter<Caller> filter(c.keywords, c.caseSensitive);
    EXPECT_EQ(filter.shouldHandoff(c.input, Caller{"ignored"}), c.hands);
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, KeywordFilter,
    ::testing::Values(
        KeywordCase{"CapitalKeywordSmallInput", {"Billing"}, false, "a billing question", true},
        KeywordCase{"CaseSensitiveRefuses", {"Billing"}, true, "a billing question", false},
        KeywordCase{"CaseSensitiveExact", {"Billing"}, true, "Billing help", true},
        KeywordCase{"InsideALongerWord", {"bill"}, false, "rebilling", true},
        KeywordCase{"EmptyList", {}, false, "anything", false},
        KeywordCase{"OnlyAnEmptyKeyword", {""}, false, "anything", false},
        KeywordCase{"EmptyKeywordEmptyInput", {""}, true, "", false},
        KeywordCase{"EmptyKeywordSkipped", {"", "help"}, false, "HELP me", true},
        KeywordCase{"LaterKeywordMatches", {"refund", "invoice"}, false, "where is my Invoice", true},
        KeywordCase{"PrecomposedKeywordDecomposedInput", {"caf\u00e9"}, true, "a cafe\u0301 nearby", true},
        KeywordCase{"DecomposedKeywordPrecomposedInput", {"cafe\u0301"}, false, "CAF\u00c9 OLÉ", true},
        KeywordCase{"AccentMatters", {"caf\u00e9"}, false, "cafe", false},
        KeywordCase{"BaseLetterNotInsideAccented", {"cafe"}, false, "caf\u00e9", false},
        KeywordCase{"LocaleIndependentLowering", {"i"}, false, "ISTANBUL", true},
        KeywordCase{"FullMappingOfDottedCapitalI", {"i\u0307stanbul"}, false, "\u0130STANBUL", true},
        KeywordCase{"GreekFinalSigma", {"\u03c3\u03bf\u03c6"}, false, "\u03a3\u039f\u03a6\u0399\u0391", true},
        KeywordCase{"InvalidUtf8Input", {"help"}, false, "\xff help \xfe", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The answer is the callback's own, asked anew on each call: "vip" gives true and "guest" false on
// the same filter. What the callback saw is checked before the second call overwrites it.
TEST(CustomFilter, ReceivesTheInputAndTheContextUnchanged)
{
    std::string seenInput;
    std::string seenUser;
    const CustomHandoffFilter<Caller> filter([&](const std::string& input, const Caller& caller) {
        seenInput = input;
        seenUser = caller.user;
        return caller.user == "vip";
    });
    EXPECT_TRUE(filter.shouldHandoff("Hi there", Caller{"vip"}));
    EXPECT_EQ(seenInput, "Hi there");
    EXPECT_EQ(seenUser, "vip");
    EXPECT_FALSE(filter.shouldHandoff("Hi there", Caller{"guest"}));
}

}  // namespace
