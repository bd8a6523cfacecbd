#include "MarkdownTableBounds.h"

#include "CmarkHandles.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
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
    // Block quote marks, each after less than four columns of indentation (a tab runs to the
    // next multiple of four), then the content's indentation.
    line.content = start;
    for (qsizetype column = 0;;) {
        const qsizetype markStart = column;
        while (line.content < line.end && isIndent(data[line.content])) {
            column = data[line.content] == '\t' ? (column / 4 + 1) * 4 : column + 1;
            ++line.content;
        }
        if (line.content == line.end || data[line.content] != '>' || column - markStart >= 4)
            break;
        ++line.content;
        ++column;
    }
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

// The block quote marks and indentation before a line's content, in columns (a tab runs to the
// next multiple of four).
struct LinePrefix {
    qsizetype quotes = 0;
    qsizetype content = 0;    // the content's column
    qsizetype container = 0;  // where the innermost block quote's content starts (0 without one)

    static LinePrefix of(QByteArrayView prefix)
    {
        LinePrefix result;
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            const char c = prefix[i];
            result.content = c == '\t' ? (result.content / 4 + 1) * 4 : result.content + 1;
            if (c == '>') {
                ++result.quotes;
                // The one space (or column of a tab) after a quote mark belongs to the mark.
                result.container = result.content + (i + 1 < prefix.size() ? 1 : 0);
            }
        }
        return result;
    }

    // Columns of indentation inside the innermost block quote, or inside a list item whose
    // content starts at `item` (-1: unknown, taken as 0 with the document as container).
    qsizetype indent(qsizetype item) const { return content - (quotes > 0 ? container : std::max<qsizetype>(item, 0)); }
};

// A paragraph or a heading underlined by a line of its own: the blocks whose lines a table may
// be made of. Lines are counted from 1.
struct TextBlock {
    int firstLine = 0;
    int lastLine = 0;
    bool isUnderlined = false;
    bool isInListItem = false;
    int quoteDepth = 0;  // block quotes around it
    // Where the content of the list item it is in starts (in columns): exactly when
    // `isItemContentExact`, else at most.
    qsizetype itemContent = 0;
    bool isItemContentExact = true;

    // A line's indentation inside the block's container, in columns: less than 0 when the line
    // is a lazy one; at least this much where the list item's content is not known exactly.
    qsizetype indentOf(const LinePrefix &prefix) const
    {
        if (isInListItem)
            return prefix.content - itemContent;
        return prefix.content - (prefix.quotes > 0 ? prefix.container : 0);
    }
    bool isIndentExact() const { return !isInListItem || isItemContentExact; }
};

// Whether a line right under a table's row is the table's next row, as the library reads it
// inside the table (where, unlike in a paragraph, any list item, indented code or HTML block
// may start, and no line is a lazy one).
// A table's end that starts indented code or an HTML block is told apart: the lines after it
// are the block's too (the code's while they are indented as code; the HTML block's up to the
// next blank line, so to the end of the run of lines the library reads as one block without
// tables, where only an HTML block that interrupts no paragraph can start).
enum class RowContinuation { Row, MaybeRow, Ends, EndsInCode, EndsInHtml };

bool endsTable(RowContinuation continuation)
{
    return continuation != RowContinuation::Row && continuation != RowContinuation::MaybeRow;
}

// A list item's marker at the start of the content: a bullet, or up to nine digits and a dot
// or parenthesis, followed by white space or nothing.
bool startsListItem(const char *data, const Line &line)
{
    qsizetype i = line.content;
    while (i < line.end && i - line.content < 9 && data[i] >= '0' && data[i] <= '9')
        ++i;
    const bool ordered = i > line.content && i < line.end && (data[i] == '.' || data[i] == ')');
    const bool bullet = i == line.content && i < line.end && (data[i] == '-' || data[i] == '+' || data[i] == '*');
    return (ordered || bullet) && (i + 1 == line.end || isIndent(data[i + 1]));
}

