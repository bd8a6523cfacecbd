/*
 * Checks that a key is blanked out of text that may be shown, whole or in pieces, and that quotes
 * cut from such text hold no piece of it either. Eight characters in a row are the limit: the
 * search helper fails a result that still holds such a run, and the table pins the exact text
 * expected. Shorter secrets, escaped keys and every cut length have their own tests.
 */
#include <gtest/gtest.h>

#include <string>

#include <agent_sdk/SecretText.h>

using namespace agent_sdk;

namespace {

// Must have at least 30 characters, because the table cuts it at fixed offsets up to 30 and substr
// throws beyond the end.
const std::string key = "sk-proj-Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Pa";

// Whether the text holds eight or more of the key's characters in a row.
bool holdsPieceOfKey(const std::string& text)
{
    // Adding 8 on the left avoids an unsigned underflow for a short key. With 40 characters, start
    // runs from 0 to 32.
    for (std::size_t start = 0; start + 8 <= key.size(); ++start) {
        if (text.find(key.substr(start, 8)) != std::string::npos)
            return true;
    }
    return false;
}

struct BlankCase {
    const char* name;
    std::string text;
    std::string blanked;
};

void PrintTo(const BlankCase& test, std::ostream* out)
{
    *out << test.name;
}

class SecretTextBlanking : public testing::TestWithParam<BlankCase> {};

TEST_P(SecretTextBlanking, LeavesNoPieceOfTheKey)
{
    const std::string blanked = withSecretBlanked(GetParam().text, key);
    EXPECT_EQ(blanked, GetParam().blanked);
    EXPECT_FALSE(holdsPieceOfKey(blanked)) << blanked;
}

// A std::string, so that it can be joined to literals with +.
const std::string removed(blankedSecret);

// Eight characters are blanked and seven stay. A foreign byte inside the key leaves two marks
// around it, while two pieces that touch merge into one mark.
INSTANTIATE_TEST_SUITE_P(
    Texts, SecretTextBlanking,
    testing::Values(
        BlankCase{"WholeKeyTwice", "Bearer " + key + " and " + key + ".", "Bearer " + removed + " and " + removed + "."},
        BlankCase{"KeyCutBeforeTheText", key.substr(20) + " (status 401)", removed + " (status 401)"},
        BlankCase{"KeyCutAtTheEnd", "header: Bearer " + key.substr(0, 20), "header: Bearer " + removed},
        BlankCase{"EightCharactersInTheMiddle", "x" + key.substr(10, 8) + "y", "x" + removed + "y"},
        BlankCase{"SevenCharactersStay", "x" + key.substr(10, 7) + "y", "x" + key.substr(10, 7) + "y"},
        BlankCase{"SplitByACarriageReturn", key.substr(0, 12) + "\r" + key.substr(12), removed + "\r" + removed},
        BlankCase{"SplitByAByteThatIsNotUtf8", key.substr(0, 30) + "\xFF" + key.substr(30),
                  removed + "\xFF" + removed},
        BlankCase{"TwoPiecesThatOverlap", key.substr(0, 16) + key.substr(9, 16), removed},
        BlankCase{"NoKey", "nothing to see", "nothing to see"}),
    [](const testing::TestParamInfo<BlankCase>& info) { return info.param.name; });

TEST(SecretText, AShortSecretIsBlankedWhereItStandsWhole)
{
    // With fewer than eight characters only the whole secret counts, also inside a longer word:
    // "abcd" keeps its "d". An empty secret changes nothing.
    EXPECT_EQ(withSecretBlanked("a abc abcd", "abc"), "a " + removed + " " + removed + "d");
    EXPECT_EQ(withSecretBlanked("text", ""), "text");
}

TEST(SecretText, AKeyEscapedAsJsonIsBlankedToo)
{
    // In JSON the slash and the quote each gain a backslash, so the plain key does not occur in
    // the text. The whole escaped form must become one mark, not only its long tail.
    const std::string slashKey = "sk-a/b\"c-0123456789";
    EXPECT_EQ(withSecretBlanked(R"({"echo":"sk-a\/b\"c-0123456789"})", slashKey), "{\"echo\":\"" + removed + "\"}");
}

// Wherever a quote of at most `length` bytes is cut, and wherever the key stands in the text, no
// eight of its characters in a row remain, even after the text was cut once before.
TEST(SecretText, AQuoteNeverHoldsAPieceOfTheKey)
{
    for (std::size_t start = 0; start < 60; start += 3) {
        // The whole key, then 30 and 12 characters of it, as a text that was already shortened
        // would hold.
        for (std::size_t earlierCut : {key.size(), std::size_t{30}, std::size_t{12}}) {
            const std::string text = std::string(start, ' ') + key.substr(0, earlierCut) + " tail";
            // Runs to one past the length of the text, so a limit longer than the text is covered
            // too.
            for (std::size_t length = 1; length < text.size() + 2; ++length) {
                const std::string quote = secretFreePrefix(text, key, length);
                EXPECT_FALSE(holdsPieceOfKey(quote)) << start << " " << earlierCut << " " << length << ": " << quote;
            }
        }
    }
}

} // namespace
