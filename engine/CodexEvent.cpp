#include "CodexEvent.h"

#include "Diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>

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
    const double number = value.toDouble();
    if (number != number || number < -9.2e18 || number > 9.2e18)
        return std::nullopt;
    const auto whole = static_cast<qint64>(number);
    if (static_cast<double>(whole) != number)
        return std::nullopt;
    return whole;
}

bool isBase64AlphabetCharacter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
        || c == u'+' || c == u'/';
}

// Standard-alphabet Base64 with its padding and nothing else: no line breaks, no spaces,
// no URL alphabet, no missing or misplaced "=".
bool isStrictBase64(QStringView text)
{
    if (text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    if (text.endsWith(u'='))
        padding = text.endsWith(u"==") ? 2 : 1;
    const qsizetype dataLength = text.size() - padding;
    for (qsizetype i = 0; i < dataLength; ++i) {
        if (!isBase64AlphabetCharacter(text[i].unicode()))
            return false;
    }
    return true;
}

void readKindKeys(CodexEvent &event, const QJsonObject &msg)
{
    using T = CodexEventType;
    switch (event.type) {
    case T::delta:
        event.deltaContent = stringValue(msg, QLatin1StringView("content"));
        break;
    case T::toolCall:
        event.toolCallId = stringValue(msg, QLatin1StringView("call_id"));
        event.toolCommand = stringValue(msg, QLatin1StringView("command"));
        break;
    case T::toolLog:
        event.toolCallId = stringValue(msg, QLatin1StringView("call_id"));
        event.toolOutput = stringValue(msg, QLatin1StringView("output"));
        break;
    case T::streamError:
    case T::error:
        event.errorMessage = stringValue(msg, QLatin1StringView("message"));
        break;
    case T::agentMessage:
        event.agentMessage = stringValue(msg, QLatin1StringView("message"));
        break;
    case T::taskFinished:
        event.isComplete = true;
        break;
    case T::execCommandBegin:
        event.commandId = stringValue(msg, QLatin1StringView("call_id"));
        event.commandArray = stringListValue(msg, QLatin1StringView("command"));
        break;
    case T::execCommandOutputDelta:
        event.commandId = stringValue(msg, QLatin1StringView("call_id"));
        event.commandStream = stringValue(msg, QLatin1StringView("stream"));
        if (const auto chunk = stringValue(msg, QLatin1StringView("chunk"))) {
            if (!chunk->isEmpty() && isStrictBase64(*chunk)) {
                event.commandOutputBytes = QByteArray::fromBase64(chunk->toLatin1());
                event.commandOutput = CodexEvent::decodeOutputBytes(*event.commandOutputBytes).value_or(*chunk);
            } else {
                event.commandOutput = *chunk;
            }
        }
        break;
    case T::execCommandEnd:
        event.commandId = stringValue(msg, QLatin1StringView("call_id"));
        event.commandOutput = stringValue(msg, QLatin1StringView("aggregated_output"));
        event.commandExitCode = integerValue(msg, QLatin1StringView("exit_code"));
        break;
    case T::taskStarted:
    case T::providerConfig:
    case T::retry:
    case T::tokenCount:
    case T::unknown:
        break;
    }
}

// The agent's own names for two kinds.
QString mappedKindText(const QString &type)
{
    if (type == QLatin1StringView("task_complete"))
        return QStringLiteral("task_finished");
    if (type == QLatin1StringView("session_configured"))
        return QStringLiteral("provider_config");
    return type;
}

CodexEventType kindOf(const QString &raw)
{
    return CodexEventTypes::fromRawValue(raw).value_or(CodexEventType::unknown);
}

// A line without a usable "msg": only its top-level keys tell the kind.
CodexEventType kindFromTopLevelKeys(const QJsonObject &object)
{
    if (object.contains(QLatin1StringView("provider")) || object.contains(QLatin1StringView("approval")))
        return CodexEventType::providerConfig;
    if (object.contains(QLatin1StringView("prompt")))
        return CodexEventType::unknown;
    const QJsonValue type = object.value(QLatin1StringView("type"));
    return type.isString() ? kindOf(type.toString()) : CodexEventType::unknown;
}

} // namespace

QString CodexEvent::decodeOutputChunk(const QString &chunk)
{
    if (chunk.isEmpty() || !isStrictBase64(chunk))
        return chunk;
    return decodeOutputBytes(QByteArray::fromBase64(chunk.toLatin1())).value_or(chunk);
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
    if (msgValue.isObject() && msgType.isString()) {
        event.type = kindOf(mappedKindText(msgType.toString()));
        readKindKeys(event, msg);
        return event;
    }

    event.type = kindFromTopLevelKeys(object);
    return event;
}
