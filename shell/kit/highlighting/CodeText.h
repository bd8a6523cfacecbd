#pragma once

#include "HighlightedCode.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>

// How the code of an answer is shown: in pieces of whole lines, each line cut after
// `maxLineChars` characters with a mark that tells how much of it is not shown (the copy button
// still copies all of it), and coloured by format ranges over the shown text rather than by rich
// text, so that long lines cost no more to lay out than plain text.
namespace CodeText {

inline constexpr int maxLineChars = 1'000;

// The code cut into pieces of whole lines, each at most `maxLines` lines and about `maxChars`
// shown characters (a single line is never split). Empty code is one empty piece.
QList<QStringView> pieces(const QString &code, int maxLines, int maxChars);

// The code with every line cut to `maxLineChars`: what the highlighter is given.
QString boundedLines(QStringView code);

// What the code view shows: the bounded lines, each cut one followed by its cut mark.
QString shownText(QStringView code);

// The mark after a line of which `hiddenChars` characters are not shown.
QString cutMark(qsizetype hiddenChars);

struct FormatRange {
    int start = 0;   // in the shown text
    int length = 0;
    QColor color;
    bool bold = false;
    bool italic = false;

    friend bool operator==(const FormatRange &, const FormatRange &) = default;
};

// The colours of one piece of shown code, sorted by start.
struct Formats {
    QList<FormatRange> ranges;

    friend bool operator==(const Formats &, const Formats &) = default;
};

// Format ranges over shownText(code) from the highlighter's runs over boundedLines(code); the
// cut marks get `markColor` in italics.
Formats formats(QStringView code, const HighlightedCode &highlighted, const QColor &markColor);

} // namespace CodeText

Q_DECLARE_METATYPE(CodeText::Formats)
