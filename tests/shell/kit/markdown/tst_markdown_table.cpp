// Tables in answers: the table model keeps the rows that stay while an answer streams, and a
// table view builds only the cells in sight, so a wide table (or an answer of many table rows)
// costs no more than the part of it on screen.
#include "MarkdownBlockModel.h"
#include "MarkdownTableModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

extern void qml_register_types_Tovik_Kit();

class MarkdownTableTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qml_register_types_Tovik_Kit(); }
    void modelKeepsRowsThatStay_data();
    void modelKeepsRowsThatStay();
    void shortLastRowAndWidths();
    void stripesRunOverTheWholeTable_data();
    void stripesRunOverTheWholeTable();
    void wideTableBuildsOnlyCellsInSight();
    void rowsKeepTheirTallestCell();
    void tableHasItsHeightBeforeLayout();
    void longAnswerFillsItsFirstScreenOverFrames();
    void cellsBreakOnlyBetweenWords_data();
    void cellsBreakOnlyBetweenWords();
    void wideTableScrollsSideways_data();
    void wideTableScrollsSideways();
    void longTableScrollsSidewaysAsOne();
};

namespace {

QVariantList cellsOf(const QStringList &texts)
{
    QVariantList cells;
    for (const QString &text : texts)
        cells.append(QVariantMap{{QStringLiteral("text"), text}});
    return cells;
}

QString table(int columns, int rows, const QString &cellText)
{
    QString header = "|", rule = "|", row = "|";
    for (int column = 0; column < columns; ++column) {
        header += QStringLiteral(" h%1 |").arg(column);
        rule += "---|";
        row += QStringLiteral(" %1%2 |").arg(cellText).arg(column);
    }
    return header + "\n" + rule + "\n" + (row + "\n").repeated(rows);
}

QList<QQuickItem *> itemsBelow(QQuickItem *root, const char *className)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> items{root};
    for (qsizetype at = 0; at < items.size(); ++at) {
        items.append(items[at]->childItems());
        if (items[at]->inherits(className) && items[at]->isVisible())
            found.append(items[at]);
    }
    return found;
}

QList<QQuickItem *> itemsBelowAll(QQuickItem *root)
{
    QList<QQuickItem *> items{root};
    for (qsizetype at = 0; at < items.size(); ++at)
        items.append(items[at]->childItems());
    return items;
}

QString textOf(QQuickItem *textEdit)
{
    QString text;
    QMetaObject::invokeMethod(textEdit, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                              Q_ARG(int, textEdit->property("length").toInt()));
    return text;
}

struct Shown {
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    QQmlEngine *engine = nullptr;
    Shown() = default;
    Shown(Shown &&) = default;
    ~Shown()
    {
        if (engine)
            engine->setIncubationController(nullptr);
    }
};

// A chat-like scroller at the window's size with a Markdown answer in it.
Shown show(QQmlEngine &engine, const QString &markdown)
{
    Shown shown;
    QQmlComponent component(&engine);
    component.setData("import Tovik.Kit\nimport QtQuick\n"
                      "Flickable { width: 600; height: 500; contentHeight: answer.height\n"
                      "  property alias answer: answer\n"
                      "  MarkdownView { id: answer; width: 472 } }",
                      QUrl());
    shown.root.reset(qobject_cast<QQuickItem *>(component.create()));
    if (!shown.root) {
        qWarning() << component.errorString();
        return shown;
    }
    // As in the app, whose window drives the engine's asynchronous incubation.
    shown.engine = &engine;
    engine.setIncubationController(shown.window->incubationController());
    shown.window->resize(600, 500);
    shown.root->setParentItem(shown.window->contentItem());
    shown.window->show();
    if (!QTest::qWaitForWindowExposed(shown.window.get()))
        return shown;
    shown.root->property("answer").value<QQuickItem *>()->setProperty("markdown", markdown);
    return shown;
}

} // namespace

