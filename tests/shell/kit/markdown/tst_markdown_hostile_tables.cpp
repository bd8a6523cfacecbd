// Tables in answers are outside input: the Markdown library splits rows into cells at a cost
// that grows with the square of a row's cells, makes a node for every cell (filling short rows
// up) and searches the paragraph above every line that looks like a delimiter row for a header.
// These tests check what it is given, whatever the line ends, quoting, escaping or which row is
// wide, and that nothing past the bounds is lost.
#include "MarkdownBlockModel.h"
#include "MarkdownParser.h"
#include "MarkdownTableBounds.h"

#include <QRegularExpression>
#include <QTest>

class MarkdownHostileTablesTest : public QObject {
    Q_OBJECT

private slots:
    void cellsAreCountedAsTheLibraryCountsThem_data();
    void cellsAreCountedAsTheLibraryCountsThem();
    void hostileTablesAreBounded_data();
    void hostileTablesAreBounded();
    void rowsPastTheCellBoundsShowAsPlainText_data();
    void rowsPastTheCellBoundsShowAsPlainText();
    void tablesPastTheAnswersBoundAreNotedOnce();
    void ordinaryTablesAreLeftAlone();
    void textThatIsNoTableReachesTheLibraryAsWritten_data();
    void textThatIsNoTableReachesTheLibraryAsWritten();
    void aTablesRestEndsWhereTheTableEnds();
    void costlyAnswersParseInTheBackgroundWhateverTheirLength_data();
    void costlyAnswersParseInTheBackgroundWhateverTheirLength();
    void cheapAnswersShowAtOnce();
};

namespace {

const MarkdownTableBounds::Limits limits;

QString header(int columns)
{
    QString header = QStringLiteral("|"), rule = QStringLiteral("|");
    for (int column = 0; column < columns; ++column) {
        header += QStringLiteral(" h%1 |").arg(column);
        rule += QStringLiteral("---|");
    }
    return header + u'\n' + rule + u'\n';
}

QString wideTable(int columns)
{
    return header(columns) + QStringLiteral("|") + QStringLiteral(" c |").repeated(columns) + u'\n';
}

QString quoted(QString text, const QString &prefix = QStringLiteral("> "))
{
    text.chop(1);
    return prefix + text.replace(u'\n', u'\n' + prefix) + u'\n';
}

QStringList linesOf(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

// Lines that the library may take for delimiter rows (after block quote marks and indentation).
bool looksLikeDelimiterRow(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral("^[ \t>]*[|:\\- \t]*$"));
    const QString content = line.trimmed();
    return pattern.match(line).hasMatch() && line.contains(u'|') && line.contains(u'-') && !content.startsWith(u'>');
}

// An upper bound of the lines the library splits into cells in its search for headers: for each
// line that looks like a delimiter row, every line above it up to the last blank line.
qint64 headerSearchLines(const QByteArray &text)
{
    qint64 work = 0;
    qint64 above = 0;
    for (const QString &line : linesOf(text)) {
        const bool blank = QStringView(line).trimmed().isEmpty() || QRegularExpression(QStringLiteral("^[ \t>]*$")).match(line).hasMatch();
        if (blank) {
            above = 0;
            continue;
        }
        if (above > 0 && looksLikeDelimiterRow(line))
            work += above;
        ++above;
    }
    return work;
}

qsizetype tableCells(const QList<MarkdownBlock> &blocks)
{
    qsizetype cells = 0;
    for (const MarkdownBlock &block : blocks) {
        for (const QList<QString> &row : block.tableCells)
            cells += row.size();
    }
    return cells;
}

// The text of the blocks, a paragraph's pieces joined again.
QString allText(const QList<MarkdownBlock> &blocks)
{
    QString text;
    for (const MarkdownBlock &block : blocks)
        text += (block.continuesPrevious ? QString() : QStringLiteral("\n")) + block.plainText;
    return text;
}

} // namespace

