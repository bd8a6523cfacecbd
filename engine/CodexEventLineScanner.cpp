/*
 * Decodes one event line in a single forward pass over its UTF-16 text and gives up at the first
 * thing it does not handle. decode() runs a LineReader, which fills two fixed arrays of
 * StringValue, one for the outer object and one for "msg", indexed by position in topNames and
 * msgNames. The values are views into the caller's line, so that text must stay alive until the
 * event is built; escapes are decoded when a value's text is asked for. read() must succeed before
 * id() and msg() are used, because a refused line leaves the arrays partly filled.
 */
#include "CodexEventLineScanner.h"

#include "CodexEventFields.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A string value as it stands in the line, between its quotes.
struct StringValue {
    QStringView raw;
    // Tells a member given as "" from one that is absent; `raw` is empty in both cases.
    bool isPresent = false;
    bool hasEscapes = false;

    // The decoded text (the scan has checked every escape).
    QString text() const
    {
        if (!hasEscapes)
            return raw.toString();
        QString decoded;
        // Enough room for the result, since each two-character escape shrinks to one character.
        decoded.reserve(raw.size());
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'\\')
                continue;
            decoded.append(raw.sliced(runStart, i - runStart));
            // Stepping onto the escaped character here keeps the loop from taking the second
            // backslash of a pair for a new escape. For a\nb, the run "a" is copied, then a line
            // feed, and the next run starts at b.
            const char16_t escaped = raw[++i].unicode();
            switch (escaped) {
            case u'b': decoded.append(QChar(u'\b')); break;
            case u'f': decoded.append(QChar(u'\f')); break;
            case u'n': decoded.append(QChar(u'\n')); break;
            case u'r': decoded.append(QChar(u'\r')); break;
            case u't': decoded.append(QChar(u'\t')); break;
            default: decoded.append(QChar(escaped)); break;  // '"', '\\' and '/'
            }
            runStart = i + 1;
        }
        decoded.append(raw.sliced(runStart));
        return decoded;
    }
};

bool isShortEscape(char16_t c)
{
    return c == u'"' || c == u'\\' || c == u'/' || c == u'b' || c == u'f' || c == u'n' || c == u'r' || c == u't';
}

// Characters that end a run of plain string text: the quote, the backslash, control characters
// and surrogates (which the general decoder judges).
bool endsPlainRun(char16_t c)
{
    // Masking with 0xF800 keeps the top five bits, which are the same for the whole surrogate
    // range 0xD800 to 0xDFFF.
    return c == u'"' || c == u'\\' || c < 0x20 || (c & 0xF800) == 0xD800;
}

// The first character from `at` that ends a run of plain string text; `end` when there is none.
const char16_t *endOfPlainRun(const char16_t *at, const char16_t *end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i lastControl = _mm_set1_epi16(0x1F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; end - at >= 8; at += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        // Subtracting 0x1F with saturation leaves zero for just 0x00 to 0x1F, so control
        // characters can be found with an equality test.
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(chars, quote), _mm_cmpeq_epi16(chars, backslash)),
            _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(chars, lastControl), zero),
                         _mm_cmpeq_epi16(_mm_and_si128(chars, surrogateBits), surrogate)));
        const int mask = _mm_movemask_epi8(stops);
        // The mask has two bits per character, so the lowest set bit is halved: a quote at
        // character 3 sets bits 6 and 7, and 6 / 2 gives 3.
        if (mask != 0)
            return at + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; at < end; ++at) {
        if (endsPlainRun(*at))
            return at;
    }
    return end;
}

// The order is tied to idMember and msgMember below. The other four names are not read back;
// listing them makes a repeated one refuse the line.
constexpr std::array<QLatin1StringView, 6> topNames{
    QLatin1StringView("id"), QLatin1StringView("msg"), QLatin1StringView("provider"),
    QLatin1StringView("approval"), QLatin1StringView("prompt"), QLatin1StringView("type"),
};
constexpr qsizetype idMember = 0;
constexpr qsizetype msgMember = 1;

constexpr std::array<QLatin1StringView, 10> msgNames{
    QLatin1StringView("type"), QLatin1StringView("content"), QLatin1StringView("call_id"),
    QLatin1StringView("command"), QLatin1StringView("output"), QLatin1StringView("message"),
    QLatin1StringView("stream"), QLatin1StringView("chunk"), QLatin1StringView("aggregated_output"),
    QLatin1StringView("exit_code"),
};
// Must stay the position of "type" in msgNames.
constexpr qsizetype typeMember = 0;

template <size_t Count, typename Key>
qsizetype indexOfName(const std::array<QLatin1StringView, Count> &names, Key key)
{
    for (size_t i = 0; i < Count; ++i) {
        if (key == names[i])
            return qsizetype(i);
    }
    return -1;
}

// The text as bytes, into `buffer`, for the Base64 decoder: a character outside ASCII becomes a
// byte outside ASCII (0x00 or 0x80 to 0xFF), so it spoils the Base64 as it would have as text.
QByteArrayView narrow(QStringView text, QByteArray &buffer)
{
    // The buffer grows but does not shrink, so bytes of a longer earlier text may follow; the
    // returned view covers text.size() bytes and holds until the buffer is next written.
    if (buffer.size() < text.size())
        buffer.resize(text.size());
    const auto *in = reinterpret_cast<const char16_t *>(text.data());
    auto *out = reinterpret_cast<quint8 *>(buffer.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    // Packing reads each unit as signed and clamps it to 0 to 255: 0x0141 becomes 0xFF, and 0x8000
    // and above become 0x00. The loop below takes the remaining characters.
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < text.size(); ++i)
        out[i] = in[i] < 0x80 ? quint8(in[i]) : 0x80;
    return QByteArrayView(buffer.constData(), text.size());
}

