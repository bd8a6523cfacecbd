#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The kinds of event the agent reports on its standard output, in their fixed order.
// Each kind has a raw value: the event's "type" text on the wire.
enum class CodexEventType {
    taskStarted,
    delta,
    toolCall,
    toolLog,
    streamError,
    taskFinished,
    agentMessage,
    providerConfig,
    retry,
    tokenCount,
    execCommandBegin,
    execCommandOutputDelta,
    execCommandEnd,
    error,
    unknown,
};

namespace CodexEventTypes {

// The wire text of a kind, e.g. "exec_command_begin".
QString rawValue(CodexEventType type);

// The kind whose raw value is exactly `raw`; none for any other text.
std::optional<CodexEventType> fromRawValue(QStringView raw);

// Every kind, in declaration order.
const QList<CodexEventType> &allCases();

} // namespace CodexEventTypes
