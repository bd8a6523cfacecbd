#pragma once

#include <QString>

// A Markdown table of a header and one row of the given width, ending with its line break: the
// shape of the widest tables an agent has sent (hostile-Markdown test and benchmark).
inline QString wideMarkdownTable(int columns)
{
    QString header = QStringLiteral("|"), rule = QStringLiteral("|"), row = QStringLiteral("|");
    for (int column = 0; column < columns; ++column) {
        header += QStringLiteral(" h%1 |").arg(column);
        rule += QStringLiteral("---|");
        row += QStringLiteral(" c%1 |").arg(column);
    }
    return header + u'\n' + rule + u'\n' + row + u'\n';
}
