#include "JsonLineScanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isStructural(char16_t c)
{
    return c == u'"' || c == u'{' || c == u'}' || c == u'[' || c == u']' || c == u',' || c == u':';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

constexpr qsizetype longestKeyOfInterest = 32;

// The end of the run of plain string characters from `from`: the first quote or backslash;
// `size` when there is none. Lines cut between reads run to kilobytes, so eight characters are
// compared at a time.
qsizetype endOfStringRun(const QChar *text, qsizetype from, qsizetype size)
{
    const auto *data = reinterpret_cast<const char16_t *>(text);
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chars, quote), _mm_cmpeq_epi16(chars, backslash)));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = data[i];
        if (c == u'"' || c == u'\\')
            return i;
    }
    return size;
}

// The character a two-character escape stands for, or 0 for `\u` and escapes JSON does not
// allow (those take the careful path).
constexpr char16_t simpleEscapeValue(char16_t c)
{
    switch (c) {
    case u'"': return u'"';
    case u'\\': return u'\\';
    case u'/': return u'/';
    case u'b': return u'\b';
    case u'f': return u'\f';
    case u'n': return u'\n';
    case u'r': return u'\r';
    case u't': return u'\t';
    default: return 0;
    }
}

// Reads a string value from `from` over plain characters and two-character escapes, writing
// their decoded text to `out` when it is given (room for `size - from` characters). Stops at
// the first quote, raw control character, surrogate, `\u` or other escape, or a backslash that ends the
// piece: the position returned, with the number of characters written in `written`. Output
// values run to megabytes with an escaped line feed every few dozen characters, so this loop
// reads and copies eight characters at a time and steps over such escapes in place.
qsizetype readPlainString(const char16_t *data, qsizetype from, qsizetype size, char16_t *out, qsizetype &written)
{
    qsizetype i = from;
    qsizetype w = 0;
    for (;;) {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i backslash = _mm_set1_epi16(u'\\');
        const __m128i lastControl = _mm_set1_epi16(0x1F);
        const __m128i zero = _mm_setzero_si128();
        const __m128i surrogateMask = _mm_set1_epi16(short(0xF800));
        const __m128i surrogate = _mm_set1_epi16(short(0xD800));
        for (; i + 8 <= size; i += 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            if (out)  // `out` has room for the whole block: w + 8 <= i - from + 8 <= size - from
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + w), chars);
            const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chars, quote), _mm_cmpeq_epi16(chars, backslash)),
                                              _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(chars, lastControl), zero),
                                                           _mm_cmpeq_epi16(_mm_and_si128(chars, surrogateMask), surrogate)));
            const int mask = _mm_movemask_epi8(ends);
            if (mask != 0) {
                const qsizetype run = __builtin_ctz(unsigned(mask)) / 2;
                i += run;
                w += run;
                break;
            }
            w += 8;
        }
#endif
        for (; i < size; ++i) {
            const char16_t c = data[i];
            if (c == u'"' || c == u'\\' || c < 0x20 || QChar::isSurrogate(c))
                break;
            if (out)
                out[w] = c;
            ++w;
        }
        if (i + 1 >= size || data[i] != u'\\')
            break;
        const char16_t decoded = simpleEscapeValue(data[i + 1]);
        if (decoded == 0)
            break;
        if (out)
            out[w] = decoded;
        ++w;
        i += 2;
    }
    written = w;
    return i;
}

} // namespace

JsonLineScanner::JsonLineScanner(Rules rules)
    : m_rules(std::move(rules))
{
}

void JsonLineScanner::feed(QStringView piece)
{
    qsizetype i = 0;
    const qsizetype n = piece.size();
    while (i < n) {
        if (m_state.isInString) {
            i = m_state.divert != Divert::none ? feedDivertedString(piece, i) : feedKeptString(piece, i);
            continue;
        }
        qsizetype j = i;
        while (j < n && !isStructural(piece[j].unicode()))
            ++j;
        m_line.append(piece.sliced(i, j - i));
        if (j == n)
            break;
        m_line.append(piece[j]);
        readStructure(piece[j].unicode());
        i = j + 1;
    }
}

