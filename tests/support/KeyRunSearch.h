#pragma once

// The rule every text from the agent or a server must keep once shown, logged or exported: no
// run of eight of the API key's characters. Checked apart from the blanker, on a plainly
// visible form of the text.
#include <QRegularExpression>
#include <QString>

// The first run of eight of the key's characters that `text` shows, once control and format
// characters, escape sequences and JSON escapes are dropped; empty when none.
inline QString keyRunIn(QString text, const QString &key)
{
    static const QRegularExpression invisible(QStringLiteral(
        "\\x1b\\][^\\x07]*\\x07|\\x1b\\[[0-9;]*[A-Za-z]|\\\\u001b\\][^\\\\]*\\\\u0007|\\\\u[0-9a-fA-F]{4}|\\\\[rtbf]|"
        "[\\x00-\\x09\\x0b-\\x1f\\x{200b}\\x{2028}\\x{2029}\\x{feff}]"));
    text.remove(invisible);
    constexpr qsizetype run = 8;
    for (qsizetype i = 0; i + run <= key.size(); ++i) {
        if (text.contains(QStringView(key).sliced(i, run)))
            return key.mid(i, run);
    }
    return {};
}