// Three or more dashes and nothing but spaces and tabs: a rule.
bool isDashRule(const char *data, const Line &line)
{
    qsizetype dashes = 0;
    for (qsizetype i = line.content; i < line.end; ++i) {
        if (data[i] == '-')
            ++dashes;
        else if (!isIndent(data[i]))
            return false;
    }
    return dashes >= 3;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView start)
{
    return text.size() >= start.size() && qstrnicmp(text.data(), start.data(), start.size()) == 0;
}

// An HTML block's first line as Markdown reads it, where no paragraph is open.
bool startsHtmlBlock(QByteArrayView text)
{
    static const QRegularExpression blockTag(QStringLiteral(
        "^</?(address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|dir|div|dl|dt|"
        "fieldset|figcaption|figure|footer|form|frame|frameset|h1|h2|h3|h4|h5|h6|head|header|hr|html|iframe|legend|li|link|main|"
        "menu|menuitem|nav|noframes|ol|optgroup|option|p|param|section|source|summary|table|tbody|td|tfoot|th|thead|title|tr|"
        "track|ul)(?:[ \\t>]|/>|$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lonelyTag(QStringLiteral(
        "^(?:<[A-Za-z][A-Za-z0-9-]*(?:[ \\t]+[A-Za-z_:][A-Za-z0-9_.:-]*(?:[ \\t]*=[ \\t]*(?:[^ \\t\"'=<>`]+|'[^']*'|\"[^\"]*\"))?)*"
        "[ \\t]*/?>|</[A-Za-z][A-Za-z0-9-]*[ \\t]*>)[ \\t]*$"));
    if (text.size() < 2 || text[0] != '<')
        return false;
    for (const char *start : {"<script", "<pre", "<style"}) {
        if (startsWithNoCase(text, start) && (text.size() == qsizetype(std::strlen(start)) || QByteArrayView(" \t>").contains(text[std::strlen(start)])))
            return true;
    }
    if (text.startsWith("<!--") || text.startsWith("<?") || text.startsWith("<![CDATA[") || (text.startsWith("<!") && text.size() > 2 && isAsciiLetter(text[2])))
        return true;
    const QString line = QString::fromUtf8(text);
    return blockTag.match(line).hasMatch() || lonelyTag.match(line).hasMatch();
}

// An ATX heading's or a code fence's first line.
bool startsHeadingOrFence(QByteArrayView text)
{
    qsizetype marks = 0;
    if (text.startsWith('#')) {
        while (marks < text.size() && text[marks] == '#')
            ++marks;
        return marks <= 6 && (marks == text.size() || isIndent(text[marks]));
    }
    const char fence = text.isEmpty() ? 0 : text[0];
    if (fence != '`' && fence != '~')
        return false;
    while (marks < text.size() && text[marks] == fence)
        ++marks;
    return marks >= 3 && (fence == '~' || !text.sliced(marks).contains('`'));
}

