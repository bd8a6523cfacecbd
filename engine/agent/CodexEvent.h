#pragma once

#include "CodexEventType.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One event of the agent's output stream, decoded from one JSON line such as
//   {"id":"msg2","msg":{"type":"exec_command_begin","call_id":"c1","command":["ls"]}}
// Only the fields of the event's kind are set; everything else stays none.
struct CodexEvent {
    std::optional<QString> id;      // the line's top-level "id" when it is a string
    CodexEventType type = CodexEventType::unknown;
    QDateTime timestamp;            // when the line was decoded (in UTC)
    QString rawContent;             // the line as given to the decoder

    std::optional<QString> deltaContent;   // "delta": streamed answer text
    std::optional<QString> toolCallId;     // "tool_call", "tool_log"
    std::optional<QString> toolCommand;    // "tool_call"
    std::optional<QString> toolOutput;     // "tool_log"
    std::optional<QString> agentMessage;   // "agent_message"
    std::optional<QString> errorMessage;   // "stream_error", "error"
    std::optional<bool> isComplete;        // true for a finished task
    std::optional<QString> commandId;      // call id of the exec_command_* events
    std::optional<QList<QString>> commandArray;  // "exec_command_begin": the command's words
    std::optional<QString> commandOutput;  // output delta (Base64 decoded) or end's aggregated output
    std::optional<qint64> commandExitCode; // "exec_command_end"
    // Of an output delta: its "stream" ("stdout" or "stderr"), and the chunk's bytes when the
    // chunk is Base64 (the parser uses them to join characters cut between two chunks).
    std::optional<QString> commandStream;
    std::optional<QByteArray> commandOutputBytes;
    // Of a command end read by the stream parser: its aggregated output equals the output
    // already streamed for that command, so `commandOutput` does not repeat it (none).
    bool commandOutputIsStreamedOutput = false;

    // Decodes one line. Never fails: whatever cannot be read becomes kind `unknown` with no id
    // (a diagnostic says why), and a key of the wrong JSON type leaves its field none.
    static CodexEvent fromRawLine(const QString &line);

    // The text of an output chunk: Base64 (standard alphabet, padded, nothing else allowed)
    // of UTF-8 bytes is decoded; any other chunk is kept as it is.
    static QString decodeOutputChunk(const QString &chunk);
    // The bytes as UTF-8 text; none when they are not valid UTF-8.
    static std::optional<QString> decodeOutputBytes(const QByteArray &bytes);
};