// The "msg" members as the kind readers ask for them. Every member here is a string: lines
// with other values are left to the general decoder.
struct MsgMembers {
    const std::array<StringValue, msgNames.size()> &values;

    // The key must be in msgNames: for another name indexOfName gives -1, which is not a valid
    // index.
    const StringValue &at(QLatin1StringView key) const { return values[size_t(indexOfName(msgNames, key))]; }
    std::optional<QString> string(QLatin1StringView key) const
    {
        const StringValue &value = at(key);
        return value.isPresent ? std::optional<QString>(value.text()) : std::nullopt;
    }
    // Arrays and numbers never get this far, so lists and integers count as absent, even for a
    // member present as a string such as "exit_code":"0".
    std::optional<QList<QString>> stringList(QLatin1StringView) const { return std::nullopt; }
    std::optional<qint64> integer(QLatin1StringView) const { return std::nullopt; }
    void readChunk(CodexEvent &event, QLatin1StringView key) const
    {
        const StringValue &value = at(key);
        if (!value.isPresent)
            return;
        std::optional<QByteArray> bytes;
        // An empty chunk is not decoded, so setChunk gets no bytes for it although the member is
        // present.
        if (!value.raw.isEmpty()) {
            static thread_local QByteArray narrowed;
            bytes = CodexEventFields::decodeStrictBase64(value.hasEscapes ? narrow(value.text(), narrowed) : narrow(value.raw, narrowed));
        }
        CodexEventFields::setChunk(event, std::move(bytes), [&] { return value.text(); });
    }
};

class LineReader {
public:
    explicit LineReader(QStringView line)
        : m_at(reinterpret_cast<const char16_t *>(line.data()))
        , m_end(m_at + line.size())
    {
    }

    bool read()
    {
        if (!readObject(topNames, m_top, true))
            return false;
        skipSpace();
        // Only white space may follow the outer object; a second object on the line refuses it.
        return m_at == m_end && m_isMsgObject && m_msg[typeMember].isPresent;
    }

    const StringValue &id() const { return m_top[idMember]; }
    const std::array<StringValue, msgNames.size()> &msg() const { return m_msg; }

private:
    void skipSpace()
    {
        while (m_at < m_end && (*m_at == u' ' || *m_at == u'\t' || *m_at == u'\n' || *m_at == u'\r'))
            ++m_at;
    }

    bool take(char16_t c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    // A string from its opening quote on.
    bool readString(StringValue &value)
    {
        if (!take(u'"'))
            return false;
        const char16_t *start = m_at;
        bool hasEscapes = false;
        for (;;) {
            m_at = endOfPlainRun(m_at, m_end);
            if (m_at == m_end)
                return false;
            if (*m_at == u'"')
                break;
            // A short escape is stepped over in place; anything else is the general decoder's.
            if (*m_at != u'\\' || m_end - m_at < 2 || !isShortEscape(m_at[1]))
                return false;
            hasEscapes = true;
            // Passing both characters together keeps an escaped quote from ending the string.
            m_at += 2;
        }
        value.raw = QStringView(start, m_at - start);
        value.hasEscapes = hasEscapes;
        value.isPresent = true;
        ++m_at;
        return true;
    }

    // An object whose members are strings; at the top, "msg" is an object of its own.
    template <size_t Count>
    bool readObject(const std::array<QLatin1StringView, Count> &names, std::array<StringValue, Count> &values, bool isTop)
    {
        if (!take(u'{'))
            return false;
        skipSpace();
        // An empty object is accepted here, but read() still refuses the line for want of a "msg"
        // type.
        if (m_at < m_end && *m_at == u'}') {
            ++m_at;
            return true;
        }
        for (;;) {
            StringValue key;
            if (!readString(key) || key.hasEscapes || !take(u':'))
                return false;
            const qsizetype which = indexOfName(names, key.raw);
            // A member with an unlisted name is still read, to check its form, and then dropped;
            // repeats of it are not noticed.
            StringValue unnamed;
            StringValue &value = which >= 0 ? values[size_t(which)] : unnamed;
            if (value.isPresent)
                return false;  // which of the two counts is the general decoder's business
            if (isTop && which == msgMember) {
                skipSpace();
                if (m_at == m_end || *m_at != u'{' || !readObject(msgNames, m_msg, false))
                    return false;
                // The nested call fills m_msg, not this value, so it is marked here to make a
                // second "msg" count as a repeat.
                value.isPresent = true;
                m_isMsgObject = true;
            } else if (!readString(value)) {
                return false;
            }
            // After a comma the loop demands another key, so a trailing comma refuses the line.
            if (take(u','))
                continue;
            return take(u'}');
        }
    }

    const char16_t *m_at;
    const char16_t *m_end;
    std::array<StringValue, topNames.size()> m_top;
    std::array<StringValue, msgNames.size()> m_msg;
    bool m_isMsgObject = false;
};

} // namespace

std::optional<CodexEvent> CodexEventLineScanner::decode(QStringView line)
{
    LineReader reader(line);
    if (!reader.read())
        return std::nullopt;
    CodexEvent event;
    // The time of decoding, not one taken from the line.
    event.timestamp = QDateTime::currentDateTimeUtc();
    event.rawContent = line.toString();
    if (reader.id().isPresent)
        event.id = reader.id().text();
    const StringValue &type = reader.msg()[typeMember];
    // The temporary from text() lives until the end of this statement, so the view of it is valid
    // during the call.
    event.type = CodexEventFields::kindOfMsgType(type.hasEscapes ? QStringView(type.text()) : type.raw);
    MsgMembers members{reader.msg()};
    CodexEventFields::readKindKeys(event, members);
    return event;
}