void MarkdownTableTest::modelKeepsRowsThatStay_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("columnsAfter");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("insertedRows");
    QTest::addColumn<int>("removedRows");
    QTest::addColumn<QList<int>>("changedRows");
    const QStringList twoRows{"a", "b", "c", "d"};
    // A streamed row comes in: the rows before keep their cells.
    QTest::newRow("row added") << twoRows << QStringList{"a", "b", "c", "d", "e", "f"} << 2 << false << 1 << 0
                               << QList<int>{};
    QTest::newRow("cell grows") << twoRows << QStringList{"a", "b", "c", "dd"} << 2 << false << 0 << 0
                                << QList<int>{1};
    QTest::newRow("row gone") << twoRows << QStringList{"a", "b"} << 2 << false << 0 << 1 << QList<int>{};
    QTest::newRow("same cells") << twoRows << twoRows << 2 << false << 0 << 0 << QList<int>{};
    QTest::newRow("other columns") << twoRows << twoRows << 4 << true << 0 << 0 << QList<int>{};
    // A view that laid out an empty table takes no inserted rows: the first rows make a new table.
    QTest::newRow("first rows") << QStringList{} << twoRows << 2 << true << 0 << 0 << QList<int>{};
}

void MarkdownTableTest::modelKeepsRowsThatStay()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, columnsAfter);
    QFETCH(bool, reset);
    QFETCH(int, insertedRows);
    QFETCH(int, removedRows);
    QFETCH(QList<int>, changedRows);

    MarkdownTableModel model;
    model.setColumns(2);
    model.setCells(cellsOf(before));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setColumns(columnsAfter);
    model.setCells(cellsOf(after));

    QCOMPARE(resets.size() > 0, reset);
    int insertedCount = 0, removedCount = 0;
    for (const QList<QVariant> &signal : std::as_const(inserted))
        insertedCount += signal.at(2).toInt() - signal.at(1).toInt() + 1;
    for (const QList<QVariant> &signal : std::as_const(removed))
        removedCount += signal.at(2).toInt() - signal.at(1).toInt() + 1;
    QCOMPARE(insertedCount, insertedRows);
    QCOMPARE(removedCount, removedRows);
    QList<int> changedAt;
    for (const QList<QVariant> &signal : std::as_const(changed)) {
        for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row) {
            if (!changedAt.contains(row))
                changedAt.append(row);
        }
    }
    if (!reset)
        QCOMPARE(changedAt, changedRows);
    // Whatever came before, the model now holds the new cells.
    QCOMPARE(model.rowCount(), (int(after.size()) + columnsAfter - 1) / columnsAfter);
    QCOMPARE(model.data(model.index(0, 0), MarkdownTableModel::TextRole).toString(), after.value(0));
}

void MarkdownTableTest::shortLastRowAndWidths()
{
    MarkdownTableModel model;
    model.setColumns(3);
    model.setColumnWidths({100, 50});
    model.setLineHeight(19);
    QVariantList cells = cellsOf({"h1", "h2", "h3", "x"});
    cells[3] = QVariantMap{{QStringLiteral("text"), "x"}, {QStringLiteral("striped"), true}};
    model.setCells(cells);

    QCOMPARE(model.rowCount(), 2);
    // The missing cells of a short row are empty and striped like their row.
    const QModelIndex missing = model.index(1, 2);
    QCOMPARE(model.data(missing, MarkdownTableModel::TextRole).toString(), QString());
    QCOMPARE(model.data(missing, MarkdownTableModel::StripedRole).toBool(), true);
    // A column without a width of its own takes the last one given.
    QCOMPARE(model.columnWidth(2), 50.0);
    QCOMPARE(model.data(missing, MarkdownTableModel::ColumnWidthRole).toDouble(), 50.0);
    // Neighbours share their 1-pixel border.
    QCOMPARE(model.totalWidth(), 200.0 - 2);
    // Two rows of one line each, with their padding.
    QCOMPARE(model.estimatedHeight(), 2 * (19.0 + 12) - 1);
}

void MarkdownTableTest::stripesRunOverTheWholeTable_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("bodyRows");
    QTest::newRow("one piece") << 2 << 5;
    QTest::newRow("one row per piece") << 64 << 4;
    QTest::newRow("one row per piece, 33 columns") << 33 << 5;
    QTest::newRow("pieces of 32 rows") << 2 << 40;
}

// A table cut into pieces is tinted as the whole table would be: the header and the first body
// row plain, then every other row tinted, whichever piece a row falls in.
void MarkdownTableTest::stripesRunOverTheWholeTable()
{
    QFETCH(int, columns);
    QFETCH(int, bodyRows);
    MarkdownBlockModel model;
    model.setMarkdown(table(columns, bodyRows, QStringLiteral("c")));
    model.revealAll();
    QList<bool> striped;
    for (int block = 0; block < model.rowCount(); ++block) {
        const QVariantList cells = model.data(model.index(block), MarkdownBlockModel::TableCellsRole).toList();
        for (qsizetype cell = 0; cell < cells.size(); cell += columns)
            striped.append(cells[cell].toMap().value(QStringLiteral("striped")).toBool());
    }
    QCOMPARE(striped.size(), bodyRows + 1);
    for (int row = 0; row <= bodyRows; ++row)
        QVERIFY2(striped[row] == (row > 0 && row % 2 == 0), qPrintable(QStringLiteral("row %1").arg(row)));
}

