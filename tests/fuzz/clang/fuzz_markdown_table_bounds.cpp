// libFuzzer target: the table bounds against the Markdown library itself. The first byte picks
// the bounds (the app's, or small ones that any input soon passes); the rest is the answer.
// - Within the bounds (by the library's own reading of the answer: its tables, the cells of the
//   lines it splits and the header searches it makes), the library reads the bounded text as it
//   reads the answer: the same tree (a row may have lost only cells past its table's width).
//   Where a table may or may not go on (after a line that may end it, inside one paragraph as
//   the library reads it without tables), its rows are counted all the same, so a table's rest
//   may be shown as plain text before the library's own count reaches a bound: then only the
//   next check holds.
// - Over them, every letter and digit the library shows of the answer still shows, in the bounded
//   answer or its rests, as often (other characters may be syntax whose pairing a table's cells
//   change: backticks, asterisks, bars); unless a table was cut to its columns, whose cut cells
//   the note under it accounts for.
// Any difference aborts.
//
//   build/tests/fuzz/clang-build/fuzz_markdown_table_bounds -max_len=4096 corpus-markdown/

#include "CmarkHandles.h"
#include "MarkdownTableBounds.h"

#include <cmark-gfm-core-extensions.h>

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Document = CmarkDocument;

Document parseWithTables(const QByteArray &markdown)
{
    static const bool registered = (cmark_gfm_core_extensions_ensure_registered(), true);
    (void)registered;
    CmarkParser parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension("table"));
    cmark_parser_feed(parser.get(), markdown.constData(), size_t(markdown.size()));
    return Document(cmark_parser_finish(parser.get()));
}

// What the library reads of an answer: the characters it shows, and what its tables cost.
struct Reading {
    QHash<char32_t, int> shown;  // letters and digits: what no syntax consumes
    qint64 widestTable = 0;
    qint64 largestTable = 0;
    qint64 cells = 0;
    qint64 emptyCells = 0;  // an upper bound: filled-up cells and cells written empty alike
    QList<int> splitLines;  // lines of paragraphs, headings and tables (from 1)
};

void addShown(Reading &reading, const char *text)
{
    for (const char32_t c : QString::fromUtf8(text).toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            ++reading.shown[c];
    }
}

Reading read(cmark_node *document)
{
    Reading reading;
    CmarkIter iter(cmark_iter_new(document));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        if (event != CMARK_EVENT_ENTER)
            continue;
        const cmark_node_type type = cmark_node_get_type(node);
        if (const char *literal = cmark_node_get_literal(node))
            addShown(reading, literal);
        if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING || type == CMARK_NODE_TABLE) {
            for (int line = cmark_node_get_start_line(node); line <= cmark_node_get_end_line(node); ++line)
                reading.splitLines.append(line);
        }
        if (type == CMARK_NODE_TABLE) {
            const qint64 columns = cmark_gfm_extensions_get_table_columns(node);
            qint64 rows = 0;
            for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
                ++rows;
                for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                    reading.emptyCells += cmark_node_first_child(cell) ? 0 : 1;
            }
            // The bounds count the delimiter row's cells too.
            reading.widestTable = std::max(reading.widestTable, columns);
            reading.largestTable = std::max(reading.largestTable, (rows + 1) * columns);
            reading.cells += (rows + 1) * columns;
        }
    }
    return reading;
}

QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (const QString &line : QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        lines.append(line.toUtf8());
    return lines;
}

// An upper bound of the work of the library's header searches: for every line that may be a
// delimiter row, the lines above it back to the last blank one and their cells.
qint64 headerSearchWork(const QList<QByteArray> &lines)
{
    static const QRegularExpression delimiterLike(QStringLiteral("^[ \\t>]*[|:\\- \\t\\v\\f]*-[|:\\- \\t\\v\\f]*$"));
    qint64 work = 0;
    qint64 above = 0;
    for (const QByteArray &line : lines) {
        if (std::all_of(line.cbegin(), line.cend(), [](char c) { return c == ' ' || c == '\t'; })) {  // blank, as Markdown counts it
            above = 0;
            continue;
        }
        if (above > 0 && delimiterLike.match(QString::fromUtf8(line)).hasMatch())
            work += above;
        above += 1 + MarkdownTableBounds::cellCount(line);
    }
    return work;
}

bool isWithinBounds(const QByteArray &markdown, const Reading &reading, const MarkdownTableBounds::Limits &limits)
{
    if (reading.widestTable > limits.columns || reading.largestTable > limits.tableCells || reading.cells > limits.answerCells
        || reading.emptyCells > limits.emptyCells)
        return false;
    const QList<QByteArray> lines = linesOf(markdown);
    for (const int line : reading.splitLines) {
        if (line >= 1 && line <= lines.size() && MarkdownTableBounds::cellCount(lines[line - 1]) > limits.columns + 1)
            return false;
    }
    return headerSearchWork(lines) <= limits.headerSearchWork;
}

QByteArray xmlOf(cmark_node *document)
{
    char *xml = cmark_render_xml(document, CMARK_OPT_DEFAULT);
    const QByteArray copy(xml);
    std::free(xml);
    return copy;
}

[[noreturn]] void fail(const char *what, const QByteArray &markdown, const QByteArray &bounded)
{
    std::fprintf(stderr, "%s\n--- answer:\n%s\n--- bounded:\n%s\n", what, markdown.constData(), bounded.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    MarkdownTableBounds::Limits limits;
    if (data[0] % 2 == 1) {
        limits.columns = 3;
        limits.tableCells = 24;
        limits.answerCells = 40;
        limits.emptyCells = 6;
        limits.headerSearchWork = 60;
    }
    // The app's answers are text: valid UTF-8 (made so, as the app makes it) without NUL.
    const QByteArray markdown = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).toUtf8();
    if (markdown.contains('\0'))
        return 0;
    const MarkdownTableBounds::Result bounded = MarkdownTableBounds::apply(markdown, limits);

    const Document original = parseWithTables(markdown);
    const Reading expected = read(original.get());
    const bool isWithin = isWithinBounds(markdown, expected, limits);
    if (isWithin && bounded.rests.isEmpty()) {
        if (bounded.text != markdown && xmlOf(original.get()) != xmlOf(parseWithTables(bounded.text).get()))
            fail("read otherwise within the bounds", markdown, bounded.text);
        return 0;
    }
    if (!bounded.cutTableLines.isEmpty())
        return 0;
    const Document boundedDocument = parseWithTables(bounded.text);
    Reading shown = read(boundedDocument.get());
    for (const MarkdownTableBounds::Rest &rest : bounded.rests)
        addShown(shown, rest.text.toUtf8().constData());
    for (auto c = expected.shown.cbegin(); c != expected.shown.cend(); ++c) {
        if (shown.shown.value(c.key()) < c.value()) {
            const QString lost = QStringLiteral("a character lost over the bounds: U+%1, %2 of %3 shown")
                                     .arg(uint(c.key()), 4, 16, QLatin1Char('0'))
                                     .arg(shown.shown.value(c.key()))
                                     .arg(c.value());
            fail(qPrintable(lost), markdown, bounded.text);
        }
    }
    return 0;
}
