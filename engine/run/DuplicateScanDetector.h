#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

// Spots the output of a command that says a duplicate-file scan is done: its lower-cased text
// holds "no duplicates" or "duplicate group". The agent cuts output anywhere, so a phrase begun
// at the end of one chunk and completed by the next chunk of the same command and stream counts
// too; for that it keeps the last few characters of each command's streams.
class DuplicateScanDetector {
public:
    // Whether `chunk`, the next output of `commandId` on `stream`, reports the scan as done.
    bool chunkReportsScanDone(const QString &commandId, const QString &stream, QStringView chunk);
    // The command ended: its streams are not continued.
    void forgetCommand(const QString &commandId);
    void clear();

private:
    static QString streamKey(const QString &commandId, const QString &stream);

    // Per command and stream: the last characters of its output so far.
    QHash<QString, QString> m_tails;
};