RowContinuation rowContinuation(const char *data, const Line &line, int cells, QByteArrayView tablePrefix, const TextBlock &block)
{
    const QByteArrayView prefix(data + line.start, line.content - line.start);
    bool inPlace = true;  // surely in the table's container, not lazily
    if (prefix != tablePrefix) {
        const LinePrefix here = LinePrefix::of(prefix);
        if (here.quotes != LinePrefix::of(tablePrefix).quotes)
            return RowContinuation::Ends;  // a block quote ends or starts
        const qsizetype indent = block.indentOf(here);
        if (indent >= 4)
            return RowContinuation::EndsInCode;
        if (indent < 0 && block.isIndentExact())
            return RowContinuation::Ends;  // a line out of the list item
        inPlace = block.isIndentExact();
    }
    if (cells == 0 || startsListItem(data, line) || isDashRule(data, line))
        return RowContinuation::Ends;
    const QByteArrayView content(data + line.content, line.end - line.content);
    if (startsHtmlBlock(content))
        return RowContinuation::EndsInHtml;
    if (startsHeadingOrFence(content))
        return RowContinuation::Ends;
    return inPlace ? RowContinuation::Row : RowContinuation::MaybeRow;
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

// A heading's underline: up to three spaces, a run of equals signs or dashes, spaces or tabs.
bool isUnderline(const char *data, const Line &line)
{
    qsizetype i = line.content;
    const char mark = i < line.end ? data[i] : 0;
    if (mark != '=' && mark != '-')
        return false;
    while (i < line.end && data[i] == mark)
        ++i;
    while (i < line.end && isIndent(data[i]))
        ++i;
    return i == line.end;
}

int quoteDepthOf(cmark_node *node)
{
    int depth = 0;
    for (cmark_node *parent = cmark_node_parent(node); parent; parent = cmark_node_parent(parent))
        depth += cmark_node_get_type(parent) == CMARK_NODE_BLOCK_QUOTE ? 1 : 0;
    return depth;
}

// The text blocks of lines [firstLine, lastLine], read as a document of their own; false when
// it may end inside a block that runs on after it (a fence or HTML block, which may run on over
// blank lines).
bool addTextBlocks(const QByteArray &utf8, const std::vector<qsizetype> &lineStarts, int firstLine, int lastLine,
                   std::vector<TextBlock> &blocks)
{
    const qsizetype from = lineStarts[size_t(firstLine - 1)];
    const qsizetype to = lineStarts[size_t(lastLine)];
    CmarkParser parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    cmark_parser_feed(parser.get(), utf8.constData() + from, size_t(to - from));
    CmarkDocument document(cmark_parser_finish(parser.get()));
    if (!document)
        return true;
    cmark_node *lastLeaf = document.get();
    while (cmark_node_last_child(lastLeaf) && cmark_node_get_type(lastLeaf) != CMARK_NODE_PARAGRAPH
           && cmark_node_get_type(lastLeaf) != CMARK_NODE_HEADING)
        lastLeaf = cmark_node_last_child(lastLeaf);
    const cmark_node_type lastType = cmark_node_get_type(lastLeaf);
    if (lastLine < int(lineStarts.size()) - 1 && (lastType == CMARK_NODE_CODE_BLOCK || lastType == CMARK_NODE_HTML_BLOCK))
        return false;
    const int lineOffset = firstLine - 1;
    CmarkIter iter(cmark_iter_new(document.get()));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event != CMARK_EVENT_ENTER || (type != CMARK_NODE_PARAGRAPH && type != CMARK_NODE_HEADING))
            continue;
        cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);  // its inlines are of no interest
        TextBlock block;
        block.firstLine = std::clamp(lineOffset + cmark_node_get_start_line(node), firstLine, lastLine);
        block.lastLine = std::clamp(lineOffset + cmark_node_get_end_line(node), block.firstLine, lastLine);
        if (type == CMARK_NODE_HEADING) {
            // The library may count the line after an underlined heading as its last: the
            // underline is the first line under its first that is one.
            int underline = block.firstLine + 1;
            while (underline <= block.lastLine && !isUnderline(utf8.constData(), lineAt(utf8, lineStarts[size_t(underline - 1)])))
                ++underline;
            if (underline > block.lastLine)
                continue;  // a heading of one line, after number signs
            block.lastLine = underline;
            block.isUnderlined = true;
        }
        block.isInListItem = cmark_node_get_type(cmark_node_parent(node)) == CMARK_NODE_ITEM;
        block.quoteDepth = quoteDepthOf(node);
        if (block.isInListItem) {
            // The library gives where a paragraph starts, in bytes: where the item's content
            // starts when the paragraph opens the item on its marker's line. Otherwise the
            // paragraph's first line starts at or after the item's content.
            const Line first = lineAt(utf8, lineStarts[size_t(block.firstLine - 1)]);
            const qsizetype start = first.start + cmark_node_get_start_column(node) - 1;
            block.isItemContentExact = !cmark_node_previous(node) && start >= first.start && start <= first.end;
            const qsizetype before = block.isItemContentExact ? start : first.row;
            block.itemContent = LinePrefix::of(QByteArrayView(utf8.constData() + first.start, before - first.start)).content;
        }
        blocks.push_back(block);
    }
    return true;
}

