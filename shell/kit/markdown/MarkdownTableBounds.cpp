#include "MarkdownTableBounds.h"

#include <algorithm>
#include <utility>

namespace {

using Limits = MarkdownTableBounds::Limits;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// One line of the text: [start, end) without its line end, which runs to `next`.
struct Line {
    qsizetype start = 0;
    qsizetype content = 0;  // after the block quote marks and indentation
    qsizetype row = 0;      // after list item markers too: where a table row would start
    qsizetype end = 0;
    qsizetype next = 0;

    bool isBlank() const { return content == end; }
};

Line lineAt(const QByteArray &text, qsizetype start)
{
    const char *data = text.constData();
    const qsizetype size = text.size();
    Line line;
    line.start = start;
    line.end = start;
    while (line.end < size && data[line.end] != '\n' && data[line.end] != '\r')
        ++line.end;
    line.next = line.end;
    if (line.next < size)
        line.next += (data[line.next] == '\r' && line.next + 1 < size && data[line.next + 1] == '\n') ? 2 : 1;
    line.content = start;
    while (line.content < line.end && (isSpace(data[line.content]) || data[line.content] == '>'))
        ++line.content;
    line.row = line.content;
    for (qsizetype marker = line.row; marker < line.end;) {
        while (marker < line.end && marker - line.row < 9 && data[marker] >= '0' && data[marker] <= '9')
            ++marker;
        const bool ordered = marker > line.row && marker < line.end && (data[marker] == '.' || data[marker] == ')');
        const bool bullet = marker == line.row && (data[marker] == '-' || data[marker] == '+' || data[marker] == '*');
        if (!ordered && !bullet)
            break;
        ++marker;
        if (marker < line.end && !isSpace(data[marker]))
            break;
        while (marker < line.end && isSpace(data[marker]))
            ++marker;
        line.row = marker;
    }
    return line;
}

// Only bars, colons, dashes and spaces, with a bar and a dash: the table extension may take it
// for a delimiter row. (Without a bar it would underline a heading instead.)
bool looksLikeDelimiterRow(const char *data, const Line &line)
{
    bool hasBar = false;
    bool hasDash = false;
    for (qsizetype i = line.content; i < line.end; ++i) {
        const char c = data[i];
        hasBar = hasBar || c == '|';
        hasDash = hasDash || c == '-';
        if (c != '|' && c != '-' && c != ':' && !isSpace(c))
            return false;
    }
    return hasBar && hasDash;
}

// Walks the cells of a row as the table extension splits them: an optional leading bar, then
// cells each ended by a bar (a bar after a backslash is part of the cell), the last cell
// without one if it is not empty; spaces after a bar belong to the bar. Stops once `stopAfter`
// cells have ended in a bar and sets `cutAt` just after that bar.
int walkCells(const char *data, qsizetype from, qsizetype end, qint64 stopAfter = -1, qsizetype *cutAt = nullptr)
{
    qsizetype i = from;
    const auto skipBar = [&] {
        ++i;
        while (i < end && isSpace(data[i]))
            ++i;
    };
    if (i < end && data[i] == '|')
        skipBar();
    int cells = 0;
    while (i < end) {
        const qsizetype cellStart = i;
        while (i < end && data[i] != '|')
            i += (data[i] == '\\' && i + 1 < end && data[i + 1] == '|') ? 2 : 1;
        if (i >= end) {
            cells += i > cellStart ? 1 : 0;
            break;
        }
        ++cells;
        skipBar();
        if (cells == stopAfter) {
            if (cutAt)
                *cutAt = i;
            break;
        }
    }
    return cells;
}

// A line that may start a block of its own (and so end a table) rather than be a row: other
// block quote marks or indentation than the table's, or the start of a heading, fence, list
// item, rule or HTML block. Taken broadly: a row taken for one costs only some certainty.
bool mayStartBlock(const char *data, const Line &line, QByteArrayView tablePrefix)
{
    if (QByteArrayView(data + line.start, line.content - line.start) != tablePrefix)
        return true;
    const char first = data[line.content];
    const bool spaceAfterFirst = line.content + 1 == line.end || isSpace(data[line.content + 1]);
    if (first == '#' || first == '`' || first == '~' || first == '<' || first == '_' || first == '=')
        return true;
    if ((first == '-' || first == '+' || first == '*') && spaceAfterFirst)
        return true;
    qsizetype i = line.content;
    while (i < line.end && i - line.content < 10 && data[i] >= '0' && data[i] <= '9')
        ++i;
    return i > line.content && i < line.end && (data[i] == '.' || data[i] == ')');
}

// What splitting a line into cells costs, in the unit of `headerSearchWork`.
qint64 lineWork(int cells)
{
    return 1 + cells;
}

const QByteArray &restMarkerUtf8()
{
    static const QByteArray marker = MarkdownTableBounds::restMarker().toUtf8();
    return marker;
}

// Builds the bounded text, counting its lines as Markdown does. Copies nothing while nothing
// has changed.
class BoundedText {
public:
    explicit BoundedText(const QByteArray &source) : m_source(source) {}

