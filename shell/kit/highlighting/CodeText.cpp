/*
 * Splits code into lines and derives from them both the text that is displayed and the positions
 * of its colours. The bounded text, the shown text and the format ranges all use the same line
 * splitting and the same cut length, so an offset in one text can be converted to an offset in the
 * other. The runs passed to formats() must therefore cover boundedLines() of the same code. Lines
 * and pieces are views into the caller's string, which has to outlive them.
 */
#include "CodeText.h"

#include <QLocale>

#include <algorithm>

namespace {

// The lines of the code, without their line breaks.
QList<QStringView> linesOf(QStringView code)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = code.indexOf(u'\n', start);
        // Empty code gives one empty line, and "a\n" gives "a" and an empty second line, so
        // joining the lines with line breaks restores the code.
        if (end < 0) {
            lines.append(code.mid(start));
            return lines;
        }
        lines.append(code.mid(start, end - start));
        start = end + 1;
    }
}

qsizetype boundedLength(QStringView line)
{
    return qMin<qsizetype>(line.size(), CodeText::maxLineChars);
}

} // namespace

QList<QStringView> CodeText::pieces(const QString &code, int maxLines, int maxChars)
{
    QList<QStringView> result;
    const QStringView all(code);
    qsizetype pieceStart = 0;
    int lines = 0;
    qsizetype chars = 0;
    qsizetype lineStart = 0;
    while (true) {
        qsizetype lineEnd = all.indexOf(u'\n', lineStart);
        const bool last = lineEnd < 0;
        if (last)
            lineEnd = all.size();
        // Only the shown part of a line counts, plus one for its line break: a line of 1,500
        // characters counts as 1,001.
        const qsizetype shown = qMin<qsizetype>(lineEnd - lineStart, maxLineChars) + 1;
        // The test for lines > 0 lets a line that is over the limit by itself still form a piece;
        // without it an empty piece would be cut before it.
        if (lines > 0 && (lines + 1 > maxLines || chars + shown > maxChars)) {
            // The line break between two pieces belongs to neither. With "a\nb\nc" and two lines
            // at most, the cut comes at lineStart 4, giving "a\nb" and then "c".
            result.append(all.mid(pieceStart, lineStart - 1 - pieceStart));
            pieceStart = lineStart;
            lines = 0;
            chars = 0;
        }
        ++lines;
        chars += shown;
        if (last)
            break;
        lineStart = lineEnd + 1;
    }
    result.append(all.mid(pieceStart));
    return result;
}

QString CodeText::cutMark(qsizetype hiddenChars)
{
    return QStringLiteral(" … +%1 characters").arg(QLocale(QLocale::English).toString(hiddenChars));
}

namespace {

// The lines of the code, each cut to the longest shown, with the cut mark after a cut one when
// `withMarks` is set.
QString joinBoundedLines(QStringView code, bool withMarks)
{
    QString text;
    text.reserve(code.size());
    const QList<QStringView> lines = linesOf(code);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        const QStringView line = lines.at(i);
        text += line.left(boundedLength(line));
        if (withMarks && line.size() > CodeText::maxLineChars)
            text += CodeText::cutMark(line.size() - CodeText::maxLineChars);
    }
    return text;
}

} // namespace

QString CodeText::boundedLines(QStringView code)
{
    return joinBoundedLines(code, false);
}

QString CodeText::shownText(QStringView code)
{
    return joinBoundedLines(code, true);
}

CodeText::Formats CodeText::formats(QStringView code, const HighlightedCode &highlighted, const QColor &markColor)
{
    // Where each line starts in the bounded text (what the runs cover) and in the shown text.
    const QList<QStringView> lines = linesOf(code);
    QList<qsizetype> boundedStart(lines.size());
    QList<qsizetype> shownStart(lines.size());
    Formats result;
    qsizetype bounded = 0;
    qsizetype shown = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        boundedStart[i] = bounded;
        shownStart[i] = shown;
        const qsizetype length = boundedLength(lines.at(i));
        bounded += length + 1;
        shown += length + 1;
        // Marks exist only in the shown text, so only `shown` moves past them. After a first line
        // of 1,200 characters with its 18-character mark, the next line starts at 1,001 in the
        // bounded text and at 1,019 in the shown text.
        if (lines.at(i).size() > maxLineChars) {
            const int markLength = int(cutMark(lines.at(i).size() - maxLineChars).size());
            result.ranges.append({int(shownStart[i] + length), markLength, markColor, false, true});
            shown += markLength;
        }
    }

    // Each run is laid over the lines it covers; the line breaks between lines take no format.
    qsizetype line = 0;
    qsizetype runStart = 0;
    for (const CodeRun &run : highlighted.runs) {
        qsizetype from = runStart;
        const qsizetype to = runStart + run.text.size();
        runStart = to;
        // `line` carries over from run to run because the runs are in text order; a run over
        // several lines gives one range for each non-empty part.
        while (from < to && line < lines.size()) {
            const qsizetype lineEnd = boundedStart[line] + boundedLength(lines.at(line));
            if (from >= lineEnd) {  // the line break after this line
                from = qMax(from, lineEnd + 1);
                ++line;
                continue;
            }
            const qsizetype end = qMin(to, lineEnd);
            result.ranges.append({int(shownStart[line] + from - boundedStart[line]), int(end - from), run.color,
                                  run.bold, run.italic});
            from = end;
        }
    }
    // The marks were appended before all the runs, so sorting is needed to put them between the
    // ranges of their lines; the binary search in rangesWithin() relies on this order.
    std::stable_sort(result.ranges.begin(), result.ranges.end(),
                     [](const FormatRange &a, const FormatRange &b) { return a.start < b.start; });
    return result;
}
