#pragma once

// Looks at processes through /proc, for tests that check that no process outlives what should
// end it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMultiHash>
#include <QString>

#include <algorithm>

namespace ProcessTree {

// Field `index` (0 = state, 1 = parent) after the command name of /proc/PID/stat; empty when
// there is no such process.
inline QByteArray statField(qint64 pid, int index)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return index < fields.size() ? fields[index] : QByteArray();
}

// Running, not a zombie waiting to be reaped.
inline bool isAlive(qint64 pid)
{
    const QByteArray state = statField(pid, 0);
    return pid > 0 && !state.isEmpty() && state != "Z" && state != "X";
}

inline bool anyAlive(const QList<qint64> &pids)
{
    return std::any_of(pids.begin(), pids.end(), isAlive);
}

// The program name of a process ("sleep").
inline QString name(qint64 pid)
{
    QFile comm(QString("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// Every live process below `root`.
inline QList<qint64> descendantsOf(qint64 root)
{
    QMultiHash<qint64, qint64> children;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid)
            children.insert(statField(pid, 1).toLongLong(), pid);
    }
    QList<qint64> found;
    QList<qint64> queue{root};
    while (!queue.isEmpty()) {
        for (qint64 child : children.values(queue.takeFirst())) {
            if (isAlive(child)) {
                found << child;
                queue << child;
            }
        }
    }
    return found;
}

} // namespace ProcessTree
