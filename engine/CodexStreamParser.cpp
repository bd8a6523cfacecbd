#include "CodexStreamParser.h"

#include "Diagnostics.h"

namespace {

// Lines end only at these. A JSON string may hold U+0085, U+2028 and U+2029 raw (the agent
// writes them unescaped), so those never end a line.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

// How many bytes at the end of `bytes` are the start of a UTF-8 sequence that is not complete
// yet (0 to 3).
qsizetype incompleteSequenceLength(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= qMin<qsizetype>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;  // continuation byte: look further back for the lead byte
        const qsizetype needed = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

QStringView withoutTransportTag(QStringView line)
{
    static const QString outputTag = QStringLiteral("[codex:out] ");
    static const QString runnerTag = QStringLiteral("[codex] ");
    if (line.startsWith(outputTag))
        return line.sliced(outputTag.size());
    if (line.startsWith(runnerTag))
        return line.sliced(runnerTag.size());
    return line;
}

} // namespace

CodexStreamParser::CodexStreamParser(const QString &runId)
    : m_runId(runId)
{
    Diagnostics::print(QStringLiteral("🎯 CodexStreamParser: Created for run ") + runId);
}

QString CodexStreamParser::commandEventKey(const CodexEvent &event)
{
    const QString none = QStringLiteral("none");
    return event.id.value_or(none) + QLatin1Char(':') + CodexEventTypes::rawValue(event.type)
        + QLatin1Char(':') + event.commandId.value_or(none);
}

QList<CodexEvent> CodexStreamParser::parse(const QString &text)
{
    // Only the new text is scanned for breaks, so a long unfinished line costs nothing extra.
    const qsizetype scanFrom = m_pendingLine.size();
    m_pendingLine.append(text);
    qsizetype lastBreak = -1;
    for (qsizetype i = m_pendingLine.size() - 1; i >= scanFrom; --i) {
        if (isLineBreak(m_pendingLine.at(i))) {
            lastBreak = i;
            break;
        }
    }

    QList<CodexEvent> events;
    if (lastBreak < 0) {
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Processing 0 lines"));
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Returning 0 events"));
        return events;
    }

    const QString complete = m_pendingLine.first(lastBreak + 1);
    m_pendingLine.remove(0, lastBreak + 1);

    const QStringView view(complete);
    qsizetype lineCount = 0;
    for (const QChar c : view) {
        if (isLineBreak(c))
            ++lineCount;
    }
    Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Processing %1 lines").arg(lineCount));

    qsizetype lineStart = 0;
    qsizetype lineNumber = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (!isLineBreak(view[i]))
            continue;
        handleLine(view.sliced(lineStart, i - lineStart), lineNumber++, events);
        lineStart = i + 1;
    }

    Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Returning %1 events").arg(events.size()));
    return events;
}

void CodexStreamParser::handleLine(QStringView line, qsizetype lineNumber, QList<CodexEvent> &events)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    const bool isPrinting = Diagnostics::isEnabled();
    if (isPrinting)
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Line %1: '").arg(lineNumber)
                       + Diagnostics::prefix(trimmed, 100) + QStringLiteral("...'"));

    const QStringView rest = withoutTransportTag(trimmed);
    if (!rest.startsWith(u'{') || !rest.endsWith(u'}')) {
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Skipping non-JSON line: ")
                           + Diagnostics::prefix(rest, 50) + QStringLiteral("..."));
        return;
    }

    if (isPrinting)
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Attempting to parse: ")
                       + Diagnostics::prefix(rest, 100) + QStringLiteral("..."));
    CodexEvent event = CodexEvent::fromRawLine(rest.toString());
    if (event.type == CodexEventType::unknown) {
        Diagnostics::print(QStringLiteral("⚠️ CodexStreamParser: Invalid event: ")
                           + Diagnostics::prefix(rest, 100) + QStringLiteral("..."));
        return;
    }
    if (isRepeatedCommandBoundary(event))
        return;
    joinCharactersCutBetweenChunks(event);

    if (isPrinting)
        Diagnostics::print(QStringLiteral("✅ CodexStreamParser: Parsed ") + CodexEventTypes::rawValue(event.type)
                       + QStringLiteral(" event (ID: ") + event.id.value_or(QStringLiteral("none"))
                       + QStringLiteral(")"));
    events.append(std::move(event));
}

// Begin and end events are dropped when their key repeats. Output deltas never are: the agent
// stamps every event of a request with the request's id, so all chunks of one command share
// one key.
bool CodexStreamParser::isRepeatedCommandBoundary(const CodexEvent &event)
{
    if (event.type != CodexEventType::execCommandBegin && event.type != CodexEventType::execCommandEnd)
        return false;
    const QString key = commandEventKey(event);
    if (m_processedEventKeys.contains(key)) {
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Skipping duplicate command event key: ") + key);
        return true;
    }
    m_processedEventKeys.insert(key);
    return false;
}

// Output whose bytes are UTF-8 once a character cut at a chunk's end is completed by the next
// chunk is shown as that text. Output that is not UTF-8 even so (binary) keeps the chunk's
// own text, as a single chunk would.
void CodexStreamParser::joinCharactersCutBetweenChunks(CodexEvent &event)
{
    if (event.type == CodexEventType::execCommandEnd) {
        const QString prefix = event.commandId.value_or(QString()) + QLatin1Char('\n');
        m_cutCharacters.removeIf([&prefix](const auto &entry) { return entry.key().startsWith(prefix); });
        return;
    }
    if (event.type != CodexEventType::execCommandOutputDelta || !event.commandOutputBytes)
        return;

    const QString key = event.commandId.value_or(QString()) + QLatin1Char('\n') + event.commandStream.value_or(QString());
    const auto held = m_cutCharacters.constFind(key);
    if (held == m_cutCharacters.cend() && !event.commandOutputBytes->isEmpty()
        && incompleteSequenceLength(*event.commandOutputBytes) == 0) {
        return;  // the usual case: a chunk that ends on a character boundary decodes alone
    }

    QByteArray bytes = held == m_cutCharacters.cend() ? *event.commandOutputBytes : *held + *event.commandOutputBytes;
    m_cutCharacters.remove(key);
    const qsizetype cut = incompleteSequenceLength(bytes);
    const QByteArray tail = bytes.last(cut);
    bytes.chop(cut);
    if (const std::optional<QString> text = CodexEvent::decodeOutputBytes(bytes)) {
        event.commandOutput = *text;
        if (!tail.isEmpty())
            m_cutCharacters.insert(key, tail);
    }
}
