#pragma once

#include <string>
#include <vector>

namespace agent_sdk {

// Whether `input` contains one of `keywords` as a substring, trying them in list order.
// Canonically equivalent spellings match (both sides are compared in NFC); without case
// sensitivity both sides are lower-cased with the locale-independent full Unicode mapping first.
// An empty keyword is never contained; an empty list never matches.
bool containsAnyKeyword(const std::string& input, const std::vector<std::string>& keywords, bool caseSensitive);

}  // namespace agent_sdk
