#include "CodexStreamParser.h"

#include "Diagnostics.h"
#include "TranscriptLines.h"

namespace {

using TranscriptLines::isLineBreak;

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
    , m_comparison(std::make_unique<AggregatedComparison>())
    , m_scanner(scannerRules(m_comparison.get()))
{
    Diagnostics::print(QStringLiteral("🎯 CodexStreamParser: Created for run ") + runId);
}

// What a command end's long values become while its line arrives: "aggregated_output" is compared
// with the streamed output, "stdout", "stderr" and "formatted_output" (read by no handler) are
// dropped.
JsonLineScanner::Rules CodexStreamParser::scannerRules(AggregatedComparison *comparison)
{
    using Value = JsonLineScanner::Value;
    return {
        .stringValue = [comparison](QStringView parentKey, QStringView key) {
            if (parentKey != QLatin1StringView("msg"))
                return Value::keep;
            if (key == QLatin1StringView("aggregated_output")) {
                comparison->start();
                return Value::pass;
            }
            if (key == QLatin1StringView("stdout") || key == QLatin1StringView("stderr")
                || key == QLatin1StringView("formatted_output"))
                return Value::drop;
            return Value::keep;
        },
        .passedText = [comparison](QStringView run) { comparison->compare(run); },
    };
}

QString CodexStreamParser::commandEventKey(const CodexEvent &event)
{
    const QString none = QStringLiteral("none");
    return event.id.value_or(none) + QLatin1Char(':') + CodexEventTypes::rawValue(event.type)
        + QLatin1Char(':') + event.commandId.value_or(none);
}

QList<CodexEvent> CodexStreamParser::parse(const QString &text)
{
    QList<CodexEvent> events;
    parse(text, [&events](CodexEvent &&event) { events.append(std::move(event)); });
    return events;
}

void CodexStreamParser::parse(const QString &text, const std::function<void(CodexEvent &&)> &onEvent)
{
    const QStringView view(text);
    if (Diagnostics::isEnabled()) {
        qsizetype lineCount = 0;
        for (qsizetype at = TranscriptLines::indexOfLineBreak(view); at >= 0; at = TranscriptLines::indexOfLineBreak(view, at + 1))
            ++lineCount;
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Processing %1 lines").arg(lineCount));
    }

    qsizetype eventCount = 0;
    qsizetype lineNumber = 0;
    qsizetype lineStart = 0;
    for (;;) {
        // Text before `unreadFrom` is read already (see `readAheadInValue`).
        const qsizetype unreadFrom = m_isSkippingLine ? lineStart : m_scanner.readAheadInValue(view, lineStart);
        const qsizetype lineEnd = TranscriptLines::indexOfLineBreak(view, unreadFrom);
        if (lineEnd < 0) {
            if (!m_isSkippingLine)
                m_scanner.feed(view.sliced(unreadFrom));
            break;
        }
        const QStringView unread = view.sliced(unreadFrom, lineEnd - unreadFrom);
        lineStart = lineEnd + 1;
        if (m_isSkippingLine) {
            m_isSkippingLine = false;
        } else if (m_scanner.line().isEmpty() && unread.size() <= longestWholeLine) {
            // The common case: a whole line of ordinary size, read once where it stands.
            if (handleLine(unread, lineNumber++, onEvent, LineSource::whole))
                ++eventCount;
        } else {
            m_scanner.feed(unread);
            finishLine(lineNumber++, onEvent, eventCount);
        }
    }

    if (Diagnostics::isEnabled())
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Returning %1 events").arg(eventCount));
}

void CodexStreamParser::discardUnfinishedLine()
{
    m_scanner.reset();
    m_isSkippingLine = false;
    m_comparison->output = AggregatedOutput();
}

void CodexStreamParser::skip(QStringView text)
{
    if (text.isEmpty())
        return;
    discardUnfinishedLine();
    m_isSkippingLine = !isLineBreak(text.back());
}

void CodexStreamParser::AggregatedComparison::start()
{
    output = AggregatedOutput();
    output.isPresent = true;
    if (streamedOutputs) {
        for (StreamedOutput &streamed : streamedOutputs())
            output.candidates.append(Candidate{std::move(streamed.commandId), std::move(streamed.chunks)});
    }
}

// The aggregated output, matched against the streamed outputs and kept from the point where it
// differs from all of them.
void CodexStreamParser::AggregatedComparison::compare(QStringView run)
{
    if (output.isKept) {
        output.text.append(run);
        output.length += run.size();
        return;
    }
    const Candidate *lastAlive = nullptr;
    bool anyAlive = false;
    for (Candidate &candidate : output.candidates) {
        if (!candidate.isAlive)
            continue;
        lastAlive = &candidate;
        qsizetype position = 0;
        while (position < run.size()) {
            while (candidate.chunk < candidate.chunks.size()
                   && candidate.offset == candidate.chunks.at(candidate.chunk).size()) {
                ++candidate.chunk;
                candidate.offset = 0;
            }
            if (candidate.chunk == candidate.chunks.size()) {
                candidate.isAlive = false;
                break;
            }
            const QString &chunk = candidate.chunks.at(candidate.chunk);
            const qsizetype take = qMin(run.size() - position, chunk.size() - candidate.offset);
            if (run.sliced(position, take) != QStringView(chunk).sliced(candidate.offset, take)) {
                candidate.isAlive = false;
                break;
            }
            position += take;
            candidate.offset += take;
        }
        anyAlive = anyAlive || candidate.isAlive;
    }
    if (!anyAlive) {
        // Every candidate read the same `length` characters up to here.
        output.text = lastAlive ? prefixOf(*lastAlive, output.length) : QString();
        output.text.append(run);
        output.isKept = true;
        output.candidates.clear();
    }
    output.length += run.size();
}

QString CodexStreamParser::AggregatedComparison::prefixOf(const Candidate &candidate, qsizetype length)
{
    QString text;
    text.reserve(length);
    for (const QString &chunk : candidate.chunks) {
        if (text.size() >= length)
            break;
        text.append(QStringView(chunk).first(qMin(chunk.size(), length - text.size())));
    }
    return text;
}

void CodexStreamParser::finishLine(qsizetype lineNumber, const std::function<void(CodexEvent &&)> &onEvent,
                                   qsizetype &count)
{
    m_scanner.flush();
    if (handleLine(m_scanner.line(), lineNumber, onEvent, LineSource::streamed))
        ++count;
    m_scanner.clear();
    m_comparison->output = AggregatedOutput();
}

// The aggregated output read while the line arrived goes back into the event: left out when it
// equals what was streamed for that command, else as text.
void CodexStreamParser::AggregatedComparison::resolve(CodexEvent &event)
{
    if (event.type != CodexEventType::execCommandEnd || !output.isPresent || !event.commandOutput)
        return;
    if (output.isKept) {
        event.commandOutput = std::move(output.text);
        return;
    }
    const auto isWhole = [this](const Candidate &candidate) {
        if (!candidate.isAlive)
            return false;
        qsizetype total = 0;
        for (const QString &chunk : candidate.chunks)
            total += chunk.size();
        return total == output.length;
    };
    const QString commandId = event.commandId.value_or(QString());
    for (const Candidate &candidate : output.candidates) {
        if (candidate.commandId == commandId) {
            if (isWhole(candidate) && output.length > 0) {
                event.commandOutput.reset();
                event.commandOutputIsStreamedOutput = true;
                return;
            }
            break;
        }
    }
    for (const Candidate &candidate : output.candidates) {
        if (candidate.isAlive) {
            event.commandOutput = prefixOf(candidate, output.length);
            return;
        }
    }
    event.commandOutput = QString();
}

bool CodexStreamParser::handleLine(QStringView line, qsizetype lineNumber, const std::function<void(CodexEvent &&)> &onEvent,
                                   LineSource source)
{
    const QStringView trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return false;
    const bool isPrinting = Diagnostics::isEnabled();
    if (isPrinting)
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Line %1: '").arg(lineNumber)
                       + Diagnostics::prefix(trimmed, 100) + QStringLiteral("...'"));

