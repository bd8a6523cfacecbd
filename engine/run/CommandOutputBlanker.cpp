/*
 * Keeps one state per command and stream, found by linear search and opened by its first chunk.
 * Chunks pass through the state's blankers in turn, and finishCommand flushes and drops the
 * states.
 */
#include "CommandOutputBlanker.h"

#include <algorithm>

CommandOutputBlanker::Stream &CommandOutputBlanker::streamOf(const QString &commandId, const QString &name)
{
    for (Stream &stream : m_streams) {
        if (stream.commandId == commandId && stream.name == name)
            return stream;
    }
    // Keys remembered later do not reach this stream; `held` needs one entry per blanker, as both
    // are indexed together.
    Stream stream{commandId, name, SecretBlanker::remembered(), {}};
    stream.held.resize(stream.blankers.size());
    m_streams.push_back(std::move(stream));
    return m_streams.back();
}

// With several keys, each blanker reads what the one before it let through.
QString CommandOutputBlanker::blankedChunk(const QString &commandId, const QString &stream, QStringView chunk)
{
    Stream &state = streamOf(commandId, stream);
    QString shown = chunk.toString();
    for (qsizetype k = 0; k < state.blankers.size(); ++k)
        shown = state.blankers.at(k).blankedStreamPart(state.held[k], shown);
    return shown;
}

QString CommandOutputBlanker::finishCommand(const QString &commandId)
{
    QString rest;
    for (const Stream &stream : m_streams) {
        if (stream.commandId != commandId)
            continue;
        QString shown;
        for (qsizetype k = 0; k < stream.blankers.size(); ++k)
            shown = stream.blankers.at(k).blanked(stream.held.at(k) + shown);
        rest += shown;
    }
    std::erase_if(m_streams, [&commandId](const Stream &stream) { return stream.commandId == commandId; });
    return rest;
}
