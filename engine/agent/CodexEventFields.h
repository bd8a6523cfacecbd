#pragma once

#include "CodexEvent.h"

#include <QByteArrayView>
#include <QLatin1StringView>

// The parts of decoding an event line that do not depend on which JSON parser read it: the
// kind's name mapping and the fields each kind reads from its "msg" object. Both decoders of
// an event line (`CodexEvent::fromRawLine` and `CodexEventDecoder`) use them, so the two can
// only differ in how they read JSON.
namespace CodexEventFields {

// The agent's own names for two kinds; any other name stays.
CodexEventType kindOfMsgType(QStringView type);
// The kind of a line without a usable "msg", from its top-level keys.
CodexEventType kindFromTopLevelKeys(bool hasProvider, bool hasApproval, bool hasPrompt,
                                    const std::optional<QString> &type);

// The bytes of strict Base64 (standard alphabet with its padding and nothing else); none for
// any other text. One table-driven pass that checks and decodes together: output chunks are
// most of what the agent writes, and this runs several times faster than a lenient decoder
// followed by a check.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text);

// Sets an output delta's text from its "chunk": the `bytes` it decodes to as Base64, when they
// are UTF-8, are its text (and the bytes are kept); any other chunk is kept as it is, made by
// `chunkText()`.
template <typename ChunkText>
void setChunk(CodexEvent &event, std::optional<QByteArray> bytes, ChunkText chunkText)
{
    if (!bytes) {
        event.commandOutput = chunkText();
        return;
    }
    event.commandOutputBytes = std::move(bytes);
    if (std::optional<QString> text = CodexEvent::decodeOutputBytes(*event.commandOutputBytes))
        event.commandOutput = std::move(*text);
    else
        event.commandOutput = chunkText();
}

// A JSON number as an integral exit code (0, 7, 2.0); none for 1.5 or out of range.
std::optional<qint64> integralNumber(double number);

// Reads the kind's keys from the "msg" members. `Members` gives, for a key,
//   string(key)      the value when it is a string
//   stringList(key)  the value when it is a list of strings only
//   integer(key)     the value when it is an integral number
//   readChunk(event, key)  sets the output delta's fields from a string value
template <typename Members>
void readKindKeys(CodexEvent &event, Members &msg)
{
    using T = CodexEventType;
    const auto key = [](const char *name) { return QLatin1StringView(name); };
    switch (event.type) {
    case T::delta:
        event.deltaContent = msg.string(key("content"));
        break;
    case T::toolCall:
        event.toolCallId = msg.string(key("call_id"));
        event.toolCommand = msg.string(key("command"));
        break;
    case T::toolLog:
        event.toolCallId = msg.string(key("call_id"));
        event.toolOutput = msg.string(key("output"));
        break;
    case T::streamError:
    case T::error:
        event.errorMessage = msg.string(key("message"));
        break;
    case T::agentMessage:
        event.agentMessage = msg.string(key("message"));
        break;
    case T::taskFinished:
        event.isComplete = true;
        break;
    case T::execCommandBegin:
        event.commandId = msg.string(key("call_id"));
        event.commandArray = msg.stringList(key("command"));
        break;
    case T::execCommandOutputDelta:
        event.commandId = msg.string(key("call_id"));
        event.commandStream = msg.string(key("stream"));
        msg.readChunk(event, key("chunk"));
        break;
    case T::execCommandEnd:
        event.commandId = msg.string(key("call_id"));
        event.commandOutput = msg.string(key("aggregated_output"));
        event.commandExitCode = msg.integer(key("exit_code"));
        break;
    case T::taskStarted:
    case T::providerConfig:
    case T::retry:
    case T::tokenCount:
    case T::unknown:
        break;
    }
}

} // namespace CodexEventFields