// A structural character outside strings: the containers and whether a key comes next.
void JsonLineScanner::readStructure(char16_t c)
{
    State &state = m_state;
    switch (c) {
    case u'{':
    case u'[':
        state.containerIsObject.append(c == u'{');
        state.expectsKey = c == u'{';
        if (state.containerIsObject.size() <= 2)
            state.memberKeys[state.containerIsObject.size()].clear();
        break;
    case u'}':
    case u']':
        if (!state.containerIsObject.isEmpty())
            state.containerIsObject.removeLast();
        state.expectsKey = false;
        break;
    case u',':
        state.expectsKey = !state.containerIsObject.isEmpty() && state.containerIsObject.last();
        break;
    case u':':
        state.expectsKey = false;
        break;
    case u'"':
        startString();
        break;
    }
}

// A string begins: a key, or a value that the rules may leave out.
void JsonLineScanner::startString()
{
    State &state = m_state;
    state.isInString = true;
    state.isKey = state.expectsKey;
    state.isPlainKey = true;
    state.key.clear();
    const auto &containers = state.containerIsObject;
    if (state.isKey || containers.size() != 2 || !containers[0] || !containers[1] || !m_rules.stringValue)
        return;
    const Value value = m_rules.stringValue(state.memberKeys[1], state.memberKeys[2]);
    if (value == Value::keep)
        return;
    state.divert = value == Value::pass ? Divert::pass : Divert::drop;
    state.invalidCharacter.clear();
    state.openHighSurrogate = 0;
    state.badEscape.clear();
    state.unicodeDigits = -1;
    if (value == Value::pass)
        m_passedRun.resize(0);
}

// Copies a key or kept value from `at` up to its closing quote or the piece's end.
qsizetype JsonLineScanner::feedKeptString(QStringView piece, qsizetype at)
{
    State &state = m_state;
    const qsizetype n = piece.size();
    if (state.afterBackslash) {
        m_line.append(piece[at]);
        state.isPlainKey = false;
        state.afterBackslash = false;
        return at + 1;
    }
    const qsizetype j = endOfStringRun(piece.data(), at, n);
    m_line.append(piece.sliced(at, j - at));
    if (state.isKey && state.key.size() <= longestKeyOfInterest)
        state.key.append(piece.sliced(at, qMin(j - at, longestKeyOfInterest + 1)));
    if (j == n)
        return n;
    m_line.append(piece[j]);
    if (piece[j] == u'\\') {
        state.afterBackslash = true;
        return j + 1;
    }
    state.isInString = false;
    const qsizetype depth = state.containerIsObject.size();
    if (state.isKey && depth <= 2)
        state.memberKeys[depth] = state.isPlainKey ? state.key : QString();
    return j + 1;
}

// Reads a left-out string value: its escapes are decoded, and the first raw control character
// and the first bad escape are copied into the line's empty value, so that the JSON decoder
// judges the line as it would have judged the whole value.
qsizetype JsonLineScanner::feedDivertedString(QStringView piece, qsizetype at)
{
    State &state = m_state;
    const qsizetype n = piece.size();
    qsizetype i = at;
    while (i < n) {
        const char16_t c = piece[i].unicode();
        if (state.unicodeDigits >= 0) {
            ++i;
            const int digit = hexValue(c);
            if (digit < 0) {
                if (state.badEscape.isEmpty())
                    state.badEscape = QStringLiteral("\\u") + state.unicodeRaw + QChar(c);
                state.unicodeDigits = -1;
                continue;
            }
            state.unicodeRaw.append(QChar(c));
            state.unicodeValue = char16_t(state.unicodeValue * 16 + digit);
            if (++state.unicodeDigits == 4) {
                state.unicodeDigits = -1;
                const QChar decoded(state.unicodeValue);
                divertedText(QStringView(&decoded, 1));
            }
            continue;
        }
        if (state.afterBackslash) {
            ++i;
            state.afterBackslash = false;
            divertedEscape(c);
            continue;
        }
        if (state.openHighSurrogate) {
            const QChar pair[2] = {QChar(state.openHighSurrogate), QChar(c)};
            state.openHighSurrogate = 0;
            if (QChar::isLowSurrogate(c)) {
                ++i;
                divertedText(QStringView(pair, 2));
                continue;
            }
            invalidCharacter(pair[0].unicode());
        }
        const qsizetype j = readPlainRun(piece, i);
        if (j > i) {
            i = j;
            continue;
        }
        ++i;
        if (c == u'\\') {
            if (i < n)  // the usual case: the escaped character is in the same piece
                divertedEscape(piece[i++].unicode());
            else
                state.afterBackslash = true;
        } else if (c == u'"') {
            flush();
            m_line.append(state.invalidCharacter);
            m_line.append(state.badEscape);
            m_line.append(u'"');
            state.isInString = false;
            state.divert = Divert::none;
            return i;
        } else if (QChar::isHighSurrogate(c)) {
            if (i == n)
                state.openHighSurrogate = c;  // its other half is in the next piece
            else if (QChar::isLowSurrogate(piece[i].unicode()))
                divertedText(piece.sliced(i++ - 1, 2));
            else
                invalidCharacter(c);
        } else {
            // A raw control character or a lone low surrogate: the JSON decoder decides.
            invalidCharacter(c);
        }
    }
    return i;
}

