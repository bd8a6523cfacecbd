// Scrolling a long chat colours each code block once: rows that scroll out and back in (their
// views are built anew) take the colours from the app-wide cache. And no colouring job is given a
// long piece of code, whatever code an answer holds.
#include "CodeHighlightQueue.h"
#include "MarkdownBlockModel.h"
#include "MarkdownParser.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

class ChatScrollHighlightsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
    void scrollingColoursEachBlockOnce();
    void noColouringJobIsLong_data();
    void noColouringJobIsLong();

private:
    QQmlEngine m_engine;
};

namespace {

void settle()
{
    for (int round = 0; round < 3; ++round) {
        CodeHighlightQueue::waitForIdle();
        QCoreApplication::processEvents();
    }
}

} // namespace

void ChatScrollHighlightsTest::scrollingColoursEachBlockOnce()
{
    CodeHighlightQueue::clearCache();
    QQmlComponent component(&m_engine);
    component.setData(
        "import Tovik.Kit\nimport Tovik.Chat\nimport QtQuick\n"
        "ListView {\n"
        "  width: 600; height: 500\n"
        "  property var built: ({})\n"
        "  property int builtCount: 0\n"
        "  model: 400\n"
        "  delegate: MessageView {\n"
        "    required property int index\n"
        "    width: 600\n"
        "    message: ({ role: index % 2 ? \"assistant\" : \"user\",\n"
        "                content: index % 2 ? \"Step \" + index + \"\\n\\n```bash\\nls -la /tmp/dir_\" + index + \" | wc -l\\n```\" : \"go on\" })\n"
        "    Component.onCompleted: if (index % 2 && !ListView.view.built[index]) { ListView.view.built[index] = true; ListView.view.builtCount++ }\n"
        "  }\n"
        "}\n",
        QUrl("qrc:/scroll.qml"));
    std::unique_ptr<QObject> object(component.create());
    auto *list = qobject_cast<QQuickItem *>(object.get());
    QVERIFY2(list, qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(600, 500);
    list->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const qsizetype before = CodeHighlightQueue::highlightsRun();
    auto scrollTo = [&](double y) {
        list->setProperty("contentY", y);
        QCoreApplication::processEvents();
        settle();
    };
    for (double y = 0;; y += 450) {
        scrollTo(y);
        if (list->property("atYEnd").toBool())
            break;
    }
    // One colouring per block at most: a row built and dropped within one scroll step may give
    // up its job before its turn came.
    const int answersBuilt = list->property("builtCount").toInt();
    QCOMPARE(answersBuilt, 200);
    const qsizetype coloured = CodeHighlightQueue::highlightsRun() - before;
    QVERIFY2(coloured <= answersBuilt && coloured >= answersBuilt * 0.95,
             qPrintable(QStringLiteral("%1 colourings for %2 blocks").arg(coloured).arg(answersBuilt)));

    // Back to the top: every row is built again, nothing is coloured again.
    for (double y = list->property("contentY").toDouble(); y > 0; y -= 450)
        scrollTo(qMax(0.0, y - 450));
    QCOMPARE(CodeHighlightQueue::highlightsRun() - before, coloured);
}

void ChatScrollHighlightsTest::noColouringJobIsLong_data()
{
    QTest::addColumn<QString>("markdown");
    const QString python = QStringLiteral("x = [a for a in range(10) if a % 3 == 0]; ").repeated(1600);
    const QString json = QStringLiteral("[").repeated(100'000) + QStringLiteral("]").repeated(100'000);
    const QString javascript = QStringLiteral("const a = f(b, `c${d}`) || [1, 2];\n").repeated(6000);
    QTest::newRow("64 KB python line") << QStringLiteral("```python\n%1\n```").arg(python);
    QTest::newRow("200 KB nested brackets") << QStringLiteral("```json\n%1\n```").arg(json);
    QTest::newRow("200 KB of javascript lines") << QStringLiteral("```javascript\n%1```").arg(javascript);
}

void ChatScrollHighlightsTest::noColouringJobIsLong()
{
    QFETCH(QString, markdown);
    CodeHighlightQueue::clearCache();
    CodeHighlightQueue::resetJobMeasures();
    MarkdownBlockModel model;
    model.setMarkdown(markdown);
    model.revealAll();
    for (int row = 0; row < model.rowCount(); ++row)
        model.index(row).data(MarkdownBlockModel::CodeFormatsRole);  // what the views ask for
    QTRY_VERIFY_WITH_TIMEOUT(!model.isHighlighting(), 60'000);
    // What keeps each job short is the size of the piece it is given (the benchmark measures
    // the time); a job over a whole block would take seconds.
    QVERIFY2(CodeHighlightQueue::largestJobCharacters() <= MarkdownParser::maxCodePieceChars,
             qPrintable(QStringLiteral("%1 characters").arg(CodeHighlightQueue::largestJobCharacters())));
    // The code is coloured, not left plain.
    const auto formats = model.index(0).data(MarkdownBlockModel::CodeFormatsRole).value<CodeText::Formats>();
    QVERIFY(!formats.ranges.isEmpty());
}

QTEST_MAIN(ChatScrollHighlightsTest)
#include "tst_chat_scroll_highlights.moc"
