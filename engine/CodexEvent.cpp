/*
 * Turns one line of JSON into a CodexEvent. fromRawLine stores the time and the raw text before it
 * parses, so an unreadable line still yields an event that can be shown. The kind comes from the
 * type inside "msg" where there is one, and otherwise from which top-level keys are present. For a
 * "msg" event, readKindKeys then fetches the fields through JsonObjectMembers. The rules for
 * kinds, base64 and whole numbers sit in CodexEventFields and work on plain text and numbers,
 * apart from any JSON class.
 */
#include "CodexEvent.h"

#include "CodexEventFields.h"
#include "Diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

namespace {

// A missing key and a value of another type give the same empty result; the number 5 is not turned
// into "5".
std::optional<QString> stringValue(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// All or nothing: ["ls", 1] gives no list at all, while [] gives an empty one.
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
    // Borrowed, so the object must outlive this reader.
    const QJsonObject &object;

    std::optional<QString> string(QLatin1StringView key) const { return stringValue(object, key); }
    std::optional<QList<QString>> stringList(QLatin1StringView key) const { return stringListValue(object, key); }
    std::optional<qint64> integer(QLatin1StringView key) const { return integerValue(object, key); }
    void readChunk(CodexEvent &event, QLatin1StringView key) const
    {
        const std::optional<QString> chunk = stringValue(object, key);
        if (!chunk)
            return;
        // An empty string would pass the base64 test, as its length 0 is a multiple of 4, so it is
        // ruled out here and treated as plain text.
        const bool isBase64 = !chunk->isEmpty() && CodexEventFields::isStrictBase64(QStringView(*chunk));
        const QByteArray latin1 = isBase64 ? chunk->toLatin1() : QByteArray();
        // Latin-1 loses nothing, as text that passed the test is pure ASCII. The lambda refers to
        // the local chunk and is valid only during this call.
        CodexEventFields::setChunk(event, isBase64, latin1, [&] { return *chunk; });
    }
};

} // namespace

// "aGk=" becomes "hi". Plain words can look like base64 too: "done" decodes to the bytes 76 89 DE,
// which are not UTF-8, so the word is returned unchanged.
QString CodexEvent::decodeOutputChunk(const QString &chunk)
{
    if (chunk.isEmpty() || !CodexEventFields::isStrictBase64(QStringView(chunk)))
        return chunk;
    return decodeOutputBytes(QByteArray::fromBase64(chunk.toLatin1())).value_or(chunk);
}

std::optional<QString> CodexEvent::decodeOutputBytes(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end an error instead of a wait for more bytes.
    // The other flag keeps a leading byte order mark in the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

CodexEvent CodexEvent::fromRawLine(const QString &line)
{
    CodexEvent event;
    event.timestamp = QDateTime::currentDateTime();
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
    // A "msg" that is no object, or has no string type, is not an error: the line is then judged
    // by its top-level keys.
    if (msgValue.isObject() && msgType.isString()) {
        event.type = CodexEventFields::kindOfMsgType(msgType.toString());
        JsonObjectMembers members{msg};
        CodexEventFields::readKindKeys(event, members);
        return event;
    }

    const QJsonValue type = object.value(QLatin1StringView("type"));
    // Only the presence of the first three keys counts, so even a null "provider" is enough. A
    // type that is not a string is passed on as missing.
    event.type = CodexEventFields::kindFromTopLevelKeys(
        object.contains(QLatin1StringView("provider")), object.contains(QLatin1StringView("approval")),
        object.contains(QLatin1StringView("prompt")), type.isString() ? std::optional<QString>(type.toString()) : std::nullopt);
    return event;
}

namespace CodexEventFields {

// Two names on the wire differ from the kinds they stand for and are mapped by hand. Other names
// must equal a kind's raw value, or the result is unknown.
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
    // The order settles mixed lines: "provider" together with "prompt" is a configuration, while
    // "prompt" with a valid type is still unknown.
    if (hasProvider || hasApproval)
        return CodexEventType::providerConfig;
    if (hasPrompt || !type)
        return CodexEventType::unknown;
    return CodexEventTypes::fromRawValue(*type).value_or(CodexEventType::unknown);
}

namespace {

template <typename Char>
bool isStrictBase64Text(const Char *text, qsizetype size)
{
    // Padded base64 comes in groups of four characters.
    if (size % 4 != 0)
        return false;
    qsizetype padding = 0;
    // At most two closing "=" are set aside. In "aGk=" the first three characters are checked; an
    // "=" further forward, as in "====", fails the alphabet test.
    if (size > 0 && text[size - 1] == '=')
        padding = size > 1 && text[size - 2] == '=' ? 2 : 1;
    // No early exit: the loop is a plain pass the compiler can vectorise.
    bool isAlphabet = true;
    for (qsizetype i = 0; i < size - padding; ++i) {
        const auto c = text[i];
        // The single | evaluates every comparison, which keeps the loop body free of branches.
        isAlphabet &= (c >= 'A' && c <= 'Z') | (c >= 'a' && c <= 'z') | (c >= '0' && c <= '9') | (c == '+') | (c == '/');
    }
    return isAlphabet;
}

} // namespace

// The two overloads apply the same rule to UTF-16 text and to raw bytes.
bool isStrictBase64(QStringView text)
{
    return isStrictBase64Text(text.utf16(), text.size());
}

bool isStrictBase64(QByteArrayView text)
{
    return isStrictBase64Text(text.data(), text.size());
}

std::optional<qint64> integralNumber(double number)
{
    // Tested before the cast, because converting NaN or a value outside the qint64 range is
    // undefined. The first comparison is true only for NaN, and the bounds lie just inside the
    // limit of about 9.22e18.
    if (number != number || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    const auto whole = static_cast<qint64>(number);
    // The cast drops the fraction, so the way back shows whether there was one: 1.5 becomes 1 and
    // is refused, 2.0 becomes 2 and is kept.
    if (static_cast<double>(whole) != number)
        return std::nullopt;
    return whole;
}

} // namespace CodexEventFields