// Reads the plain part of a left-out value from `at` (see `readPlainString`); the position where
// it stops. A passed value's text is decoded straight into the run waiting to be handed over.
qsizetype JsonLineScanner::readPlainRun(QStringView piece, qsizetype at)
{
    const auto *data = reinterpret_cast<const char16_t *>(piece.data());
    qsizetype written = 0;
    if (m_state.divert != Divert::pass)
        return readPlainString(data, at, piece.size(), nullptr, written);
    const qsizetype before = m_passedRun.size();
    m_passedRun.resize(before + piece.size() - at);
    const qsizetype end = readPlainString(data, at, piece.size(), reinterpret_cast<char16_t *>(m_passedRun.data()) + before, written);
    m_passedRun.resize(before + written);
    if (m_passedRun.size() >= 4096)
        flush();
    return end;
}

qsizetype JsonLineScanner::readAheadInValue(QStringView text, qsizetype from)
{
    const State &state = m_state;
    if (!state.isInString || state.divert == Divert::none || state.afterBackslash || state.unicodeDigits >= 0
        || state.openHighSurrogate)
        return from;
    return readPlainRun(text, from);
}

// A raw character of a left-out value that the JSON decoder may reject (a control character or
// a lone surrogate): the first one is kept for the line's copy.
void JsonLineScanner::invalidCharacter(char16_t c)
{
    if (m_state.invalidCharacter.isEmpty())
        m_state.invalidCharacter = QString(QChar(c));
    const QChar character(c);
    divertedText(QStringView(&character, 1));
}

// The character after a backslash in a left-out value.
void JsonLineScanner::divertedEscape(char16_t c)
{
    State &state = m_state;
    if (c == u'u') {
        state.unicodeDigits = 0;
        state.unicodeValue = 0;
        state.unicodeRaw.clear();
        return;
    }
    char16_t decoded = simpleEscapeValue(c);
    if (!decoded) {
        // Like the JSON decoder: another ASCII character stands for itself; anything else
        // after a backslash is left for the decoder to reject.
        if (c >= 0x80) {
            if (state.badEscape.isEmpty())
                state.badEscape = QStringLiteral("\\") + QChar(c);
            return;
        }
        decoded = c;
    }
    const QChar decodedChar(decoded);
    divertedText(QStringView(&decodedChar, 1));
}

// Decoded text of a left-out value: dropped, or gathered for its reader (in runs, so an escape
// every few characters costs no call of its own).
void JsonLineScanner::divertedText(QStringView run)
{
    if (m_state.divert != Divert::pass || run.isEmpty())
        return;
    if (run.size() >= 256) {
        flush();
        if (m_rules.passedText)
            m_rules.passedText(run);
        return;
    }
    m_passedRun.append(run);
    if (m_passedRun.size() >= 4096)
        flush();
}

void JsonLineScanner::flush()
{
    if (m_passedRun.isEmpty())
        return;
    if (m_rules.passedText)
        m_rules.passedText(m_passedRun);
    m_passedRun.resize(0);
}

void JsonLineScanner::clear()
{
    // A huge line's buffer is released; a small one is reused.
    if (m_line.capacity() > 64 * 1024)
        m_line = QString();
    else
        m_line.resize(0);
    m_state = State();
}

void JsonLineScanner::reset()
{
    m_line = QString();
    m_state = State();
    m_passedRun.resize(0);
}