void MarkdownHostileTablesTest::cellsAreCountedAsTheLibraryCountsThem_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("indent");  // of the delimiter row under it
    QTest::newRow("bars around") << QStringLiteral("| a | b |") << QString();
    QTest::newRow("no bars around") << QStringLiteral("a | b") << QString();
    QTest::newRow("text after the last bar") << QStringLiteral("| a | b | c") << QString();
    QTest::newRow("spaces after the last bar") << QStringLiteral("| a | b |   ") << QString();
    QTest::newRow("empty cells") << QStringLiteral("||||") << QString();
    QTest::newRow("escaped bar") << QStringLiteral("| a \\| b | c |") << QString();
    QTest::newRow("backslash, then escaped bar") << QStringLiteral("| a \\\\| b | c |") << QString();
    QTest::newRow("backslash before a letter") << QStringLiteral("| a \\b | c |") << QString();
    QTest::newRow("indented") << QStringLiteral("   | a | b | c | d |") << QString();
    QTest::newRow("in a list item") << QStringLiteral("- | a | b | c |") << QStringLiteral("  ");
    QTest::newRow("in a numbered list item") << QStringLiteral("12. a | b") << QStringLiteral("    ");
}

// The count that decides where rows are cut agrees with the library: a delimiter row of that
// many cells makes a table of that many columns under the row.
void MarkdownHostileTablesTest::cellsAreCountedAsTheLibraryCountsThem()
{
    QFETCH(QString, row);
    QFETCH(QString, indent);
    const int cells = MarkdownTableBounds::cellCount(row.toUtf8());
    QVERIFY(cells > 0);
    const QList<MarkdownBlock> blocks = MarkdownParser::parse(row + u'\n' + indent + QStringLiteral("|---").repeated(cells) + u'|');
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0].kind, MarkdownBlock::Kind::Table);
    QCOMPARE(blocks[0].tableAlignments.size(), cells);
}

