#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct UText;

namespace agent_sdk {

// Text services on UTF-8 text. Byte sequences that are not UTF-8 are read as one U+FFFD
// replacement character each, so malformed input gives a definite answer instead of an error.

// ICU's view of UTF-8 bytes in place (no copy); the bytes must outlive it.
class Utf8Text {
public:
    explicit Utf8Text(std::string_view text);
    ~Utf8Text();
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    UText* get() const { return text_; }

private:
    UText* text_ = nullptr;
};

// The number of user-perceived characters (extended grapheme clusters): a letter with combining
// marks, or an emoji with its modifiers, counts as one.
std::int64_t userPerceivedCharacterCount(std::string_view text);

// The text prepared for a locale-independent, case-insensitive search: full Unicode lower-case
// mapping (root locale), then canonical composition (NFC) so that precomposed and decomposed
// spellings of one character compare equal. Throws std::length_error for text of 2 GiB or more.
std::string lowerCasedForSearch(std::string_view text);

// The text in canonical composition (NFC).
std::string canonicallyComposed(std::string_view text);

// Whether the bytes are UTF-8 throughout.
bool isValidUtf8(std::string_view text);

// The bytes with each sequence that is not UTF-8 replaced by one U+FFFD, the rest kept as it is.
std::string withInvalidUtf8Replaced(std::string_view text);

}  // namespace agent_sdk