void MarkdownTableTest::rowsKeepTheirTallestCell()
{
    MarkdownTableModel model;
    model.setColumns(2);
    model.setCells(cellsOf({"a", "b", "c", "d"}));
    // Not seen yet: the view measures the row itself.
    QCOMPARE(model.rowHeight(0), -1.0);
    struct Step { int row, column; qreal height; bool changes; qreal rowHeight; };
    const QList<Step> steps = {
        {0, 0, 31, true, 31},   // first cell seen
        {0, 1, 70, true, 70},   // a taller one
        {0, 0, 31, false, 70},  // told again, nothing new
        {0, 1, 50, true, 50},   // the tallest shrank (its text changed)
        {0, 0, 60, true, 60},
        {1, 1, 31, true, 31},   // rows are apart
        {5, 0, 99, false, -1},  // no such row
    };
    for (const Step &step : steps) {
        QCOMPARE(model.noteCellHeight(step.row, step.column, step.height), step.changes);
        QCOMPARE(model.rowHeight(qMin(step.row, 1)), step.row > 1 ? 31.0 : step.rowHeight);
    }
    QCOMPARE(model.rowHeight(0), 60.0);
    // Another shape forgets them.
    model.setColumns(4);
    QCOMPARE(model.rowHeight(0), -1.0);
}

// 64 columns in a 472-wide answer: a few columns are in sight, and only their cells are built.
// Scrolled to its end, the table shows its last column.
void MarkdownTableTest::wideTableBuildsOnlyCellsInSight()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const int rows = 3;
    Shown shown = show(engine, table(64, rows, QStringLiteral("c")));
    QVERIFY(shown.root);
    auto *answer = shown.root->property("answer").value<QQuickItem *>();
    auto cellShown = [&](QQuickItem *within, const QString &text) {
        for (QQuickItem *cell : itemsBelow(within, "QQuickTextEdit")) {
            const qreal x = cell->mapToItem(within, QPointF()).x();
            if (textOf(cell) == text && x >= 0 && x < within->width())
                return true;
        }
        return false;
    };
    // One piece per row (a piece holds 64 cells at most).
    QTRY_COMPARE(itemsBelow(answer, "QQuickTableView").size(), rows + 1);
    const QList<QQuickItem *> pieces = itemsBelow(answer, "QQuickTableView");
    QTRY_VERIFY(cellShown(pieces.last(), QStringLiteral("c0")));
    // Counted once the cells' loaders are done and a frame has been drawn since: every cell the
    // table means to build by now is built.
    const auto loading = [&] {
        const QList<QQuickItem *> items = itemsBelow(answer, "QQuickLoader");
        return std::any_of(items.begin(), items.end(), [](QQuickItem *loader) {
            return loader->property("status").toInt() == 2;  // Loader.Loading
        });
    };
    QTRY_VERIFY(!loading());
    QSignalSpy frames(shown.window.get(), &QQuickWindow::frameSwapped);
    shown.window->update();
    QTRY_VERIFY(!frames.isEmpty());
    QTRY_VERIFY(!loading());
    const QList<QQuickItem *> built = itemsBelow(answer, "QQuickTextEdit");
    QVERIFY2(built.size() <= (rows + 1) * 16, qPrintable(QStringLiteral("%1 cells built").arg(built.size())));

    QQuickItem *header = pieces.first();
    header->setProperty("contentX", header->property("contentWidth").toDouble() - header->width());
    QTRY_VERIFY(cellShown(header, QStringLiteral("h63")));
}

// A table is laid out only when it polishes. Until then it is as tall as its rows of one line
// each: a list of blocks around it that took it for empty would build every block of a long
// answer to fill its room.
void MarkdownTableTest::tableHasItsHeightBeforeLayout()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Tovik.Kit\nMarkdownTable { width: 400; alignments: [1, 1]; columnWidths: [200, 200] }",
                      QUrl());
    std::unique_ptr<QQuickItem> tableView(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(tableView, qPrintable(component.errorString()));
    // The cells come after the table was made, as the rows of a streamed answer do.
    tableView->setProperty("cells", QVariantList{QVariantMap{{"text", "a"}}, QVariantMap{{"text", "b"}},
                                                 QVariantMap{{"text", "c"}}, QVariantMap{{"text", "d"}}});
    auto *model = tableView->findChild<MarkdownTableModel *>();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(model->lineHeight() > 10);
    QCOMPARE(tableView->height(), model->estimatedHeight());
}

