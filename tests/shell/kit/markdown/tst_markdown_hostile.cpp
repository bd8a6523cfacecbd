// Answers are outside input: whatever shape an agent sends, the parser and the block model give
// blocks back without crashing and in pieces of bounded size (bench_markdown_hostile reports the
// time). Deep nesting used to overflow the stack in recursive walks of the tree.
#include "MarkdownBlockModel.h"
#include "MarkdownParser.h"
#include "MarkdownTableBounds.h"
#include "WideMarkdownTable.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

extern void qml_register_types_Tovik_Kit();

class MarkdownHostileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qml_register_types_Tovik_Kit(); }
    void deepNestingParses_data();
    void deepNestingParses();
    void deepNestingRenders_data() { addShapeRows({100'000}); }
    void deepNestingRenders();
    void quotesWithTextAtEveryLevel();
    void wideTableIsCutAndSaysSo_data();
    void wideTableIsCutAndSaysSo();
    void wideTableIsCutWithoutTouchingOtherText();
    void cutNoteOnlyUnderTheTableThatWasCut();
    void manyWideDelimiterLikeRowsAreCut();

private:
    static void addShapeRows(const QList<int> &depths);
};

namespace {

using Shape = std::function<QString(int depth)>;

QString repeated(const char *piece, int times)
{
    return QString::fromLatin1(piece).repeated(times);
}

constexpr auto table = wideMarkdownTable;

} // namespace

void MarkdownHostileTest::deepNestingParses_data()
{
    addShapeRows({100, 2'600, 12'781, 100'000});
}

void MarkdownHostileTest::addShapeRows(const QList<int> &depths)
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("innermostText");
    const QList<QPair<const char *, Shape>> shapes = {
        {"quotes", [](int n) { return repeated(">", n) + "a"; }},
        {"spaced quotes", [](int n) { return repeated("> ", n) + "a"; }},
        {"bullets", [](int n) { return repeated("+ ", n) + "a"; }},
        {"numbered", [](int n) { return repeated("1. ", n) + "a"; }},
        {"quoted bullets", [](int n) { return repeated("> - ", n) + "a"; }},
        {"images", [](int n) { return repeated("![", n) + "a" + repeated("](u)", n); }},
        {"links", [](int n) { return repeated("[", n) + "a" + repeated("](https://example.com)", n); }},
        {"emphasis", [](int n) { return repeated("*", n) + "a" + repeated("*", n); }},
        {"strong and struck", [](int n) { return repeated("**~~", n) + "a" + repeated("~~**", n); }},
    };
    for (int depth : depths) {
        for (const auto &[name, shape] : shapes)
            QTest::addRow("%s at %d", name, depth) << shape(depth) << QStringLiteral("a");
    }
}

void MarkdownHostileTest::deepNestingParses()
{
    QFETCH(QString, markdown);
    QFETCH(QString, innermostText);
    const QList<MarkdownBlock> blocks = MarkdownParser::parse(markdown);
    QVERIFY(!blocks.isEmpty());
    bool textShown = false;
    for (const MarkdownBlock &block : blocks) {
        // Deeper nesting is drawn flat at the deepest level shown.
        QVERIFY(block.quoteDepth <= MarkdownParser::maxShownDepth);
        QVERIFY(block.listDepth <= MarkdownParser::maxShownDepth);
        textShown = textShown || block.plainText.contains(innermostText);
    }
    QVERIFY2(textShown, "the innermost text is shown");

    // The model takes the same input, and any HTML it holds nests no deeper than the cap.
    MarkdownBlockModel model;
    model.setMarkdown(markdown);
    model.waitForParsed();
    QVERIFY(model.rowCount() > 0 || model.pendingRows() > 0);
}

// The same shapes drawn in a window: the view settles and a frame comes.
void MarkdownHostileTest::deepNestingRenders()
{
    QFETCH(QString, markdown);
    static QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Tovik.Kit\nimport QtQuick\nMarkdownView { width: 492 }", QUrl());
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(view, qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(600, 500);
    view->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setProperty("markdown", markdown);
    auto *model = view->findChild<MarkdownBlockModel *>();
    QVERIFY(model);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isParsing() && model->pendingRows() == 0 && model->rowCount() > 0, 10'000);
    QTRY_VERIFY(view->height() > 0);  // laid out on the next frame
    QVERIFY(!window.grabWindow().isNull());
}

void MarkdownHostileTest::quotesWithTextAtEveryLevel()
{
    // Text at each level gives one block per level; none is indented past the cap.
    QString markdown;
    const int levels = 1'000;
    for (int level = 1; level <= levels; ++level)
        markdown += QString(level, u'>') + QStringLiteral(" level %1\n").arg(level);
    const QList<MarkdownBlock> blocks = MarkdownParser::parse(markdown);
    QCOMPARE(blocks.size(), levels);
    QCOMPARE(blocks.first().quoteDepth, 1);
    QCOMPARE(blocks.last().quoteDepth, MarkdownParser::maxShownDepth);
    QVERIFY(blocks.last().plainText.contains(QStringLiteral("level %1").arg(levels)));
}

void MarkdownHostileTest::wideTableIsCutAndSaysSo_data()
{
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("line feeds") << QStringLiteral("\n");
    QTest::newRow("carriage returns and line feeds") << QStringLiteral("\r\n");
}

void MarkdownHostileTest::wideTableIsCutAndSaysSo()
{
    QFETCH(QString, lineEnd);
    QString answer = QStringLiteral("Before\n\n") + table(50'000) + QStringLiteral("\nAfter");
    answer.replace(u'\n', lineEnd);
    const QList<MarkdownBlock> blocks = MarkdownParser::parse(answer);
    // Before, the table in pieces of bounded size, the note, after.
    QCOMPARE(blocks.first().plainText, QStringLiteral("Before"));
    QList<QList<QString>> rows;
    qsizetype next = 1;
    for (; next < blocks.size() && blocks[next].kind == MarkdownBlock::Kind::Table; ++next) {
        QCOMPARE(blocks[next].tableAlignments.size(), MarkdownParser::maxTableColumns);
        QCOMPARE(blocks[next].continuesPrevious, next > 1);
        rows += blocks[next].tableCells;
    }
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].size(), MarkdownParser::maxTableColumns);
    QVERIFY(rows[1].last().contains(QStringLiteral("c%1").arg(MarkdownParser::maxTableColumns - 1)));
    // The cut is said right below the table.
    QCOMPARE(blocks.size(), next + 2);
    QCOMPARE(blocks[next].kind, MarkdownBlock::Kind::Paragraph);
    QVERIFY2(blocks[next].plainText.contains(QStringLiteral("%1 columns").arg(MarkdownParser::maxTableColumns)),
             qPrintable(blocks[next].plainText));
    QCOMPARE(blocks[next + 1].plainText, QStringLiteral("After"));
}

void MarkdownHostileTest::wideTableIsCutWithoutTouchingOtherText()
{
    // A line of many bars that is no table row stays as written, and so does a table that fits.
    const QString bars = QStringLiteral("a |").repeated(200);
    const QList<MarkdownBlock> prose = MarkdownParser::parse(bars);
    QCOMPARE(prose.size(), 1);
    QCOMPARE(prose[0].plainText, bars.trimmed());

    const QList<MarkdownBlock> small = MarkdownParser::parse(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n"));
    QCOMPARE(small.size(), 1);
    QCOMPARE(small[0].tableAlignments.size(), 2);
}

void MarkdownHostileTest::cutNoteOnlyUnderTheTableThatWasCut()
{
    // Tables of exactly the shown width around a wider one, each right under a paragraph.
    const int shown = MarkdownParser::maxTableColumns;
    // Lines end as Markdown allows: a lone carriage return ends one as well.
    const QString markdown = QStringLiteral("One\rtwo\rthree\rfour\rfive\n") + table(shown) + QStringLiteral("\nSix\n") + table(shown + 16)
                             + QStringLiteral("\nSeven\r\n\r\n") + table(shown);
    // One letter per block: P a paragraph, T a table (its later pieces left out), N the note.
    QString shape;
    for (const MarkdownBlock &block : MarkdownParser::parse(markdown)) {
        if (block.kind == MarkdownBlock::Kind::Table)
            shape += block.continuesPrevious ? QString() : QStringLiteral("T");
        else
            shape += block.plainText.contains(QStringLiteral("%1 columns").arg(shown)) ? QStringLiteral("N") : QStringLiteral("P");
    }
    QCOMPARE(shape, QStringLiteral("PTPTNPT"));
}

void MarkdownHostileTest::manyWideDelimiterLikeRowsAreCut()
{
    // Every row looks like a delimiter row wider than the shown columns.
    const QByteArray row = QByteArray("|") + QByteArray("-|").repeated(MarkdownParser::maxTableColumns + 1);
    const int rows = 2'000;
    MarkdownTableBounds::Limits noCellsBound;  // the cut alone
    noCellsBound.tableCells = noCellsBound.answerCells = std::numeric_limits<qint64>::max();
    const QByteArray bounded = MarkdownTableBounds::apply((row + '\n').repeated(rows), noCellsBound).text;
    const QByteArray cutRow = QByteArray("|") + QByteArray("-|").repeated(MarkdownParser::maxTableColumns);
    QCOMPARE(bounded, (cutRow + '\n').repeated(rows));
}

QTEST_MAIN(MarkdownHostileTest)
#include "tst_markdown_hostile.moc"
