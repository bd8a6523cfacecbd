#pragma once

#include "CodexEvent.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Cuts new pieces of the agent transcript into lines and decodes the JSON event lines among
// them. The transcript also holds the agent's standard error ("[codex:err] ...") and the
// runner's own lines; only lines shaped like one JSON object become events.
//
// A piece may end inside a line: that unfinished line is kept and completed by the next
// piece, so no event is lost wherever a read or a polling tick cuts the stream.
//
// The agent cuts command output into chunks anywhere, also inside a character. The bytes of a
// character cut at the end of a chunk are held back and put in front of the next chunk of the
// same command and stream, so the output text never shows a broken character.
class CodexStreamParser {
public:
    explicit CodexStreamParser(const QString &runId);

    // The events of every line completed by `text`, in line order. Never fails.
    QList<CodexEvent> parse(const QString &text);

    const QString &runId() const { return m_runId; }

    // Keys ("id:kind:call_id") of the command begin and end events returned so far.
    const QSet<QString> &processedEventKeys() const { return m_processedEventKeys; }

    // The text after the last line break seen, waiting for the rest of its line.
    const QString &pendingLine() const { return m_pendingLine; }

    // The key that identifies a command event: its id (or "none"), ":", the kind's raw value,
    // ":", its call id (or "none").
    static QString commandEventKey(const CodexEvent &event);

private:
    // Decodes one complete line; appends its event to `events` unless it is dropped.
    void handleLine(QStringView line, qsizetype lineNumber, QList<CodexEvent> &events);
    bool isRepeatedCommandBoundary(const CodexEvent &event);
    void joinCharactersCutBetweenChunks(CodexEvent &event);

    QString m_runId;
    QSet<QString> m_processedEventKeys;
    QString m_pendingLine;
    // Per command and stream ("call id" + "\n" + "stream"): the start of a character whose
    // remaining bytes are in the next chunk.
    QHash<QString, QByteArray> m_cutCharacters;
};
