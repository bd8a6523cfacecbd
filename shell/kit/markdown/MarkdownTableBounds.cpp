#include "MarkdownTableBounds.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Limits = MarkdownTableBounds::Limits;

// White space inside a table row, as the table extension reads it.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// White space before a block and in a blank line, as Markdown reads it: a line holding only a
// vertical tab or form feed is not blank.
bool isIndent(char c)
{
    return c == ' ' || c == '\t';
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
    while (line.content < line.end && (isIndent(data[line.content]) || data[line.content] == '>'))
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
        if (marker < line.end && !isIndent(data[marker]))
            break;
        while (marker < line.end && isIndent(data[marker]))
            ++marker;
        line.row = marker;
    }
    return line;
}

// A delimiter row as the table extension reads one: cells of dashes with an optional colon at
// either end, between optional bars; one cell needs no bar at all.
bool isDelimiterRow(const char *data, const Line &line)
{
    qsizetype i = line.content;
    const auto skipSpaces = [&] {
        while (i < line.end && isSpace(data[i]))
            ++i;
    };
    if (i < line.end && data[i] == '|')
        ++i;
    for (bool first = true;; first = false) {
        // A cell: spaces, an optional colon, dashes, an optional colon, spaces.
        const qsizetype cellStart = i;
        skipSpaces();
        if (i < line.end && data[i] == ':')
            ++i;
        const qsizetype dashes = i;
        while (i < line.end && data[i] == '-')
            ++i;
        if (i == dashes) {
            // No dashes: only a trailing bar and spaces may end the row here.
            i = cellStart;
            skipSpaces();
            return !first && i == line.end;
        }
        if (i < line.end && data[i] == ':')
            ++i;
        skipSpaces();
        if (i == line.end)
            return true;
        if (data[i] != '|')
            return false;
        ++i;
    }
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

// A paragraph or a heading underlined by a line of its own: the blocks whose lines a table may
// be made of. Lines are counted from 1.
struct TextBlock {
    int firstLine = 0;
    int lastLine = 0;
    bool isUnderlined = false;
};

struct ParserDeleter {
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

// The text blocks of the Markdown as the library reads it without tables, in order. Its code
// blocks, HTML blocks and other lines hold no table whatever their bars; a table changes no
// block around it into one that could, so only these blocks need bounding. Tables start in such
// a block and run on at most into the text blocks right under it (a table takes the underline
// of a heading for a row).
std::vector<TextBlock> textBlocks(const QByteArray &utf8)
{
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    std::vector<TextBlock> blocks;
    if (!document)
        return blocks;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event != CMARK_EVENT_ENTER || (type != CMARK_NODE_PARAGRAPH && type != CMARK_NODE_HEADING))
            continue;
        cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);  // its inlines are of no interest
        const int first = cmark_node_get_start_line(node);
        const int last = std::max(first, cmark_node_get_end_line(node));
        if (type == CMARK_NODE_HEADING && last == first)
            continue;  // a heading of one line, after number signs
        blocks.push_back(TextBlock{first, last, type == CMARK_NODE_HEADING});
    }
    return blocks;
}

// Goes through the text one run of text blocks at a time; only when a line somewhere is a
// delimiter row, as otherwise the library makes no table and searches for no header.
class TableBounder {
public:
    TableBounder(const QByteArray &utf8, const Limits &limits) : m_source(utf8), m_data(utf8.constData()), m_limits(limits), m_out(utf8) {}

    MarkdownTableBounds::Result run()
    {
        if (hasDelimiterRow()) {
            indexLines();
            const std::vector<TextBlock> blocks = textBlocks(m_source);
            for (size_t first = 0, last = 0; first < blocks.size(); first = ++last) {
                while (last + 1 < blocks.size() && blocks[last].isUnderlined && blocks[last + 1].firstLine == blocks[last].lastLine + 1)
                    ++last;
                boundRun(blocks.data() + first, blocks.data() + last + 1);
            }
        }
        m_result.text = m_out.finish();
        m_result.cells = m_cells;
        return m_result;
    }

private:
    struct Table {
        bool isOpen = false;
        // Header and delimiter row have the same cells in the same block, and no line since
        // may have started another block: the lines are this table's rows for sure.
        bool isCertain = false;
        int columns = 0;
        int rows = 0;
        qint64 cells = 0;
        QByteArrayView prefix;  // the delimiter row's block quote marks and indentation
    };

    // What a line of a run is to its text block.
    struct LineRole {
        bool startsBlock = false;  // no delimiter row: it has no header above it
        bool isUnderline = false;  // a heading's underline: no header and no delimiter row
        bool mayBeDelimiterRow(const char *data, const Line &line) const
        {
            return !startsBlock && !isUnderline && isDelimiterRow(data, line);
        }
    };

    bool hasDelimiterRow() const
    {
        for (qsizetype position = 0; position < m_source.size();) {
            const Line line = lineAt(m_source, position);
            if (position > 0 && isDelimiterRow(m_data, line))
                return true;
            position = line.next;
        }
        return false;
    }