// A long answer's view builds every block in sight in one frame. A screen of 64-column table
// rows (one piece each) costs more than a frame, so the first rows reach the view a few at a
// time; once a screen's worth is shown, the rest goes at once.
void MarkdownTableTest::longAnswerFillsItsFirstScreenOverFrames()
{
    MarkdownBlockModel model;
    QList<int> batches;
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int first, int last) { batches.append(last - first + 1); });
    model.setMarkdown(table(64, 300, QStringLiteral("**b**")));
    // The whole answer parsed before the first batch, however busy the machine: a background
    // parse slower than the first few frames would let the beginning shown meanwhile go at once.
    model.waitForParsed();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isParsing() && model.pendingRows() == 0, 10'000);
    QVERIFY(model.isLarge());
    QCOMPARE(model.rowCount(), 301);
    QVERIFY2(batches.size() >= 3, qPrintable(QStringLiteral("%1 batches").arg(batches.size())));
    for (qsizetype batch = 0; batch + 1 < batches.size(); ++batch)
        QVERIFY2(batches[batch] <= 4, qPrintable(QStringLiteral("batch %1 of %2 rows").arg(batch).arg(batches[batch])));
    QVERIFY(batches.last() > 250);
}

namespace {

// Where each character of a cell's text is drawn.
QRectF characterRect(QQuickItem *textEdit, int position)
{
    QRectF rect;
    QMetaObject::invokeMethod(textEdit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
    return rect;
}

// The places where the cell's text goes on to a new line between two characters of one word.
QStringList breaksInsideWords(QQuickItem *textEdit)
{
    const QString text = textOf(textEdit);
    QStringList breaks;
    for (int at = 1; at < text.size(); ++at) {
        const bool newLine = characterRect(textEdit, at).y() > characterRect(textEdit, at - 1).y();
        if (newLine && !text.at(at - 1).isSpace() && !text.at(at).isSpace())
            breaks << text.left(at) + " / " + text.mid(at);
    }
    return breaks;
}

void sendWheel(QQuickWindow *window, QPointF at, QPoint turn, Qt::KeyboardModifiers modifiers)
{
    static ulong timestamp = 1'000'000;  // a Flickable takes only turns later than the last
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), turn, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    event.setTimestamp(timestamp += 1000);
    QGuiApplication::sendEvent(window, &event);
}

} // namespace

// Header and body cells never break inside a word: a column is as wide as its text on one
// line up to a cap, so at least as wide as its longest word, and wraps at word boundaries
// beyond it. Checked on every cell, scrolled through the whole table.
void MarkdownTableTest::cellsBreakOnlyBetweenWords_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<bool>("oneLineEach");
    QTest::newRow("ls -la listing") << QStringLiteral(
        "| Permissions | Links | Owner | Group | Size | Modified | Name |\n|---|---:|---|---|---:|---|---|\n"
        "| -rw-r--r-- | 1 | user | staff | 0 | Dec 18 06:00 | budget.xlsx |\n"
        "| drwxr-xr-x | 12 | administrator | wheel | 4096 | Jan 1 2025 | Applications |\n") << true;
    QTest::newRow("bold, code and wide letters") << QStringLiteral(
        "| Group | WWW | Mode |\n|---|---|---|\n| **Important** | `budget-2026.xlsx` | MMMMMMMM |\n| x | y | z |\n") << true;
    QTest::newRow("long text wraps at word boundaries") << QStringLiteral(
        "| Finding | Advice |\n|---|---|\n| Quarantined | %1 |\n").arg(
        QStringLiteral("Remove the downloaded installer and empty the trash afterwards ").repeated(4)) << false;
}