    const QStringView rest = withoutTransportTag(trimmed);
    if (!rest.startsWith(u'{') || !rest.endsWith(u'}')) {
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Skipping non-JSON line: ")
                           + Diagnostics::prefix(rest, 50) + QStringLiteral("..."));
        return false;
    }

    if (isPrinting)
        Diagnostics::print(QStringLiteral("🔍 CodexStreamParser: Attempting to parse: ")
                       + Diagnostics::prefix(rest, 100) + QStringLiteral("..."));
    CodexEvent event = m_decoder.decode(rest);
    if (event.type == CodexEventType::unknown) {
        Diagnostics::print(QStringLiteral("⚠️ CodexStreamParser: Invalid event: ")
                           + Diagnostics::prefix(rest, 100) + QStringLiteral("..."));
        return false;
    }
    if (isRepeatedCommandBoundary(event))
        return false;
    if (source == LineSource::whole && event.type == CodexEventType::execCommandEnd && event.commandOutput) {
        // A whole command end was decoded with its aggregated output: compare that text as the
        // streaming reader compares it while a long line arrives.
        m_comparison->start();
        m_comparison->compare(*event.commandOutput);
        m_comparison->resolve(event);
        m_comparison->output = AggregatedOutput();
    } else {
        m_comparison->resolve(event);
    }
    joinCharactersCutBetweenChunks(event);

    if (isPrinting)
        Diagnostics::print(QStringLiteral("✅ CodexStreamParser: Parsed ") + CodexEventTypes::rawValue(event.type)
                       + QStringLiteral(" event (ID: ") + event.id.value_or(QStringLiteral("none"))
                       + QStringLiteral(")"));
    onEvent(std::move(event));
    return true;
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
