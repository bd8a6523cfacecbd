#include <agent_sdk/KeywordMatch.h>

#include "UnicodeText.h"

namespace agent_sdk {

namespace {
std::string preparedForSearch(const std::string& text, bool caseSensitive)
{
    return caseSensitive ? canonicallyComposed(text) : lowerCasedForSearch(text);
}
}  // namespace

bool containsAnyKeyword(const std::string& input, const std::vector<std::string>& keywords, bool caseSensitive)
{
    if (keywords.empty())
        return false;
    const std::string preparedInput = preparedForSearch(input, caseSensitive);
    for (const std::string& keyword : keywords) {
        if (keyword.empty())
            continue;
        // UTF-8 is self-synchronising, so a byte search finds only whole-character matches.
        if (preparedInput.find(preparedForSearch(keyword, caseSensitive)) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace agent_sdk