    // The text up to `end` as it is.
    void keepUpTo(qsizetype end)
    {
        m_lines += lineEnds(m_kept, end);
        if (m_changed)
            m_text.append(m_source.constData() + m_kept, end - m_kept);
        m_kept = end;
    }

    // Skips the source up to `end`, putting `replacement` in its place.
    void replaceUpTo(qsizetype end, const QByteArray &replacement)
    {
        if (!m_changed) {
            m_changed = true;
            m_text.reserve(m_source.size() + replacement.size());
            m_text.append(m_source.constData(), m_kept);
        }
        m_text.append(replacement);
        m_lines += lineEnds(replacement);
        m_kept = end;
    }

    // The line number that the next kept or inserted line gets.
    int currentLine() const { return 1 + m_lines; }

    QByteArray finish()
    {
        keepUpTo(m_source.size());
        return m_changed ? m_text : m_source;
    }

private:
    int lineEnds(qsizetype from, qsizetype to) const { return lineEnds(QByteArrayView(m_source).sliced(from, to - from)); }

    static int lineEnds(QByteArrayView text)
    {
        int count = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++count;
        }
        return count;
    }

    const QByteArray &m_source;
    QByteArray m_text;
    qsizetype m_kept = 0;
    int m_lines = 0;
    bool m_changed = false;
};

// Goes through the text one run of non-blank lines at a time: only a run with a line that looks
// like a delimiter row, below its first line, can hold a table or make the library search for
// a header.
class TableBounder {
public:
    TableBounder(const QByteArray &utf8, const Limits &limits) : m_source(utf8), m_data(utf8.constData()), m_limits(limits), m_out(utf8) {}

    MarkdownTableBounds::Result run()
    {
        for (qsizetype position = 0; position < m_source.size();) {
            const Line line = lineAt(m_source, position);
            if (line.isBlank()) {
                position = line.next;
                continue;
            }
            qsizetype runEnd = 0;
            if (mayHoldTable(position, &runEnd))
                boundRun(position, runEnd);
            position = runEnd;
        }
        m_result.text = m_out.finish();
        m_result.cells = m_cells;
        return m_result;
    }

private:
    struct Table {
        bool isOpen = false;
        // Header and delimiter row have the same cells, and no line since may have started
        // another block: the lines are this table's rows for sure.
        bool isCertain = false;
        int columns = 0;
        int rows = 0;
        qint64 cells = 0;
        QByteArrayView prefix;  // the delimiter row's block quote marks and indentation
    };

    bool mayHoldTable(qsizetype start, qsizetype *runEnd) const
    {
        bool found = false;
        qsizetype position = start;
        for (bool first = true; position < m_source.size(); first = false) {
            const Line line = lineAt(m_source, position);
            if (line.isBlank())
                break;
            found = found || (!first && looksLikeDelimiterRow(m_data, line));
            position = line.next;
        }
        *runEnd = position;
        return found;
    }

    int cells(const Line &line) const { return walkCells(m_data, line.row, line.end); }

