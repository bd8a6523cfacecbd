#pragma once

#include <QString>
#include <QStringList>

// A command's words as one line that a POSIX shell reads back into the same words: plain words
// stay as they are, others are quoted (single quotes, or double quotes around a word that holds
// single quotes and nothing double quotes would change), so a terminal block shows
// `bash -lc 'echo first command; pwd'` and not the words run together.
class ShellQuoting {
public:
    static QString quoted(const QString &word);
    static QString joined(const QStringList &words);
};