// A line that starts no block and ends none, whatever is open: content that no block start,
// underline, list marker or HTML block's end can be, after block quote marks and indentation.
// Under a line of the same kind with the same marks and indentation it only makes the same
// block one line longer.
bool isPlainLine(const char *data, const Line &line)
{
    if (line.content == line.end)
        return false;
    const char first = data[line.content];
    if (std::strchr("#>`~<+*_=[0123456789", first))
        return false;
    if (first == '-' && (line.content + 1 == line.end || std::strchr(" \t-", data[line.content + 1])))
        return false;
    return !QByteArrayView(data + line.content, line.end - line.content).contains('>');
}

// The Markdown with each run of plain lines under the same marks and indentation cut to its
// first line: the same blocks, from a text that may be far shorter (a table of a million short
// rows is one paragraph of as many lines to the library). `original` gives, for each of its
// lines, the line of the Markdown it stands for (the first of its run), and then the line after
// the last.
struct ShortenedText {
    QByteArray text;
    std::vector<qsizetype> lineStarts;
    std::vector<int> original;
};

ShortenedText shortened(const QByteArray &utf8, const std::vector<qsizetype> &lineStarts)
{
    ShortenedText shorter;
    const char *data = utf8.constData();
    const int lines = int(lineStarts.size()) - 1;
    QByteArrayView runPrefix;
    bool inRun = false;
    for (int number = 1; number <= lines; ++number) {
        const Line line = lineAt(utf8, lineStarts[size_t(number - 1)]);
        const QByteArrayView prefix(data + line.start, line.content - line.start);
        const bool isPlain = isPlainLine(data, line);
        if (isPlain && inRun && prefix == runPrefix)
            continue;
        inRun = isPlain;
        runPrefix = prefix;
        shorter.lineStarts.push_back(shorter.text.size());
        shorter.original.push_back(number);
        // Each line ends in a line feed: a carriage return that ended the line before a cut run
        // would make one line end with the line feed of the line after it.
        shorter.text.append(data + line.start, line.end - line.start).append('\n');
    }
    shorter.lineStarts.push_back(shorter.text.size());
    shorter.original.push_back(lines + 1);
    return shorter;
}

