#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace agent_sdk {

// Text services on UTF-8 text. Byte sequences that are not UTF-8 are read as one U+FFFD
// replacement character each, so malformed input gives a definite answer instead of an error.

// The number of user-perceived characters (extended grapheme clusters): a letter with combining
// marks, or an emoji with its modifiers, counts as one.
std::int64_t userPerceivedCharacterCount(std::string_view text);

// The text prepared for a locale-independent, case-insensitive search: full Unicode lower-case
// mapping (root locale), then canonical composition (NFC) so that precomposed and decomposed
// spellings of one character compare equal.
std::string lowerCasedForSearch(std::string_view text);

// The text in canonical composition (NFC).
std::string canonicallyComposed(std::string_view text);

}  // namespace agent_sdk
