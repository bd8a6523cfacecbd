#pragma once

#include "CodexEvent.h"
#include "CodexEventDecoder.h"
#include "JsonLineScanner.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Cuts new pieces of the agent transcript into lines and decodes the JSON event lines among
// them. The transcript also holds the agent's standard error ("[codex:err] ...") and the
// runner's own lines; only lines shaped like one JSON object become events.
//
// A piece may end inside a line: that unfinished line is kept and completed by the next
// piece, so no event is lost wherever a read or a polling tick cuts the stream.
//
// A line that arrives whole in one piece and is of ordinary size (every event line but a long
// command end) is decoded where it stands, in one pass. Only a line that a piece leaves open, or
// one longer than `longestWholeLine`, is read by the streaming reader described next.
//
// A command end repeats the command's whole output (twice: "stdout" and "aggregated_output"),
// so its line can be as large as everything the command wrote. Such a line is never held
// whole: while it arrives, the string values of "stdout", "stderr" and "formatted_output"
// (which no handler reads) are dropped, and "aggregated_output" is compared with the output
// already streamed for the run's commands; it is kept only where it differs. The line is
// decoded with those values left empty and the aggregated output put back afterwards.
//
// The agent cuts command output into chunks anywhere, also inside a character. The bytes of a
// character cut at the end of a chunk are held back and put in front of the next chunk of the
// same command and stream, so the output text never shows a broken character.
class CodexStreamParser {
public:
    explicit CodexStreamParser(const QString &runId);

    // The events of every line completed by `text`, in line order. Never fails.
    QList<CodexEvent> parse(const QString &text);
    // The same, handing each event to `onEvent` as soon as its line is decoded.
    void parse(const QString &text, const std::function<void(CodexEvent &&)> &onEvent);

    // Output already streamed for a command, as the event handling keeps it.
    struct StreamedOutput {
        QString commandId;
        QStringList chunks;
    };
    // Where the streamed outputs of the open run are found; without it every aggregated output
    // is kept.
    void setStreamedOutputs(std::function<QList<StreamedOutput>()> source) { m_comparison->streamedOutputs = std::move(source); }

    // Forgets an unfinished line (its log is gone).
    void discardUnfinishedLine();
    // Passes over text of the stream that is not to be read (what came before a new request).
    // An unfinished line ends with it, and a line it leaves open is dropped when it completes,
    // so the text after it is read from its first whole line on.
    void skip(QStringView text);

    const QString &runId() const { return m_runId; }

    // Keys ("id:kind:call_id") of the command begin and end events returned so far.
    const QSet<QString> &processedEventKeys() const { return m_processedEventKeys; }

    // The text after the last line break seen, waiting for the rest of its line (with the
    // dropped output values left empty).
    const QString &pendingLine() const { return m_scanner.line(); }

    // The key that identifies a command event: its id (or "none"), ":", the kind's raw value,
    // ":", its call id (or "none").
    static QString commandEventKey(const CodexEvent &event);

    // Whole lines up to this size (in UTF-16 units) are decoded where they stand.
    static constexpr qsizetype longestWholeLine = CodexEventDecoder::longestFastLine;

private:
    enum class LineSource { whole, streamed };

    // The aggregated output of the line being read.
    struct Candidate {
        QString commandId;
        QStringList chunks;
        qsizetype chunk = 0;
        qsizetype offset = 0;
        bool isAlive = true;
    };
    struct AggregatedOutput {
        bool isPresent = false;
        QList<Candidate> candidates;
        qsizetype length = 0;
        bool isKept = false;         // differs from every streamed output: `text` holds it
        QString text;
    };
    // The comparison of a command end's aggregated output with the output streamed for the run's
    // commands. It lives apart from the parser, so the scanner's rules can point at it while the
    // parser itself is moved.
    struct AggregatedComparison {
        std::function<QList<StreamedOutput>()> streamedOutputs;
        AggregatedOutput output;

        void start();
        void compare(QStringView run);
        void resolve(CodexEvent &event);
        static QString prefixOf(const Candidate &candidate, qsizetype length);
    };

    static JsonLineScanner::Rules scannerRules(AggregatedComparison *comparison);
    void finishLine(qsizetype lineNumber, const std::function<void(CodexEvent &&)> &onEvent, qsizetype &count);

    // Decodes one complete line; hands its event to `onEvent` unless it is dropped.
    bool handleLine(QStringView line, qsizetype lineNumber, const std::function<void(CodexEvent &&)> &onEvent,
                    LineSource source);
    bool isRepeatedCommandBoundary(const CodexEvent &event);
    void joinCharactersCutBetweenChunks(CodexEvent &event);

    QString m_runId;
    CodexEventDecoder m_decoder;
    QSet<QString> m_processedEventKeys;
    bool m_isSkippingLine = false;   // the current line began in skipped text
    std::unique_ptr<AggregatedComparison> m_comparison;
    JsonLineScanner m_scanner;       // the line that a piece left open
    // Per command and stream ("call id" + "\n" + "stream"): the start of a character whose
    // remaining bytes are in the next chunk.
    QHash<QString, QByteArray> m_cutCharacters;
};
