#pragma once

// The key rule the fuzz targets check: no text shown or logged holds a run of eight of the API
// key's characters. Checked here apart from the blanker, on the text as a viewer that drops
// control and format characters shows it (a line feed starts a new line).
#include <QChar>
#include <QString>
#include <QStringView>

#include <cstdio>
#include <cstdlib>

namespace KeyRuns {

inline const QString key = QStringLiteral("sk-proj-Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Paabcd");

inline bool isDropped(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return c != QLatin1Char('\n');
    default:
        return false;
    }
}

// Aborts with the text when it shows a run of eight of the key's characters.
inline void expectNoRun(QStringView text, const char *where)
{
    QString visible;
    visible.reserve(text.size());
    for (const QChar c : text) {
        if (!isDropped(c))
            visible += c;
    }
    for (qsizetype i = 0; i + 8 <= key.size(); ++i) {
        if (visible.contains(QStringView(key).sliced(i, 8))) {
            std::fprintf(stderr, "%s shows the key's run \"%s\":\n%s\n", where, qPrintable(key.mid(i, 8)),
                         qPrintable(text.toString()));
            std::abort();
        }
    }
}

} // namespace KeyRuns