// The text blocks of the Markdown as the library reads it without tables, in order. Its code
// blocks, HTML blocks and other lines hold no table whatever their bars; a table changes no
// block around it into one that could, so only these blocks need bounding. Tables start in such
// a block and run on at most into the text blocks right under it (a table takes the underline
// of a heading for a row). `lineStarts` holds where each line starts, and the text's end.
//
// The library's tree of a long text is large (some hundred bytes a line), so runs of plain lines
// are read as one line, and the rest in parts of some ten thousand lines that end where no block
// runs on: before a line that starts at the margin after a blank line, unless a fence or HTML
// block is open there.
std::vector<TextBlock> textBlocks(const QByteArray &utf8, const std::vector<qsizetype> &lineStarts)
{
    const ShortenedText shorter = shortened(utf8, lineStarts);
    constexpr int partLines = 16'384;
    const int lines = int(shorter.lineStarts.size()) - 1;
    const auto isBlank = [&](int line) { return lineAt(shorter.text, shorter.lineStarts[size_t(line - 1)]).isBlank(); };
    const auto startsAtMargin = [&](int line) {
        const qsizetype start = shorter.lineStarts[size_t(line - 1)];
        return start < shorter.text.size() && !isIndent(shorter.text[start]) && shorter.text[start] != '>';
    };
    // The first line at or after `line` that ends a part.
    const auto partEnd = [&](int line) {
        for (; line < lines; ++line) {
            if (isBlank(line) && !isBlank(line + 1) && startsAtMargin(line + 1))
                return line;
        }
        return lines;
    };
    std::vector<TextBlock> blocks;
    for (int first = 1; first <= lines;) {
        int last = partEnd(std::min(lines, first + partLines - 1));
        const size_t kept = blocks.size();
        while (!addTextBlocks(shorter.text, shorter.lineStarts, first, last, blocks)) {
            blocks.resize(kept);
            last = partEnd(std::min(lines, last + (last - first + 1)));  // twice as many lines
        }
        first = last + 1;
    }
    for (TextBlock &block : blocks) {
        block.firstLine = shorter.original[size_t(block.firstLine - 1)];
        block.lastLine = shorter.original[size_t(block.lastLine)] - 1;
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
            const std::vector<TextBlock> blocks = textBlocks(m_source, m_lineStarts);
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
        const TextBlock *block = nullptr;
        // A lazy line (fewer quote marks than its block, or indented less than the list item
        // it is in), or one indented as code, continues the paragraph but opens no table.
        bool mayBeDelimiterRow(const char *data, const Line &line) const
        {
            const LinePrefix prefix = LinePrefix::of(QByteArrayView(data + line.start, line.content - line.start));
            const qsizetype indent = block->indentOf(prefix);
            const bool isLazy = prefix.quotes != block->quoteDepth || (indent < 0 && block->isIndentExact());
            return !startsBlock && !isUnderline && !isLazy && indent < 4 && isDelimiterRow(data, line);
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

    qsizetype indentOf(const Line &line, const TextBlock &block) const
    {
        return block.indentOf(LinePrefix::of(QByteArrayView(m_data + line.start, line.content - line.start)));
    }

    LineRole roleOf(const TextBlock *&block, const TextBlock *blocksEnd, int lineNumber) const
    {
        while (block + 1 < blocksEnd && lineNumber > block->lastLine)
            ++block;
        return LineRole{lineNumber == block->firstLine, block->isUnderlined && lineNumber == block->lastLine, block};
    }

    int cells(const Line &line) const { return walkCells(m_data, line.row, line.end); }

    void boundRun(const TextBlock *blocks, const TextBlock *blocksEnd)
    {
        const qsizetype start = lineStart(blocks->firstLine);
        const qsizetype end = std::max(start, qsizetype(lineAt(m_source, lineStart((blocksEnd - 1)->lastLine)).end));
        const TextBlock *block = blocks;
        int lineNumber = blocks->firstLine;
        Table table;
        bool tableEnded = false;  // a table of the run has ended, or may have
        bool keptWideLine = false;  // a line too wide for any row kept its bars
        bool inCode = false;        // in indented code that a table's end started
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
            if (inCode && indentOf(line, *block) >= 4)
                continue;  // code, which holds no table and is split into no cells
            inCode = false;
            if (table.isOpen && !isOwnDelimiterRow) {
                const RowContinuation continuation = rowContinuation(m_data, line, lineCells, table.prefix, *block);
                if (continuation == RowContinuation::EndsInHtml) {
                    m_blocksMayDiffer = true;
                    break;  // the rest of the run is the HTML block's, as it is written
                }
                inCode = continuation == RowContinuation::EndsInCode;
                if (continuation != RowContinuation::Row) {
                    // The table may end here (or does), and a paragraph start, with header
                    // searches of its own. What follows is no certain table any more: the
                    // library read these lines as one block without tables, but with the table
                    // they start another (a list item, say, that takes in the lines after it),
                    // which may hold no table, such as indented code.
                    table.isOpen = table.isOpen && continuation == RowContinuation::MaybeRow;
                    table.isCertain = false;
                    tableEnded = true;
                    m_blocksMayDiffer = true;
                    paragraphStartWork = runWork;
                }
                if (inCode)
                    continue;
            }
            const bool isDelimiterLike = role.mayBeDelimiterRow(m_data, line);
            const bool searchesHeader = isDelimiterLike && !(table.isCertain && !isOwnDelimiterRow);
            // The delimiter row of a certain table is searched for its header once and always
            // may be; any other search may fail, and only so many may be made, and none over a
            // wide line whose bars stayed as they were.
            const bool escapeDash = searchesHeader
                                    && (keptWideLine || !chargeHeaderSearch(runWork - paragraphStartWork, isOwnDelimiterRow && table.isCertain));
            // Once a table of the run has ended, a line indented as code may be code.
            const bool mayBeCode = (tableEnded || table.isOpen) && indentOf(line, *block) >= 4;
            runWork += lineWork(std::min(lineCells, m_limits.columns + 1));

            if ((!table.isOpen || (!table.isCertain && !isOwnDelimiterRow)) && hasNext && !role.isUnderline && !mayBeCode
                && nextRole.mayBeDelimiterRow(m_data, next))
                openTableIfAny(table, line, role, lineCells, next, cells(next), tableEnded);
            if (table.isOpen) {
                const int emptyCells = table.columns - std::min(lineCells, table.columns);
                if (const char *note = exhaustedBound(table, emptyCells)) {
                    // The rest of the table goes, up to the line that ends it; the run goes on
                    // after it as after any table.
                    Line last = line;
                    for (Line row = next; row.start < end; row = lineAt(m_source, row.next), ++lineNumber) {
                        if (endsTable(rowContinuation(m_data, row, cells(row), table.prefix, *block)))
                            break;
                        last = row;
                    }
                    takeOutRest(line, last, note);
                    next = last.next < end ? lineAt(m_source, last.next) : Line{end, end, end, end, end};
                    table = Table{};
                    tableEnded = true;
                    paragraphStartWork = runWork;
                    continue;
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
            if (table.isOpen && table.isCertain) {
                rewrite(line, table.columns, -1, escapeDash);
            } else if (isWide && mayBeCode) {
                keptWideLine = true;  // code keeps its bars; the header searches stop instead
            } else {
                rewrite(line, -1, isWide ? m_limits.columns : -1, escapeDash || (isWide && isDelimiterLike));
            }
        }
    }

    // A header and delimiter row make a table when their cells agree. The table is certain
    // when its header's cells are surely counted right and no table of the run came before (the two may be its
    // rows, or lines of a block that a table's end started); otherwise it is only counted, so
    // that no table slips by unbounded.
    void openTableIfAny(Table &table, const Line &header, const LineRole &headerRole, int headerCells, const Line &delimiterRow,
                        int delimiterCells, bool afterTable)
    {
        if (headerCells != delimiterCells)
            return;
        const QByteArrayView delimiterPrefix(m_data + delimiterRow.start, delimiterRow.content - delimiterRow.start);
        // The delimiter row is no lazy line, and under the header in the same block (surely so
        // where the list item's content is known); the header's cells are counted as the
        // library counts them unless what was taken for a list item's marker is text.
        const bool sameBlock = (header.row == header.content || headerRole.startsBlock) && headerRole.block->isIndentExact();
        const int wide = m_limits.columns;
        table.isCertain = sameBlock && !table.isOpen && !afterTable && !m_blocksMayDiffer;
        table.isOpen = true;
        table.columns = std::min(delimiterCells, wide);
        table.rows = 0;
        table.cells = 0;  // the answer's bound still counts the cells of a table this may continue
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

    // The lines from `first` to `last` leave the text; a paragraph of the marker, inside the
    // same block quotes and indentation, takes their place, between blank lines so that no
    // table takes it for a row and no line after it for a paragraph's.
    void takeOutRest(const Line &first, const Line &last, const char *note)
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
        for (Line line = first;; line = lineAt(m_source, line.next)) {
            rest.text += QString::fromUtf8(m_data + line.content, line.end - line.content) + u'\n';
            if (line.start >= last.start)
                break;
        }
        rest.text.chop(1);

        const QByteArray prefix(m_data + first.start, first.content - first.start);
        QByteArray blank = prefix;
        while (!blank.isEmpty() && isSpace(blank.back()))
            blank.chop(1);
        m_out.keepUpTo(first.start);
        rest.markerLine = m_out.currentLine() + 1;
        // The last line's line end stays.
        m_out.replaceUpTo(last.end, blank + '\n' + prefix + restMarkerUtf8() + '\n' + blank);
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
    // A table ended inside a block of the library's reading without tables: from there on the
    // blocks with tables may differ from those without.
    bool m_blocksMayDiffer = false;
    std::vector<qsizetype> m_lineStarts;  // of every line, and the text's end
};

} // namespace

MarkdownTableBounds::Result MarkdownTableBounds::apply(const QByteArray &utf8, const Limits &limits)
{
    // A table needs no bar: a one-column delimiter row (":-") has none.
    if (!utf8.contains('|') && !utf8.contains(":-") && !utf8.contains("-:")) {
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