    void boundRun(qsizetype start, qsizetype end)
    {
        Table table;
        qint64 runWork = 0;
        qint64 paragraphStartWork = 0;  // where the paragraph that a header search goes through may start
        for (Line line = lineAt(m_source, start), next; line.start < end; line = next) {
            const bool hasNext = line.next < end;
            next = hasNext ? lineAt(m_source, line.next) : Line{end, end, end, end, end};
            const int lineCells = cells(line);
            const bool isOwnDelimiterRow = table.isOpen && table.rows == 1;
            if (table.isOpen && !isOwnDelimiterRow && mayStartBlock(m_data, line, table.prefix)) {
                // The table may end here, and a paragraph start, with header searches of its own.
                table.isCertain = false;
                paragraphStartWork = runWork;
            }
            const bool isDelimiterLike = line.start != start && looksLikeDelimiterRow(m_data, line);
            const bool searchesHeader = isDelimiterLike && !(table.isCertain && !isOwnDelimiterRow);
            // The delimiter row of a certain table is searched for its header once and always
            // may be; any other search may fail, and only so many may be made.
            const bool escapeDash = searchesHeader && !chargeHeaderSearch(runWork - paragraphStartWork, isOwnDelimiterRow && table.isCertain);
            runWork += lineWork(std::min(lineCells, m_limits.columns + 1));

            if ((!table.isOpen || (!table.isCertain && !isOwnDelimiterRow)) && hasNext && looksLikeDelimiterRow(m_data, next))
                openTableIfAny(table, line, lineCells, cells(next));
            if (!table.isOpen) {
                // A paragraph line, as far as tables go: split into cells only in the search for
                // a header, and shown the same with its extra bars escaped.
                const bool isWide = lineCells > m_limits.columns + 1;
                rewrite(line, -1, isWide ? m_limits.columns : -1, escapeDash || (isWide && isDelimiterLike));
                continue;
            }
            const int emptyCells = table.columns - std::min(lineCells, table.columns);
            if (const char *note = exhaustedBound(table, emptyCells)) {
                takeOutRest(line, end, note);
                break;
            }
            ++table.rows;
            table.cells += table.columns;
            m_cells += table.columns;
            m_emptyCells += emptyCells;
            // A table drops the cells past its width, so a certain one loses nothing by the cut.
            // Where the header and delimiter row may not agree, the extra bars are escaped
            // instead: the lines may be a paragraph's, which shows them all.
            if (table.isCertain)
                rewrite(line, table.columns, -1, escapeDash);
            else
                rewrite(line, -1, table.columns, escapeDash);
        }
    }

    // A header and delimiter row make a table when their cells agree. Counts one off are taken
    // for a table too, so that no table slips by unbounded (a list marker before the header,
    // say, is counted as a cell here but not by the library); and a row wider than the bound
    // makes one with any other wide row, as both are cut to the same width.
    void openTableIfAny(Table &table, const Line &header, int headerCells, int delimiterCells)
    {
        const int wide = m_limits.columns;
        const bool bothWide = headerCells > wide && delimiterCells > wide;
        if (std::abs(headerCells - delimiterCells) > 1 && !bothWide)
            return;
        const Line delimiterRow = lineAt(m_source, header.next);
        table.isOpen = true;
        table.isCertain = headerCells == delimiterCells || bothWide;
        table.columns = std::min(delimiterCells, wide);
        table.rows = 0;
        table.prefix = QByteArrayView(m_data + delimiterRow.start, delimiterRow.content - delimiterRow.start);
        if (delimiterCells > wide) {
            m_out.keepUpTo(header.start);
            m_result.cutTableLines.append(m_out.currentLine() + 1);
        }
    }

    // The library searches the paragraph above a line that looks like a delimiter row for a
    // header. False when that search must not happen any more.
    bool chargeHeaderSearch(qint64 paragraphWork, bool mustSearch)
    {
        if (!mustSearch && m_headerSearchWork + paragraphWork > m_limits.headerSearchWork)
            return false;
        m_headerSearchWork += paragraphWork;
        return true;
    }

    // The note for the bound that the table's next row would pass, or null.
    const char *exhaustedBound(const Table &table, int emptyCells) const
    {
        if (table.cells + table.columns > m_limits.tableCells)
            return "This table has more than %1 cells; the rest of it is shown as plain text.";
        if (m_cells + table.columns > m_limits.answerCells)
            return "This answer has more than %1 table cells; the rest of this table is shown as plain text.";
        if (emptyCells > 0 && m_emptyCells + emptyCells > m_limits.emptyCells)
            return "The rows of this answer's tables leave more than %1 cells empty; the rest of this table is shown as plain text.";
        return nullptr;
    }

