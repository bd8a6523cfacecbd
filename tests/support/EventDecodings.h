#pragma once

// The three readers of one agent event line, side by side, for tests and the fuzz target that
// check they agree: the whole-line decoder (`CodexEvent::fromRawLine`), the fast decoder
// (`CodexEventDecoder`) and the streaming scanner (`JsonLineScanner`) in front of the fast
// decoder, as the stream parser uses them on a line that arrives in pieces.

#include "CodexEvent.h"
#include "CodexEventDecoder.h"
#include "CodexEventType.h"
#include "JsonLineScanner.h"
#include "TranscriptLines.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace EventDecodings {

inline QString orNone(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("<none>"));
}

// Every decoded field, for comparing two decodings of one line. The scanner's copy of a line has
// its long values left empty, so its raw content can be left out of the comparison.
enum class Raw { compared, ignored };
inline QString describe(const CodexEvent &e, Raw raw = Raw::compared)
{
    const QString none = QStringLiteral("<none>");
    QStringList parts;
    parts << "id=" + orNone(e.id) << "type=" + CodexEventTypes::rawValue(e.type)
          << "raw=" + (raw == Raw::compared ? e.rawContent : QString())
          << "delta=" + orNone(e.deltaContent) << "toolCallId=" + orNone(e.toolCallId)
          << "toolCommand=" + orNone(e.toolCommand) << "toolOutput=" + orNone(e.toolOutput)
          << "agentMessage=" + orNone(e.agentMessage) << "error=" + orNone(e.errorMessage)
          << "complete=" + (e.isComplete ? QString::number(*e.isComplete) : none)
          << "commandId=" + orNone(e.commandId)
          << "command=" + (e.commandArray ? "[" + e.commandArray->join("|") + "]" : none)
          << "output=" + orNone(e.commandOutput)
          << "exit=" + (e.commandExitCode ? QString::number(*e.commandExitCode) : none)
          << "stream=" + orNone(e.commandStream)
          << "bytes=" + (e.commandOutputBytes ? QString::fromLatin1(e.commandOutputBytes->toHex()) : none);
    return parts.join("\n");
}

// The scanner reads one line: a line break ends it, so only a line without one can be scanned.
inline bool isScannable(QStringView line)
{
    return std::none_of(line.begin(), line.end(), [](QChar c) { return TranscriptLines::isLineBreak(c); });
}

// The line fed to the scanner in pieces of `pieceSize` with the long values of a command end left
// out, the copy decoded by `decoder`, and the aggregated output put back from the scanned text.
inline CodexEvent scanAndDecode(const QString &line, qsizetype pieceSize, CodexEventDecoder &decoder)
{
    using Value = JsonLineScanner::Value;
    QString passed;
    JsonLineScanner scanner({
        .stringValue = [&passed](QStringView parentKey, QStringView key) {
            if (parentKey != QLatin1StringView("msg"))
                return Value::keep;
            if (key == QLatin1StringView("aggregated_output")) {
                passed.clear();  // a repeated member: the last one counts
                return Value::pass;
            }
            if (key == QLatin1StringView("stdout") || key == QLatin1StringView("stderr")
                || key == QLatin1StringView("formatted_output"))
                return Value::drop;
            return Value::keep;
        },
        .passedText = [&passed](QStringView run) { passed.append(run); },
    });
    const QStringView view(line);
    for (qsizetype at = 0; at < view.size(); at += pieceSize)
        scanner.feed(view.sliced(at, std::min(pieceSize, view.size() - at)));
    scanner.flush();
    CodexEvent event = decoder.decode(scanner.line());
    if (event.type == CodexEventType::execCommandEnd && event.commandOutput)
        event.commandOutput = passed;
    return event;
}

} // namespace EventDecodings