void MarkdownHostileTablesTest::hostileTablesAreBounded_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("shownText");  // text of the answer that must still be shown
    const QString twoColumns = header(2);
    QTest::newRow("body row of 32,500 cells under two columns") << twoColumns + QStringLiteral("|") + QStringLiteral("x|").repeated(32'500) + u'\n'
                                                                << QStringLiteral("h1");
    QTest::newRow("body row of cells of escaped bars") << twoColumns + QStringLiteral("|") + QStringLiteral("\\||").repeated(21'700) + u'\n'
                                                       << QStringLiteral("h1");
    QTest::newRow("wide body row in a block quote, lines ending in CR")
        << quoted(twoColumns + QStringLiteral("|") + QStringLiteral("x|").repeated(32'500) + u'\n').replace(u'\n', u'\r') << QStringLiteral("h1");
    QTest::newRow("50,000 columns, lines ending in CR") << wideTable(50'000).replace(u'\n', u'\r') << QStringLiteral("64 columns");
    QTest::newRow("50,000 columns, lines ending in CR LF") << wideTable(50'000).replace(u'\n', QStringLiteral("\r\n")) << QStringLiteral("64 columns");
    QTest::newRow("50,000 columns in a block quote") << quoted(wideTable(50'000)) << QStringLiteral("64 columns");
    QTest::newRow("50,000 columns in nested block quotes") << quoted(wideTable(50'000), QStringLiteral(">>  > ")) << QStringLiteral("64 columns");
    QTest::newRow("50,000 columns in a list item") << QStringLiteral("- ") + quoted(wideTable(50'000), QStringLiteral("  ")).mid(2)
                                                   << QStringLiteral("64 columns");
    QTest::newRow("64 columns over 28,000 one-character rows") << header(64) + QStringLiteral("x\n").repeated(28'000) << QStringLiteral("x\nx");
    QTest::newRow("wide line in the paragraph above a table") << QStringLiteral("x|").repeated(30'000) + u'\n' + twoColumns
                                                              << QStringLiteral("x|").repeated(30'000);
    QTest::newRow("wide header over a narrow delimiter row") << QStringLiteral("x|").repeated(30'000) + QStringLiteral("\n|---|---|\n")
                                                             << QStringLiteral("x|").repeated(30'000);
    QTest::newRow("narrow header over a wide delimiter row") << QStringLiteral("a|b\n") + QStringLiteral("---|").repeated(30'000) + u'\n'
                                                             << QStringLiteral("---|").repeated(30'000);
    // A line of a vertical tab or form feed is no blank line: the table runs on over it.
    const QList<std::pair<QString, QString>> spaces = {{QStringLiteral("\v"), QStringLiteral("vertical tab")},
                                                        {QStringLiteral("\f"), QStringLiteral("form feed")}};
    for (const auto &[space, name] : spaces) {
        const QString rows = header(64) + space + u'\n' + QStringLiteral("x\n").repeated(28'000);
        QTest::newRow(qPrintable(QStringLiteral("28,000 rows after a line of a %1").arg(name))) << rows << QStringLiteral("x\nx");
        QTest::newRow(qPrintable(QStringLiteral("the same in a block quote (%1)").arg(name))) << quoted(rows) << QStringLiteral("x\nx");
        QTest::newRow(qPrintable(QStringLiteral("the same in a list item (%1)").arg(name)))
            << QStringLiteral("- ") + quoted(rows, QStringLiteral("  ")).mid(2) << QStringLiteral("x\nx");
    }
    QTest::newRow("a table without bars over 100,000 rows") << QStringLiteral("a\n:-\n") + QStringLiteral("x\n").repeated(100'000) << QStringLiteral("x\nx");
    QTest::newRow("delimiter rows of two widths") << QStringLiteral("a\n") + QStringLiteral("-|-\n-|-|-\n").repeated(20'000)
                                                  << QStringLiteral("-|-|-");
}

// What the library is given has few cells per line, few cells in all and few lines searched for
// headers; the answer's text is still shown (or a note says what was cut).
void MarkdownHostileTablesTest::hostileTablesAreBounded()
{
    QFETCH(QString, markdown);
    QFETCH(QString, shownText);
    const MarkdownTableBounds::Result bounded = MarkdownTableBounds::apply(markdown.toUtf8());
    int widest = 0;
    for (const QString &line : linesOf(bounded.text))
        widest = qMax(widest, MarkdownTableBounds::cellCount(line.toUtf8()));
    QVERIFY2(widest <= limits.columns + 1, qPrintable(QStringLiteral("a line of %1 cells").arg(widest)));
    QVERIFY2(headerSearchLines(bounded.text) <= limits.headerSearchWork, qPrintable(QString::number(headerSearchLines(bounded.text))));

    const QList<MarkdownBlock> blocks = MarkdownParser::parse(markdown);
    QVERIFY(tableCells(blocks) <= limits.answerCells);
    QVERIFY2(allText(blocks).contains(shownText), qPrintable(allText(blocks).left(300)));
    for (const MarkdownBlock &block : blocks) {
        if (block.kind == MarkdownBlock::Kind::Table)
            QVERIFY(block.tableAlignments.size() <= limits.columns);
    }
}

void MarkdownHostileTablesTest::rowsPastTheCellBoundsShowAsPlainText_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("shownRows");     // the rows of the table shown as a table, header included
    QTest::addColumn<QString>("note");      // what the note under them says
    QTest::addColumn<QString>("plainRest");  // the rows after them, as plain text
    QTest::addColumn<int>("quoteDepth");

    const int emptyBound = int(limits.emptyCells);
    // Each one-cell row leaves 63 of 64 cells empty.
    const int shortRowsShown = emptyBound / 63;
    QTest::newRow("short rows") << header(64) + QStringLiteral("x\n").repeated(28'000) + QStringLiteral("\nAfter")
                                << 1 + shortRowsShown << QStringLiteral("more than %1 cells empty").arg(emptyBound)
                                << QStringLiteral("x\n").repeated(28'000 - shortRowsShown).chopped(1) << 0;
    QTest::newRow("short rows in a block quote") << quoted(header(64) + QStringLiteral("x\n").repeated(100) + QStringLiteral("x\n")) + QStringLiteral("\nAfter")
                                                 << 1 + shortRowsShown << QStringLiteral("more than %1 cells empty").arg(emptyBound)
                                                 << QStringLiteral("x\n").repeated(101 - shortRowsShown).chopped(1) << 1;

    const int tableRows = int(limits.tableCells / 8);  // rows of eight cells, the delimiter row's included
    QString rows;
    for (int row = 0; row < tableRows + 10; ++row)
        rows += QStringLiteral("|%1|b|c|d|e|f|g|h|\n").arg(row);
    QString rest;
    for (int row = tableRows - 2; row < tableRows + 10; ++row)
        rest += QStringLiteral("|%1|b|c|d|e|f|g|h|\n").arg(row);
    rest.chop(1);
    QTest::newRow("many rows") << header(8) + rows + QStringLiteral("\nAfter") << tableRows - 1
                               << QStringLiteral("more than %1 cells").arg(limits.tableCells) << rest << 0;

    // Three tables of 24,000 cells: the third passes the answer's bound.
    const int rowsEach = 24'000 / 8 - 2;
    const QString table = header(8) + QStringLiteral("|a|b|c|d|e|f|g|h|\n").repeated(rowsEach);
    const int thirdShown = int(limits.answerCells - 2 * 24'000) / 8;
    QTest::newRow("many tables") << table + u'\n' + table + u'\n' + table + QStringLiteral("\nAfter") << thirdShown - 1
                                 << QStringLiteral("more than %1 table cells").arg(limits.answerCells)
                                 << QStringLiteral("|a|b|c|d|e|f|g|h|\n").repeated(rowsEach + 2 - thirdShown).chopped(1) << 0;
}

// The table keeps its rows up to a bound; a note says so under it, and the rows after it come
// as plain text, in the table's place (inside its block quote), before what follows the table.
void MarkdownHostileTablesTest::rowsPastTheCellBoundsShowAsPlainText()
{
    QFETCH(QString, markdown);
    QFETCH(int, shownRows);
    QFETCH(QString, note);
    QFETCH(QString, plainRest);
    QFETCH(int, quoteDepth);
    const QList<MarkdownBlock> blocks = MarkdownParser::parse(markdown);
    QVERIFY(!blocks.isEmpty());
    QCOMPARE(blocks.last().plainText, QStringLiteral("After"));
    QCOMPARE(blocks.last().quoteDepth, 0);

    // The last table (the one cut), its note and its rest.
    qsizetype noteAt = blocks.size() - 1;
    while (noteAt > 0 && !blocks[noteAt].plainText.contains(note))
        --noteAt;
    QVERIFY2(noteAt > 0, "a note under the table");
    QCOMPARE(blocks[noteAt].quoteDepth, quoteDepth);
    qsizetype tableRows = 0;
    for (qsizetype block = noteAt - 1; block >= 0 && blocks[block].kind == MarkdownBlock::Kind::Table; --block) {
        tableRows += blocks[block].tableCells.size();
        if (!blocks[block].continuesPrevious)
            break;
    }
    QCOMPARE(tableRows, shownRows);
    QString rest;
    for (qsizetype block = noteAt + 1; block + 1 < blocks.size(); ++block) {
        QCOMPARE(blocks[block].kind, MarkdownBlock::Kind::Paragraph);
        QCOMPARE(blocks[block].quoteDepth, quoteDepth);
        QVERIFY(blocks[block].plainText.size() <= MarkdownParser::maxParagraphPieceChars);
        QVERIFY(blocks[block].html.count(QStringLiteral("<br>")) < MarkdownParser::maxParagraphPieceLines);
        rest += blocks[block].plainText;
    }
    QCOMPARE(rest, plainRest);
}

void MarkdownHostileTablesTest::tablesPastTheAnswersBoundAreNotedOnce()
{
    // Twelve tables of 8,008 cells: the ninth passes the answer's bound, and the three after it
    // come whole as plain text, their headers' bars and all.
    const QString table = header(8) + QStringLiteral("|a|b|c|d|e|f|g|h|\n").repeated(999);
    const QList<MarkdownBlock> blocks = MarkdownParser::parse((table + u'\n').repeated(12));
    qsizetype notes = 0;
    for (const MarkdownBlock &block : blocks)
        notes += block.plainText.contains(QStringLiteral("table cells")) ? 1 : 0;
    QCOMPARE(notes, 1);
    QVERIFY(tableCells(blocks) <= limits.answerCells);
    QCOMPARE(allText(blocks).count(QStringLiteral("| h7 |")), 3);
}

void MarkdownHostileTablesTest::ordinaryTablesAreLeftAlone()
{
    // Tables within the bounds, in any setting, reach the library as they were written.
    const QString body = QStringLiteral("| 1 | two \\| three | `a\\|b` |\n").repeated(200);
    const QStringList answers = {
        header(3) + body,
        quoted(header(3) + body),
        QStringLiteral("Text above\n") + header(3) + body + QStringLiteral("\nText | with | bars | below\n"),
        (header(64) + QStringLiteral("|") + QStringLiteral(" c |").repeated(64) + u'\n').repeated(3).replace(u'\n', QStringLiteral("\r\n")),
        QStringLiteral("a |").repeated(500) + u'\n',
        QStringLiteral("```\n") + QStringLiteral("|").repeated(500) + QStringLiteral("\n```\n"),
    };
    for (const QString &answer : answers) {
        const MarkdownTableBounds::Result bounded = MarkdownTableBounds::apply(answer.toUtf8());
        QCOMPARE(bounded.text, answer.toUtf8());
        QVERIFY(bounded.rests.isEmpty());
        QVERIFY(bounded.cutTableLines.isEmpty());
    }
}

void MarkdownHostileTablesTest::textThatIsNoTableReachesTheLibraryAsWritten_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("shownText");  // what one block shows of it, whole
    const QString wideRow = QStringLiteral("|") + QStringLiteral(" c |").repeated(80);
    const auto fenced = [](const QString &code, const QString &info = QString()) {
        return QStringLiteral("```") + info + u'\n' + code + QStringLiteral("\n```\n");
    };
    const QString pairs = QStringLiteral("Name  | Value\n------|------\nalpha | 1 | 2");
    const QString markdownTable = QStringLiteral("| a | b | c |\n| --- | --- |\n| 1 | 2 | 3 |");
    QTest::newRow("row wider than its table, in a fence") << fenced(pairs) << pairs;
    QTest::newRow("header wider than its delimiter row, in a fence") << fenced(markdownTable, QStringLiteral("markdown")) << markdownTable;
    QTest::newRow("in a tilde fence in a block quote") << QStringLiteral("> ~~~\n> ") + QString(pairs).replace(u'\n', QStringLiteral("\n> ")) + QStringLiteral("\n> ~~~\n")
                                                       << pairs;
    QTest::newRow("in indented code") << QStringLiteral("Text\n\n    ") + QString(pairs).replace(u'\n', QStringLiteral("\n    ")) + u'\n' << pairs;
    QTest::newRow("in indented code in a list item") << QStringLiteral("- Item\n\n      ") + QString(pairs).replace(u'\n', QStringLiteral("\n      ")) + u'\n'
                                                     << pairs;
    QTest::newRow("in an HTML block") << QStringLiteral("<pre>\n") + pairs + QStringLiteral("\n</pre>\n") << QStringLiteral("<pre>\n") + pairs + QStringLiteral("\n</pre>");
    QTest::newRow("wide row in a fence under a table") << header(2) + QStringLiteral("|a|b|\n") + fenced(QStringLiteral("x|y\n-|-\n") + wideRow)
                                                       << QStringLiteral("x|y\n-|-\n") + wideRow;
    QTest::newRow("delimiter row the library rejects") << QStringLiteral("|a|b|\n|-:-:|\n|c|d|e|\n") << QStringLiteral("|a|b| |-:-:| |c|d|e|");
    QTest::newRow("delimiter row with an empty cell") << QStringLiteral("|a|b|\n|-||\n|-|-|x\n") << QStringLiteral("|a|b| |-|| |-|-|x");
    QTest::newRow("header wider than its delimiter row, a code span below")
        << QStringLiteral("| a | b | c |\n| --- | --- |\n| `1|2|3|4` |\n") << QStringLiteral("| a | b | c | | --- | --- | | 1|2|3|4 |");
    QTest::newRow("a heading's underline is no delimiter row") << QStringLiteral("a\n--\nb|c|d\n") << QStringLiteral("b|c|d");
    QTest::newRow("a lazy line is no delimiter row") << QStringLiteral("> a|b\n-|-\nc|d|e\n") << QStringLiteral("a|b -|- c|d|e");
    QTest::newRow("a lazy line in a list item is no delimiter row") << QStringLiteral("- a|b\n-|-\nc|d|e\n") << QStringLiteral("a|b -|- c|d|e");
    QTest::newRow("an indented delimiter row opens no table") << QStringLiteral("a|b\n    -|-\nc|d|e\n") << QStringLiteral("a|b -|- c|d|e");
    QTest::newRow("indented code right under a table") << header(2) + QStringLiteral("    ") + wideRow + u'\n' << wideRow;
    QTest::newRow("indented code under a table, tab first") << header(2) + QStringLiteral(" \t") + wideRow + u'\n' << wideRow;
    QTest::newRow("HTML that interrupts no paragraph, right under a table")
        << header(2) + QStringLiteral("<span title=\"a|b\">\n") + wideRow + u'\n' << QStringLiteral("<span title=\"a|b\">\n") + wideRow;
    QTest::newRow("a quote mark after four spaces is text") << QStringLiteral("x\n     >|a|b\n-|-\n1|2|3\n") << QStringLiteral("x >|a|b -|- 1|2|3");
    QTest::newRow("HTML block right under a table") << header(2) + QStringLiteral("<div title=\"a|b|c|d\">\n") + wideRow + u'\n'
                                                    << QStringLiteral("<div title=\"a|b|c|d\">\n") + wideRow;
}

// Code, HTML and text that the library makes no table of keep every character, bars and all,
// whatever rows of tables they hold or resemble.
void MarkdownHostileTablesTest::textThatIsNoTableReachesTheLibraryAsWritten()
{
    QFETCH(QString, markdown);
    QFETCH(QString, shownText);
    QCOMPARE(QString::fromUtf8(MarkdownTableBounds::apply(markdown.toUtf8()).text), markdown);
    QStringList shown;
    for (const MarkdownBlock &block : MarkdownParser::parse(markdown))
        shown.append(block.plainText);
    QVERIFY2(shown.contains(shownText), qPrintable(shown.join(QStringLiteral("\n----\n"))));
}

// Rows past a bound are taken out up to the line that ends the table, here a list item right
// under it: what follows is read as it would be after the table.
void MarkdownHostileTablesTest::aTablesRestEndsWhereTheTableEnds()
{
    const QString markdown = header(64) + QStringLiteral("x\n").repeated(100) + QStringLiteral("2. item\n   `a|b`\n");
    const QList<MarkdownBlock> blocks = MarkdownParser::parse(markdown);
    QVERIFY(!blocks.isEmpty());
    QCOMPARE(blocks.last().marker, QStringLiteral("2."));
    QCOMPARE(blocks.last().plainText, QStringLiteral("item a|b"));
    QVERIFY(!allText(blocks).contains(QStringLiteral("x\n2.")));
}

void MarkdownHostileTablesTest::costlyAnswersParseInTheBackgroundWhateverTheirLength_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("24,000 empty cells in 27 KB") << header(8) + QStringLiteral("|||||||||\n").repeated(3'000);
    QTest::newRow("64 columns over 1,000 short rows in 2 KB") << header(64) + QStringLiteral("x\n").repeated(1'000);
    QString quotes;
    for (int level = 1; level <= 180; ++level)
        quotes += QString(level, u'>') + QStringLiteral(" a\n");
    QTest::newRow("quotes 180 deep with text at each level in 16 KB") << quotes;
    QTest::newRow("4,000 list items in 16 KB") << QStringLiteral("- a\n").repeated(4'000);
    QTest::newRow("paragraphs of 60 KB") << QStringLiteral("Some **bold** words and `code`.\n\n").repeated(1'800);
}

// An answer that may take more than a part of a frame to parse is parsed off the window's
// thread, short as it may be; a beginning that parses quickly shows at once meanwhile.
void MarkdownHostileTablesTest::costlyAnswersParseInTheBackgroundWhateverTheirLength()
{
    QFETCH(QString, markdown);
    QVERIFY(MarkdownParser::estimatedWork(markdown, MarkdownBlockModel::maxForegroundParseWork + 1) > MarkdownBlockModel::maxForegroundParseWork);
    MarkdownBlockModel model;
    model.setMarkdown(markdown);
    QVERIFY(model.isParsing());
    QVERIFY(!model.blocks().isEmpty());  // the beginning; a long one is shown from the next frame on
    QTRY_VERIFY(model.rowCount() > 0);
    model.revealAll();
    QCOMPARE(model.blocks(), MarkdownParser::parse(markdown));
}

void MarkdownHostileTablesTest::cheapAnswersShowAtOnce()
{
    // An ordinary answer with a table is parsed at once and shows on the first frame.
    const QString answer = QStringLiteral("# Scan\n\n") + header(4) + QStringLiteral("| a | b | c | d |\n").repeated(40)
                           + QStringLiteral("\nAll **clean**.\n").repeated(20);
    MarkdownBlockModel model;
    model.setMarkdown(answer);
    QVERIFY(!model.isParsing());
    QCOMPARE(model.blocks(), MarkdownParser::parse(answer));
    QVERIFY(model.rowCount() > 0);
}

QTEST_MAIN(MarkdownHostileTablesTest)
#include "tst_markdown_hostile_tables.moc"