void MarkdownTableTest::cellsBreakOnlyBetweenWords()
{
    QFETCH(QString, markdown);
    QFETCH(bool, oneLineEach);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown shown = show(engine, markdown);
    QVERIFY(shown.root);
    auto *answer = shown.root->property("answer").value<QQuickItem *>();
    QTRY_VERIFY(!itemsBelow(answer, "QQuickTableView").isEmpty());
    QQuickItem *table = itemsBelow(answer, "QQuickTableView").first();
    int checked = 0;
    const double scrollEnd = qMax(0.0, table->property("contentWidth").toDouble() - table->width());
    for (double x = 0;; x = qMin(scrollEnd, x + table->width() / 2)) {
        table->setProperty("contentX", x);
        QTRY_VERIFY(!itemsBelow(table, "QQuickTextEdit").isEmpty());
        QTRY_VERIFY(itemsBelow(table, "QQuickLoader").size() == itemsBelow(table, "QQuickTextEdit").size());
        for (QQuickItem *cell : itemsBelow(table, "QQuickTextEdit")) {
            const QStringList breaks = breaksInsideWords(cell);
            QVERIFY2(breaks.isEmpty(), qPrintable(breaks.join(", ")));
            if (oneLineEach)
                QVERIFY2(cell->property("lineCount").toInt() == 1, qPrintable(textOf(cell)));
            ++checked;
        }
        if (x >= scrollEnd)
            break;
    }
    QVERIFY(checked > 0);
    if (!oneLineEach) {
        const QList<QQuickItem *> cells = itemsBelow(table, "QQuickTextEdit");
        QVERIFY(std::any_of(cells.begin(), cells.end(), [](QQuickItem *cell) { return cell->property("lineCount").toInt() > 1; }));
    }
}

// A table wider than its answer scrolls sideways by a sideways turn of the wheel or touchpad
// and by Shift with the wheel; a plain turn leaves it (it goes on to the chat). While the table
// is too wide a scroll bar shows under its rows; a table that fits has none. A drag over a
// cell selects its text and does not scroll.
void MarkdownTableTest::wideTableScrollsSideways_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QPoint>("turn");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("scrolls");
    const int none = Qt::NoModifier;
    QTest::newRow("Shift with the wheel") << 12 << QPoint(0, -120) << int(Qt::ShiftModifier) << true;
    QTest::newRow("sideways turn") << 12 << QPoint(-120, 0) << none << true;
    QTest::newRow("plain turn down") << 12 << QPoint(0, -120) << none << false;
    QTest::newRow("fits: Shift with the wheel") << 2 << QPoint(0, -120) << int(Qt::ShiftModifier) << false;
}

