#pragma once

#include <QByteArray>

// About `bytes` of a plausible directory listing, escaped for a stand-in agent scenario ("\n"
// written as backslash-n), for benchmarks that stream large command output.
inline QByteArray escapedListing(qsizetype bytes)
{
    QByteArray escaped;
    escaped.reserve(bytes + bytes / 20);
    qsizetype raw = 0;
    for (int line = 0; raw < bytes; ++line) {
        const QByteArray text = QByteArray("-rw-r--r--  1 alice staff  ") + QByteArray::number(line * 37 % 100000)
                                + " Dec 17 20:16 file_" + QByteArray::number(line) + ".dat";
        escaped += text + "\\n";
        raw += text.size() + 1;
    }
    return escaped;
}
