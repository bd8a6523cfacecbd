#include "CodexEvent.h"

#include "CodexEventFields.h"
#include "Diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

#include <QtEndian>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include <array>
#include <cstring>

namespace {

std::optional<QString> stringValue(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QList<QString>> stringListValue(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QString> words;
    words.reserve(array.size());
    for (const QJsonValue &word : array) {
        if (!word.isString())
            return std::nullopt;
        words.append(word.toString());
    }
    return words;
}

// A JSON number with an integral value (0, 7, 2.0); 1.5, strings and booleans are not.
std::optional<qint64> integerValue(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return CodexEventFields::integralNumber(value.toDouble());
}

// The "msg" members as a QJsonObject holds them.
struct JsonObjectMembers {
    const QJsonObject &object;

    std::optional<QString> string(QLatin1StringView key) const { return stringValue(object, key); }
    std::optional<QList<QString>> stringList(QLatin1StringView key) const { return stringListValue(object, key); }
    std::optional<qint64> integer(QLatin1StringView key) const { return integerValue(object, key); }
    void readChunk(CodexEvent &event, QLatin1StringView key) const
    {
        const std::optional<QString> chunk = stringValue(object, key);
        if (!chunk)
            return;
        std::optional<QByteArray> bytes;
        if (!chunk->isEmpty())
            bytes = CodexEventFields::decodeStrictBase64(chunk->toLatin1());
        CodexEventFields::setChunk(event, std::move(bytes), [&] { return *chunk; });
    }
};

} // namespace

QString CodexEvent::decodeOutputChunk(const QString &chunk)
{
    if (chunk.isEmpty())
        return chunk;
    const std::optional<QByteArray> bytes = CodexEventFields::decodeStrictBase64(chunk.toLatin1());
    return bytes ? decodeOutputBytes(*bytes).value_or(chunk) : chunk;
}

std::optional<QString> CodexEvent::decodeOutputBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

CodexEvent CodexEvent::fromRawLine(const QString &line)
{
    CodexEvent event;
    event.timestamp = QDateTime::currentDateTimeUtc();  // no time-zone lookup per line
    event.rawContent = line;

    // A lone surrogate has no UTF-8 form.
    if (!QStringView(line).isValidUtf16()) {
        Diagnostics::print(QStringLiteral("⚠️ CodexEvent: Invalid UTF-8 in JSON string"));
        return event;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Diagnostics::print(QStringLiteral("⚠️ CodexEvent: JSON parsing error (non-fatal): ") + parseError.errorString());
        Diagnostics::print(QStringLiteral("⚠️ CodexEvent: Raw content: ") + Diagnostics::prefix(line, 200) + QStringLiteral("..."));
        return event;
    }
    if (!document.isObject()) {
        Diagnostics::print(QStringLiteral("⚠️ CodexEvent: Failed to parse JSON object from: ") + Diagnostics::prefix(line, 100) + QStringLiteral("..."));
        return event;
    }

    const QJsonObject object = document.object();
    event.id = stringValue(object, QLatin1StringView("id"));

    const QJsonValue msgValue = object.value(QLatin1StringView("msg"));
    const QJsonObject msg = msgValue.toObject();
    const QJsonValue msgType = msg.value(QLatin1StringView("type"));
    if (msgValue.isObject() && msgType.isString()) {
        event.type = CodexEventFields::kindOfMsgType(msgType.toString());
        JsonObjectMembers members{msg};
        CodexEventFields::readKindKeys(event, members);
        return event;
    }

    const QJsonValue type = object.value(QLatin1StringView("type"));
    event.type = CodexEventFields::kindFromTopLevelKeys(
        object.contains(QLatin1StringView("provider")), object.contains(QLatin1StringView("approval")),
        object.contains(QLatin1StringView("prompt")), type.isString() ? std::optional<QString>(type.toString()) : std::nullopt);
    return event;
}

namespace CodexEventFields {

CodexEventType kindOfMsgType(QStringView type)
{
    if (type == QLatin1StringView("task_complete"))
        return CodexEventType::taskFinished;
    if (type == QLatin1StringView("session_configured"))
        return CodexEventType::providerConfig;
    return CodexEventTypes::fromRawValue(type).value_or(CodexEventType::unknown);
}

CodexEventType kindFromTopLevelKeys(bool hasProvider, bool hasApproval, bool hasPrompt, const std::optional<QString> &type)
{
    if (hasProvider || hasApproval)
        return CodexEventType::providerConfig;
    if (hasPrompt || !type)
        return CodexEventType::unknown;
    return CodexEventTypes::fromRawValue(*type).value_or(CodexEventType::unknown);
}

namespace {

// For each of the four places in a quantum: the bits a Base64 character adds to the 24-bit
// word, already shifted into place; `notInAlphabet` for any other byte.
constexpr quint32 notInAlphabet = 0x8000'0000;
using QuantumTable = std::array<quint32, 256>;

constexpr QuantumTable quantumTable(int place)
{
    QuantumTable table{};
    table.fill(notInAlphabet);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (quint32 value = 0; value < 64; ++value)
        table[quint8(alphabet[value])] = value << (18 - 6 * place);
    return table;
}

constexpr std::array<QuantumTable, 4> quantumTables{quantumTable(0), quantumTable(1), quantumTable(2), quantumTable(3)};

#if defined(__x86_64__) || defined(__i386__)
// Sixteen characters at a time with SSSE3 byte shuffles (the nibble-table method of Muła and
// Lemire): each character is checked against the alphabet through two 16-entry tables, turned
// into its six bits, and four sixes are packed into three bytes. Returns how many characters
// it decoded (whole blocks only; stops before a block with a character outside the alphabet,
// which the plain loop then reports). Writes 16 bytes per 12 decoded: `out` needs 4 to spare.
__attribute__((target("ssse3"))) qsizetype decodeBlocksSsse3(const quint8 *in, qsizetype size, quint8 *out)
{
    const __m128i nibbleMask = _mm_set1_epi8(0x0f);
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i lowTable = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highTable = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m128i shiftTable = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i packPairs = _mm_set1_epi32(0x01400140);
    const __m128i packQuads = _mm_set1_epi32(0x00011000);
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    qsizetype done = 0;
    for (; done + 16 <= size; done += 16, out += 12) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + done));
        const __m128i high = _mm_and_si128(_mm_srli_epi32(chars, 4), nibbleMask);
        const __m128i low = _mm_and_si128(chars, nibbleMask);
        const __m128i outside = _mm_and_si128(_mm_shuffle_epi8(lowTable, low), _mm_shuffle_epi8(highTable, high));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF)
            break;
        const __m128i shift = _mm_shuffle_epi8(shiftTable, _mm_add_epi8(_mm_cmpeq_epi8(chars, slash), high));
        const __m128i sixes = _mm_add_epi8(chars, shift);
        const __m128i words = _mm_madd_epi16(_mm_maddubs_epi16(sixes, packPairs), packQuads);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(words, order));
    }
    return done;
}

bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

std::optional<QByteArray> decodeStrictBase64(QByteArrayView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    const auto *in = reinterpret_cast<const quint8 *>(text.data());
    qsizetype padding = 0;
    if (size > 0 && in[size - 1] == '=')
        padding = in[size - 2] == '=' ? 2 : 1;

    const qsizetype length = size / 4 * 3 - padding;
    // Four spare bytes: blocks are stored as 16 bytes, quanta as four-byte words.
    QByteArray bytes(length + 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<quint8 *>(bytes.data());
    const qsizetype whole = padding ? size - 4 : size;  // quanta without padding
    qsizetype i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (hasSsse3()) {
        i = decodeBlocksSsse3(in, whole, out);
        out += i / 4 * 3;
    }
#endif
    const auto &[first, second, third, fourth] = quantumTables;
    quint32 invalid = 0;
    for (; i < whole; i += 4, out += 3) {
        const quint32 word = first[in[i]] | second[in[i + 1]] | third[in[i + 2]] | fourth[in[i + 3]];
        invalid |= word;
        const quint32 bigEndian = qToBigEndian(word << 8);
        memcpy(out, &bigEndian, 4);
    }
    if (padding) {
        const quint32 word = first[in[whole]] | second[in[whole + 1]] | (padding == 1 ? third[in[whole + 2]] : 0);
        invalid |= word;
        const quint32 bigEndian = qToBigEndian(word << 8);
        memcpy(out, &bigEndian, 4);
    }
    if (invalid & notInAlphabet)
        return std::nullopt;
    bytes.truncate(length);
    return bytes;
}

std::optional<qint64> integralNumber(double number)
{
    if (number != number || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    const auto whole = static_cast<qint64>(number);
    if (static_cast<double>(whole) != number)
        return std::nullopt;
    return whole;
}

} // namespace CodexEventFields