void MarkdownTableTest::wideTableScrollsSideways()
{
    QFETCH(int, columns);
    QFETCH(QPoint, turn);
    QFETCH(int, modifiers);
    QFETCH(bool, scrolls);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown shown = show(engine, table(columns, 3, QStringLiteral("Group ")));
    QVERIFY(shown.root);
    auto *answer = shown.root->property("answer").value<QQuickItem *>();
    QTRY_VERIFY(!itemsBelow(answer, "QQuickTableView").isEmpty());
    QQuickItem *table = itemsBelow(answer, "QQuickTableView").first();
    QTRY_VERIFY(table->property("rows").toInt() == 4 && !itemsBelow(table, "QQuickTextEdit").isEmpty());
    const bool tooWide = table->property("contentWidth").toDouble() > table->width();
    QCOMPARE(tooWide, columns > 2);

    QQuickItem *bar = nullptr;
    for (QQuickItem *item : itemsBelowAll(shown.root.get()))
        if (item->objectName() == QLatin1String("tableScrollBar"))
            bar = item;
    QVERIFY(bar);
    QCOMPARE(bar->isVisible(), tooWide);
    const double rowsHeight = table->property("contentHeight").toDouble();
    if (tooWide) {
        const QRectF barRect(bar->mapToItem(table, QPointF()), bar->size());
        QVERIFY2(barRect.top() >= rowsHeight - 1, qPrintable(QStringLiteral("bar at %1, rows end at %2").arg(barRect.top()).arg(rowsHeight)));
        QVERIFY(barRect.bottom() <= table->height() + 0.5);
    } else {
        QCOMPARE(table->height(), rowsHeight);
    }

    const QPointF over = table->mapToScene(QPointF(table->width() / 2, rowsHeight / 2));
    sendWheel(shown.window.get(), over, turn, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(table->property("contentX").toDouble() > 0, scrolls);

    // A drag across the first header cell's text selects it. Scrolled back, the table builds
    // that cell again on its next layout.
    table->setProperty("contentX", 0);
    QQuickItem *cell = nullptr;
    const auto findFirstHeaderCell = [&] {
        for (QQuickItem *text : itemsBelow(table, "QQuickTextEdit"))
            if (text->isVisible() && textOf(text) == QLatin1String("h0"))
                cell = text;
        return cell != nullptr;
    };
    QTRY_VERIFY(findFirstHeaderCell());
    const QPoint from = cell->mapToScene(QPointF(1, cell->height() / 2)).toPoint();
    const QPoint to = cell->mapToScene(QPointF(cell->width() - 1, cell->height() / 2)).toPoint();
    QTest::mousePress(shown.window.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(shown.window.get(), (from + to) / 2);
    QTest::mouseMove(shown.window.get(), to);
    QTest::mouseRelease(shown.window.get(), Qt::LeftButton, {}, to);
    QCOMPARE(cell->property("selectedText").toString(), QStringLiteral("h0"));
    QCOMPARE(table->property("contentX").toDouble(), 0.0);
}

// A long table is drawn as pieces of a few rows: a sideways turn over any of them moves the whole
// table, pieces built later (scrolled to) included, and only its last piece has a scroll bar.
void MarkdownTableTest::longTableScrollsSidewaysAsOne()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Shown shown = show(engine, table(14, 200, QStringLiteral("Group ")));
    QVERIFY(shown.root);
    auto *answer = shown.root->property("answer").value<QQuickItem *>();
    QTRY_VERIFY(itemsBelow(answer, "QQuickTableView").size() > 3);
    const auto pieces = [&] { return itemsBelow(answer, "QQuickTableView"); };
    QQuickItem *header = pieces().first();
    QTRY_VERIFY(!itemsBelow(header, "QQuickTextEdit").isEmpty());
    const QPointF over = header->mapToScene(QPointF(header->width() / 2, 10));
    for (int turn = 0; turn < 5; ++turn)
        sendWheel(shown.window.get(), over, QPoint(-120, 0), Qt::NoModifier);
    const double scrolledTo = header->property("contentX").toDouble();
    QVERIFY(scrolledTo > 0);
    const auto describe = [&] {
        QStringList places;
        for (QQuickItem *piece : pieces())
            places << QString::number(piece->property("contentX").toDouble());
        return places.join(", ");
    };
    const auto allAt = [&](double x) {
        const QList<QQuickItem *> all = pieces();
        return std::all_of(all.begin(), all.end(), [&](QQuickItem *piece) { return qAbs(piece->property("contentX").toDouble() - x) < 0.5; });
    };
    QTRY_VERIFY2(allAt(scrolledTo), qPrintable(describe()));

    // Down to the table's end: the pieces built on the way are scrolled alike, and the last
    // piece alone shows the scroll bar.
    auto *scroller = shown.root.get();
    auto *model = answer->property("blockModel").value<MarkdownBlockModel *>();
    QTRY_VERIFY(!model->isParsing() && model->pendingRows() == 0);
    const auto bars = [&] {
        QList<QQuickItem *> shownBars;
        for (QQuickItem *item : itemsBelowAll(answer))
            if (item->objectName() == QLatin1String("tableScrollBar") && item->isVisible())
                shownBars << item;
        return shownBars;
    };
    QCOMPARE(bars().size(), 0);
    // The answer learns the heights of the blocks it builds as they scroll in (its height so far
    // may be short of the end), so each step waits for the frame that builds the blocks at the
    // view's bottom edge before it looks where the answer ends.
    const auto builtAt = [&](double y) {
        for (QQuickItem *item : itemsBelowAll(answer)) {
            const QVariant row = item->property("blockRow");
            const double top = item->mapToItem(answer, QPointF(0, 0)).y();
            if (row.isValid() && row.toInt() >= 0 && item->isVisible() && top <= y && y < top + item->height())
                return true;
        }
        return false;
    };
    const auto bottomEdge = [&] { return scroller->property("contentY").toDouble() + scroller->height() - 1; };
    for (int step = 0; step < 200 && bottomEdge() + 1 < answer->height(); ++step) {
        scroller->setProperty("contentY", qMin(answer->height() - scroller->height(), scroller->property("contentY").toDouble() + 400));
        QTRY_VERIFY(builtAt(bottomEdge()));
        QTRY_VERIFY2(allAt(scrolledTo), qPrintable(describe()));
    }
    QTRY_VERIFY2(bars().size() == 1, qPrintable(QStringLiteral("%1 bars; %2 pieces, at %3 of %4").arg(bars().size()).arg(pieces().size()).arg(scroller->property("contentY").toDouble()).arg(answer->height())));
    QTRY_VERIFY2(allAt(scrolledTo), qPrintable(describe()));
}

QTEST_MAIN(MarkdownTableTest)
#include "tst_markdown_table.moc"