    void indexLines()
    {
        for (qsizetype position = 0; position < m_source.size(); position = lineAt(m_source, position).next)
            m_lineStarts.push_back(position);
        m_lineStarts.push_back(m_source.size());
    }

    qsizetype lineStart(int line) const { return m_lineStarts[std::clamp<size_t>(size_t(line - 1), 0, m_lineStarts.size() - 1)]; }

    LineRole roleOf(const TextBlock *&block, const TextBlock *blocksEnd, int lineNumber) const
    {
        while (block + 1 < blocksEnd && lineNumber > block->lastLine)
            ++block;
        return LineRole{lineNumber == block->firstLine, block->isUnderlined && lineNumber == block->lastLine};
    }

    int cells(const Line &line) const { return walkCells(m_data, line.row, line.end); }

    void boundRun(const TextBlock *blocks, const TextBlock *blocksEnd)
    {
        const qsizetype start = lineStart(blocks->firstLine);
        const qsizetype end = std::max(start, qsizetype(lineAt(m_source, lineStart((blocksEnd - 1)->lastLine)).end));
        const TextBlock *block = blocks;
        int lineNumber = blocks->firstLine;
        Table table;
        qint64 runWork = 0;
        qint64 paragraphStartWork = 0;  // where the paragraph that a header search goes through may start
        for (Line line = lineAt(m_source, start), next; line.start < end; line = next, ++lineNumber) {
            const bool hasNext = line.next < end;
            next = hasNext ? lineAt(m_source, line.next) : Line{end, end, end, end, end};
            const TextBlock *nextBlock = block;
            const LineRole role = roleOf(block, blocksEnd, lineNumber);
            const LineRole nextRole = roleOf(nextBlock, blocksEnd, lineNumber + 1);
            if (role.startsBlock)
                paragraphStartWork = runWork;
            const int lineCells = cells(line);
            const bool isWide = lineCells > m_limits.columns + 1;  // wider than any row may be
            const bool isOwnDelimiterRow = table.isOpen && table.rows == 1;
            if (table.isOpen && !isOwnDelimiterRow && (role.isUnderline || mayStartBlock(m_data, line, table.prefix))) {
                // The table may end here, and a paragraph start, with header searches of its own.
                table.isCertain = false;
                paragraphStartWork = runWork;
            }
            const bool isDelimiterLike = role.mayBeDelimiterRow(m_data, line);
            const bool searchesHeader = isDelimiterLike && !(table.isCertain && !isOwnDelimiterRow);
            // The delimiter row of a certain table is searched for its header once and always
            // may be; any other search may fail, and only so many may be made.
            const bool escapeDash = searchesHeader && !chargeHeaderSearch(runWork - paragraphStartWork, isOwnDelimiterRow && table.isCertain);
            runWork += lineWork(std::min(lineCells, m_limits.columns + 1));

            if ((!table.isOpen || (!table.isCertain && !isOwnDelimiterRow)) && hasNext && !role.isUnderline
                && nextRole.mayBeDelimiterRow(m_data, next))
                openTableIfAny(table, line, role, lineCells, next, cells(next));
            if (table.isOpen) {
                const int emptyCells = table.columns - std::min(lineCells, table.columns);
                if (const char *note = exhaustedBound(table, emptyCells)) {
                    takeOutRest(line, end, note);
                    break;
                }
                ++table.rows;
                table.cells += table.columns;
                m_cells += table.columns;
                m_emptyCells += emptyCells;
            }
            // A table drops the cells past its width, so a certain one loses nothing by the cut.
            // A line that may be a paragraph's, which shows it whole, is split into cells only in
            // the search for a header: only when it is too wide for any row are its extra bars
            // escaped (they show the same).
            if (table.isOpen && table.isCertain)
                rewrite(line, table.columns, -1, escapeDash);
            else
                rewrite(line, -1, isWide ? m_limits.columns : -1, escapeDash || (isWide && isDelimiterLike));
        }
    }

    // A header and delimiter row make a table when their cells agree. The table is certain
    // when both are lines of the same block at the same place (no lazy line, no marker taken
    // for a list item's that is text) and no table is open that the two may be rows of;
    // otherwise it is only counted, so that no table slips by unbounded.
    void openTableIfAny(Table &table, const Line &header, const LineRole &headerRole, int headerCells, const Line &delimiterRow,
                        int delimiterCells)
    {
        if (headerCells != delimiterCells)
            return;
        const QByteArrayView headerPrefix(m_data + header.start, header.row - header.start);
        const QByteArrayView delimiterPrefix(m_data + delimiterRow.start, delimiterRow.content - delimiterRow.start);
        const bool sameBlock = headerPrefix.size() == delimiterPrefix.size() && headerPrefix.count('>') == delimiterPrefix.count('>')
                               && (header.row == header.content || headerRole.startsBlock);
        const int wide = m_limits.columns;
        table.isCertain = sameBlock && !table.isOpen;
        table.isOpen = true;
        table.columns = std::min(delimiterCells, wide);
        table.rows = 0;
        table.prefix = delimiterPrefix;
        if (delimiterCells > wide && table.isCertain) {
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
    std::vector<qsizetype> m_lineStarts;  // of every line, and the text's end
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
