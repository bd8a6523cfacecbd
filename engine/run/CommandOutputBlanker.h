#pragma once

#include "SecretBlanker.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

// Blanks the API key out of the output the agent streams for its commands, before a terminal
// block shows it. The agent cuts a command's output into chunks anywhere, so the key can be split
// between two chunks of one stream of the command (its standard output or its standard error):
// each stream is blanked as one text, and only its last few characters wait until its next chunk
// shows whether they begin the key (SecretBlanker::blankedStreamPart). What a stream still holds
// is let out, blanked, when its command ends. The keys are those the app handed to an agent
// (SecretBlanker::remember), taken when a stream's first chunk arrives.
class CommandOutputBlanker {
public:
    // What can be shown now of the stream's held characters and `chunk`, blanked; may be empty.
    QString blankedChunk(const QString &commandId, const QString &stream, QStringView chunk);
    // What the command's streams still hold, blanked, in the order the streams began.
    QString finishCommand(const QString &commandId);
    void clear() { m_streams.clear(); }

private:
    struct Stream {
        QString commandId;
        QString name;
        QList<SecretBlanker> blankers;
        QList<QString> held;    // what each blanker holds back, in the order they are applied
    };
    Stream &streamOf(const QString &commandId, const QString &name);

    std::vector<Stream> m_streams;   // the streams of commands that have not ended
};
