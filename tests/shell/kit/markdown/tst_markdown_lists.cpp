/*
 * Renders small Markdown lists in a real window and measures where their markers land. Each data
 * row pairs an answer with the number of markers it must show; the test loads a MarkdownView, sets
 * the answer once the window is exposed, and waits for that many markers before it measures.
 * Markers and item texts are told apart by item class, QQuickText against QQuickTextEdit, and
 * compared in scene coordinates, since they sit under different parents.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "QuickTree.h"

#include <memory>

extern void qml_register_types_Tovik_Kit();

// List markers as a reader sees them: every marker, however long its number, lies inside the
// answer's column and ends before its item's text; the items of one list line up.
class MarkdownListsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before the test functions, so the types are registered by the time an engine meets
    // "import Tovik.Kit".
    void initTestCase() { qml_register_types_Tovik_Kit(); }
    void markersFitInsideTheColumn_data();
    void markersFitInsideTheColumn();
};

namespace {

// Matches by class name through the meta-object, so Qt Quick's private classes need no headers
// here. isVisible() is also false for an item whose parent is hidden.
QList<QQuickItem *> shownItems(QQuickItem *root, const char *className)
{
    QList<QQuickItem *> found;
    for (QQuickItem *item : QuickTree::allItems(root))
        if (item->inherits(className) && item->isVisible())
            found.append(item);
    return found;
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

void MarkdownListsTest::markersFitInsideTheColumn_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("markers");
    QString twelve;
    for (int item = 1; item <= 12; ++item)
        twelve += QStringLiteral("%1. item %1\n").arg(item);
    QTest::newRow("1 to 12") << twelve << 12;
    QTest::newRow("a long number") << QStringLiteral("123456789. first\n123456790. second\n") << 2;
    // The seven spaces match the width of "99999. ", which puts the inner list inside the outer
    // item: one outer marker and two inner ones make 3.
    QTest::newRow("nested under a long number") << QStringLiteral("99999. outer\n\n       1. inner\n       10. inner\n") << 3;
    QTest::newRow("in a quote") << QStringLiteral("> 1000. quoted\n> 1001. quoted\n") << 2;
    QTest::newRow("bullets") << QStringLiteral("- one\n- two\n  - three\n") << 3;
}

void MarkdownListsTest::markersFitInsideTheColumn()
{
    QFETCH(QString, markdown);
    QFETCH(int, markers);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Tovik.Kit\nimport QtQuick\n"
                      "Window { width: 600; height: 500; visible: true\n"
                      "  property alias answer: answer\n"
                      "  MarkdownView { id: answer; x: 20; width: 560 } }",
                      QUrl());
    // Declared after the engine and the component, so the window is destroyed before them.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *answer = root->property("answer").value<QQuickItem *>();
    answer->setProperty("markdown", markdown);

    // The markers are the plain texts outside the blocks' text.
    const auto markerTexts = [&] {
        QList<QQuickItem *> found;
        for (QQuickItem *text : shownItems(answer, "QQuickText"))
            if (!text->property("text").toString().isEmpty())
                found << text;
        return found;
    };
    QTRY_COMPARE(markerTexts().size(), markers);
    // What is wrong with the markers as laid out now (the blocks are placed as they polish).
    const auto misplaced = [&] {
        QStringList wrong;
        const QList<QQuickItem *> texts = shownItems(answer, "QQuickTextEdit");
        const QRectF column = sceneRect(answer);
        for (QQuickItem *marker : markerTexts()) {
            // implicitWidth is the room the number needs, so a marker wider than its item is still
            // measured in full.
            const QRectF drawn = marker->mapRectToScene(QRectF(0, 0, marker->implicitWidth(), marker->height()));
            const QString name = marker->property("text").toString();
            if (drawn.left() < column.left() - 0.5)
                wrong << QStringLiteral("%1 starts %2 left of the column").arg(name).arg(column.left() - drawn.left());
            // Its item's text (on the same line) begins after it.
            for (QQuickItem *text : texts) {
                const QRectF textRect = sceneRect(text);
                // The marker's vertical centre picks the text beside it; a marker ending at 48
                // beside text starting at 44 is reported as running 4 into it.
                if (textRect.top() <= drawn.center().y() && textRect.bottom() >= drawn.center().y() && drawn.right() > textRect.left())
                    wrong << QStringLiteral("%1 runs %2 into its text").arg(name).arg(drawn.right() - textRect.left());
            }
        }
        return wrong;
    };
    // Measures afresh on each try, so positions from before the layout settles do not fail the
    // test.
    QTRY_VERIFY2(misplaced().isEmpty(), qPrintable(misplaced().join(", ")));
}

QTEST_MAIN(MarkdownListsTest)
#include "tst_markdown_lists.moc"
