#pragma once

#include <QChar>
#include <QStringView>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where lines of the agent transcript end. Only LF, VT, FF and CR end a line: a JSON string
// may hold U+0085, U+2028 and U+2029 raw (the agent writes them unescaped), so those never do.
namespace TranscriptLines {

constexpr bool isLineBreak(char16_t c)
{
    return char16_t(c - u'\n') <= char16_t(u'\r' - u'\n');
}

inline bool isLineBreak(QChar c)
{
    return isLineBreak(c.unicode());
}

#if defined(__SSE2__)
namespace Detail {
// Per character of the eight at `at`: all ones exactly for the four line breaks (c - LF, as
// unsigned, is at most CR - LF for them alone).
inline __m128i lineBreaks(const char16_t *at)
{
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i over = _mm_subs_epu16(_mm_sub_epi16(chars, _mm_set1_epi16(u'\n')), _mm_set1_epi16(u'\r' - u'\n'));
    return _mm_cmpeq_epi16(over, _mm_setzero_si128());
}
} // namespace Detail
#endif

// The position of the first line break in `text` at or after `from`; -1 when there is none.
// Lines run to kilobytes, and a command end to megabytes, so 32 characters are looked at per
// step while none of them ends a line.
inline qsizetype indexOfLineBreak(QStringView text, qsizetype from = 0)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    for (; i + 32 <= size; i += 32) {
        const __m128i any = _mm_or_si128(_mm_or_si128(Detail::lineBreaks(data + i), Detail::lineBreaks(data + i + 8)),
                                         _mm_or_si128(Detail::lineBreaks(data + i + 16), Detail::lineBreaks(data + i + 24)));
        if (_mm_movemask_epi8(any) != 0)
            break;   // the step by eight below finds it
    }
    for (; i + 8 <= size; i += 8) {
        const int mask = _mm_movemask_epi8(Detail::lineBreaks(data + i));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (isLineBreak(data[i]))
            return i;
    }
    return -1;
}

// The position of the last line break in `text`; -1 when there is none. A read inside a long
// line (a command end runs to tens of megabytes) has none, so it is searched eight at a time.
inline qsizetype lastIndexOfLineBreak(QStringView text)
{
    const char16_t *data = text.utf16();
    qsizetype i = text.size();
#if defined(__SSE2__)
    for (; i >= 8; i -= 8) {
        const int mask = _mm_movemask_epi8(Detail::lineBreaks(data + i - 8));
        if (mask != 0)
            return i - 8 + (31 - __builtin_clz(unsigned(mask))) / 2;
    }
#endif
    while (--i >= 0) {
        if (isLineBreak(data[i]))
            return i;
    }
    return -1;
}

} // namespace TranscriptLines
