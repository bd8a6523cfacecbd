#pragma once

#include <agent_sdk/HandoffFilter.h>
#include <agent_sdk/KeywordMatch.h>

#include <string>
#include <utility>
#include <vector>

namespace agent_sdk {

// Hands off when the input contains one of the keywords anywhere (also inside a longer word),
// trying them in list order. Without case sensitivity the input and the keywords are lower-cased
// with the full Unicode mapping, independent of locale. A precomposed accented letter matches the
// same letter written with a combining accent. An empty keyword never matches, nor does an empty
// list. The context is not used.
template <typename Context>
class KeywordHandoffFilter : public HandoffFilter<Context> {
public:
    explicit KeywordHandoffFilter(std::vector<std::string> keywords, bool caseSensitive = false)
        : keywords_(std::move(keywords)), caseSensitive_(caseSensitive) {}

    const std::vector<std::string>& keywords() const { return keywords_; }
    bool caseSensitive() const { return caseSensitive_; }

    bool shouldHandoff(const std::string& input, const Context&) const override
    {
        return containsAnyKeyword(input, keywords_, caseSensitive_);
    }

private:
    std::vector<std::string> keywords_;
    bool caseSensitive_;
};

}  // namespace agent_sdk
