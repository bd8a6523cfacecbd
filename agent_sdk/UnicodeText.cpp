/*
 * Wraps ICU for UTF-8 text: counting characters, preparing text for comparison, and checking or
 * repairing its encoding. Lower-casing and composition go through a UTF-16 copy; they and the
 * encoding functions first refuse text beyond 32-bit indexing. Counting instead reads the bytes in
 * place through Utf8Text.
 */
#include "UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <limits>
#include <memory>
#include <stdexcept>

namespace agent_sdk {

namespace {
// ICU indexes text with 32-bit integers (a UnicodeString holds at most 2^31 - 1 code units): longer
// text would be cut without notice.
void requireIndexable(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("Text is too long for Unicode text services");
}

icu::UnicodeString fromUtf8(std::string_view text)
{
    requireIndexable(text);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ICU warnings are not failures and pass through.
void throwOnFailure(UErrorCode status, const char* what)
{
    if (U_FAILURE(status))
        throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

icu::UnicodeString composed(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted. The status is checked before the
    // pointer is used.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    throwOnFailure(status, "Unicode normalisation unavailable");
    icu::UnicodeString result = nfc->normalize(text, status);
    throwOnFailure(status, "Unicode normalisation failed");
    return result;
}
}  // namespace

// Refers to the caller's bytes without copying them, so they must outlive this object. Passing
// nullptr makes ICU allocate the UText, which the destructor releases.
Utf8Text::Utf8Text(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    text_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    throwOnFailure(status, "Cannot read UTF-8 text");
}

Utf8Text::~Utf8Text()
{
    utext_close(text_);
}

std::int64_t userPerceivedCharacterCount(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    // Iterating the UTF-8 bytes in place: no copy, and no length limit.
    Utf8Text utf8(text);
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    throwOnFailure(status, "Character break iterator unavailable");
    characters->setText(utf8.get(), status);
    throwOnFailure(status, "Character break iterator failed");
    std::int64_t count = 0;
    // Starting from the boundary at 0, each further boundary closes one character: "e" followed by
    // U+0301 counts as 1, and empty text as 0.
    characters->first();
    while (characters->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

// The root locale keeps the result independent of the machine's language, so "I" becomes "i" even
// on a Turkish system. Composing comes last, so "E" followed by U+0301 and a single U+00C9 both
// end as U+00E9.
std::string lowerCasedForSearch(std::string_view text)
{
    icu::UnicodeString unicode = fromUtf8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(composed(unicode));
}

std::string canonicallyComposed(std::string_view text)
{
    return toUtf8(composed(fromUtf8(text)));
}

namespace {
// The end of the UTF-8 character at `offset`, or a negative end when the bytes there are not UTF-8
// (their maximal ill-formed part then ends at -end).
int32_t characterEnd(std::string_view text, int32_t offset)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    UChar32 codePoint = 0;
    U8_NEXT(bytes, offset, length, codePoint);
    // U8_NEXT moves offset forward by at least one byte, so the negated end is never 0 and its
    // sign alone marks ill-formed input.
    return codePoint < 0 ? -offset : offset;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    requireIndexable(text);
    for (int32_t offset = 0; offset < static_cast<int32_t>(text.size());) {
        offset = characterEnd(text, offset);
        if (offset < 0)
            return false;
    }
    return true;
}

std::string withInvalidUtf8Replaced(std::string_view text)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    requireIndexable(text);
    std::string result;
    result.reserve(text.size());
    for (int32_t offset = 0; offset < static_cast<int32_t>(text.size());) {
        const int32_t end = characterEnd(text, offset);
        if (end < 0) {
            // For the bytes 61 FF 62, characterEnd returns -2 at offset 1: one U+FFFD replaces FF
            // and reading resumes at offset 2. The result can outgrow the reserved size, since the
            // replacement takes three bytes.
            result.append(replacement);
            offset = -end;
        } else {
            result.append(text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(end - offset)));
            offset = end;
        }
    }
    return result;
}

}  // namespace agent_sdk
