#pragma once

#include <QByteArray>

// About `bytes` of a plausible directory listing (whole lines, each ending in a line feed), for
// benchmarks that stream large command output.
inline QByteArray listing(qsizetype bytes)
{
    QByteArray text;
    text.reserve(bytes + 64);
    for (int line = 0; text.size() < bytes; ++line) {
        text += QByteArray("-rw-r--r--  1 alice staff  ") + QByteArray::number(line * 37 % 100000) + " Dec 17 20:16 file_"
                + QByteArray::number(line) + ".dat\n";
    }
    return text;
}

// The same listing escaped for a stand-in agent scenario ("\n" written as backslash-n).
inline QByteArray escapedListing(qsizetype bytes)
{
    return listing(bytes).replace("\n", "\\n");
}