    // The lines from `first` to the run's end leave the text; a paragraph of the marker, inside
    // the same block quotes and indentation, takes their place, after a blank line so that no
    // table takes it for a row.
    void takeOutRest(const Line &first, qsizetype runEnd, const char *note)
    {
        MarkdownTableBounds::Rest rest;
        const QByteArrayView noteView(note);
        const qint64 bound = noteView.startsWith("This table") ? m_limits.tableCells
                             : noteView.startsWith("This answer") ? m_limits.answerCells
                                                                  : m_limits.emptyCells;
        // Once the answer's bound is passed every later table goes too: it is said once.
        const bool saidBefore = bound == m_limits.answerCells && std::exchange(m_answerBoundSaid, true);
        if (!saidBefore)
            rest.note = QString::fromLatin1(note).arg(bound);
        qsizetype lastEnd = first.end;
        for (Line line = first; line.start < runEnd; line = lineAt(m_source, line.next)) {
            rest.text += QString::fromUtf8(m_data + line.content, line.end - line.content) + u'\n';
            lastEnd = line.end;
        }
        rest.text.chop(1);

        const QByteArray prefix(m_data + first.start, first.content - first.start);
        QByteArray blank = prefix;
        while (!blank.isEmpty() && isSpace(blank.back()))
            blank.chop(1);
        m_out.keepUpTo(first.start);
        rest.markerLine = m_out.currentLine() + 1;
        // The last line's line end stays.
        m_out.replaceUpTo(lastEnd, blank + '\n' + prefix + restMarkerUtf8());
        m_result.rests.append(rest);
    }

    // Rewrites a line: cut after `cutAfterCells` cells, its bars after `escapeAfterCells` cells
    // escaped (so that they split no cells and show as they are), its first dash escaped (so
    // that it is no delimiter row; it shows the same). -1: no cut, no bars escaped.
    void rewrite(const Line &line, int cutAfterCells, int escapeAfterCells, bool escapeFirstDash)
    {
        qsizetype end = line.end;
        if (cutAfterCells >= 0)
            walkCells(m_data, line.row, line.end, cutAfterCells, &end);
        qsizetype barsFrom = end;
        if (escapeAfterCells >= 0)
            walkCells(m_data, line.row, end, escapeAfterCells, &barsFrom);
        qsizetype dash = escapeFirstDash ? qsizetype(QByteArrayView(m_data + line.content, end - line.content).indexOf('-')) : -1;
        if (dash >= 0)
            dash += line.content;
        const qsizetype from = dash >= 0 ? std::min(dash, barsFrom) : barsFrom;
        if (from >= line.end)
            return;
        QByteArray rewritten;
        rewritten.reserve((end - from) * 2);
        for (qsizetype i = from; i < end; ++i) {
            const char c = m_data[i];
            if (c == '\\' && i + 1 < end && m_data[i + 1] == '|') {
                rewritten.append("\\|");
                ++i;
                continue;
            }
            if (i == dash || (c == '|' && i >= barsFrom))
                rewritten.append('\\');
            rewritten.append(c);
        }
        m_out.keepUpTo(from);
        m_out.replaceUpTo(line.end, rewritten);
    }

    const QByteArray &m_source;
    const char *m_data;
    Limits m_limits;
    BoundedText m_out;
    MarkdownTableBounds::Result m_result;
    qint64 m_cells = 0;
    qint64 m_emptyCells = 0;
    qint64 m_headerSearchWork = 0;
    bool m_answerBoundSaid = false;
};

} // namespace

MarkdownTableBounds::Result MarkdownTableBounds::apply(const QByteArray &utf8, const Limits &limits)
{
    if (!utf8.contains('|')) {
        Result unchanged;
        unchanged.text = utf8;
        return unchanged;
    }
    return TableBounder(utf8, limits).run();
}

MarkdownTableBounds::Result MarkdownTableBounds::apply(const QByteArray &utf8)
{
    return apply(utf8, Limits{});
}

QString MarkdownTableBounds::restMarker()
{
    return QStringLiteral(u"\uE000\uE001\uE002");
}

int MarkdownTableBounds::cellCount(const QByteArray &line)
{
    const Line whole = lineAt(line, 0);
    return walkCells(line.constData(), whole.row, whole.end);
}
