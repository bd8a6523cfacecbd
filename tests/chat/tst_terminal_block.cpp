#include "TerminalBlockModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <memory>

class TerminalBlockTest : public QObject {
    Q_OBJECT

private slots:
    void chunksJoinAsTheyCame_data();
    void chunksJoinAsTheyCame();
    void commandIsTrimmed();
    void sessionFeedsTheBlock();
    void growingListAppendsOnlyNewChunks();
    void replacedListStartsOver();
    void boundedTailWithNote();
    void tailStartsAtALineAndKeepsSurrogatesWhole();
    void singleHugeLineNote();
    void panelOpacities();
    void viewDocumentHoldsTheTailWhereverOutputIsCut_data();
    void viewDocumentHoldsTheTailWhereverOutputIsCut();
    void viewDocumentFollowsReplacedListsAndLimits();
    void selectionAndCopySurviveNewOutput();

private:
    // A plain-text TextEdit as the terminal block draws its output with.
    std::unique_ptr<QQuickItem> outputView();
    static QTextDocument *documentOf(QQuickItem *view);
    QQmlEngine m_engine;
};

std::unique_ptr<QQuickItem> TerminalBlockTest::outputView()
{
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\nTextEdit { width: 400; textFormat: TextEdit.PlainText; readOnly: true; "
                      "selectByMouse: true; wrapMode: TextEdit.WrapAnywhere }",
                      QUrl("qrc:/output.qml"));
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(component.create()));
    if (!view)
        qWarning() << component.errorString();
    return view;
}

QTextDocument *TerminalBlockTest::documentOf(QQuickItem *view)
{
    return view->property("textDocument").value<QQuickTextDocument *>()->textDocument();
}

// What a plain-text view shows of `text` when given it whole.
static QString shownAsWhole(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    return document.toPlainText();
}

void TerminalBlockTest::chunksJoinAsTheyCame_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<bool>("hasOutput");
    QTest::newRow("no chunks") << QStringList{} << "" << false;
    QTest::newRow("one empty chunk") << QStringList{""} << "" << false;
    QTest::newRow("two empty chunks") << QStringList{"", ""} << "" << false;
    QTest::newRow("line cut across chunks") << QStringList{"hel", "lo\nwor", "ld\n"} << "hello\nworld\n" << true;
    QTest::newRow("no doubled blank lines") << QStringList{"a\n", "b\n"} << "a\nb\n" << true;
    QTest::newRow("character cut across chunks") << QStringList{"caf", "é ✓"} << "café ✓" << true;
}

void TerminalBlockTest::chunksJoinAsTheyCame()
{
    QFETCH(QStringList, chunks);
    QFETCH(QString, joined);
    QFETCH(bool, hasOutput);
    TerminalBlockModel model;
    model.setChunks(chunks);
    QCOMPARE(model.fullOutput(), joined);
    QCOMPARE(model.shownOutput(), joined);
    QCOMPARE(model.hasOutput(), hasOutput);
    QVERIFY(model.omittedNote().isEmpty());
}

void TerminalBlockTest::commandIsTrimmed()
{
    TerminalBlockModel model;
    model.setCommand("  \n ls -la /tmp \n");
    QCOMPARE(model.commandText(), QStringLiteral("ls -la /tmp"));
    model.setCommand("");
    QCOMPARE(model.commandText(), QString());
}

void TerminalBlockTest::sessionFeedsTheBlock()
{
    ToolSession session;
    session.id = "call_1";
    session.command = "bash -lc 'ls'\n";
    session.output = {"a", "b\n"};
    TerminalBlockModel model;
    QSignalSpy completed(&model, &TerminalBlockModel::isCompleteChanged);
    model.setSession(session);
    QCOMPARE(model.commandText(), QStringLiteral("bash -lc 'ls'"));
    QCOMPARE(model.fullOutput(), QStringLiteral("ab\n"));
    QVERIFY(!model.isComplete());
    session.isComplete = true;
    model.setSession(session);
    QVERIFY(model.isComplete());
    QCOMPARE(completed.size(), 1);
}

void TerminalBlockTest::growingListAppendsOnlyNewChunks()
{
    TerminalBlockModel model;
    QSignalSpy changed(&model, &TerminalBlockModel::outputChanged);
    QStringList chunks{"one\n"};
    model.setChunks(chunks);
    chunks << "two\n" << "three";
    model.setChunks(chunks);
    QCOMPARE(model.fullOutput(), QStringLiteral("one\ntwo\nthree"));
    QCOMPARE(changed.size(), 2);  // one notification per update, not per chunk
    model.setChunks(chunks);      // nothing new: no notification
    QCOMPARE(changed.size(), 2);
    chunks << "";
    model.setChunks(chunks);
    QCOMPARE(model.fullOutput(), QStringLiteral("one\ntwo\nthree"));
}

void TerminalBlockTest::replacedListStartsOver()
{
    TerminalBlockModel model;
    model.setChunks({"old\n", "older\n"});
    model.setChunks({"new\n"});
    QCOMPARE(model.fullOutput(), QStringLiteral("new\n"));
    model.setChunks({});
    QVERIFY(!model.hasOutput());
}

void TerminalBlockTest::boundedTailWithNote()
{
    TerminalBlockModel model;
    model.setMaxShownCharacters(100);
    QStringList chunks;
    QString expected;
    for (int i = 0; i < 1000; ++i) {
        const QString line = QStringLiteral("line %1\n").arg(i, 4, 10, QLatin1Char('0'));  // 10 characters
        chunks << line;
        expected += line;
    }
    model.setChunks(chunks);
    QCOMPARE(model.fullOutput(), expected);               // the whole output is kept
    QCOMPARE(model.shownOutput().size(), 100);            // only the tail is drawn
    QVERIFY(model.shownOutput().startsWith("line 0990\n"));
    QVERIFY(expected.endsWith(model.shownOutput()));
    QCOMPARE(model.omittedLines(), 990);
    QCOMPARE(model.omittedCharacters(), 9900);
    QVERIFY2(model.omittedNote().contains("990 earlier lines"), qPrintable(model.omittedNote()));
    QVERIFY2(model.omittedNote().contains(QLocale::system().formattedDataSize(9900, 1, QLocale::DataSizeTraditionalFormat)),
             qPrintable(model.omittedNote()));

    model.setMaxShownCharacters(1'000'000);
    QCOMPARE(model.shownOutput(), expected);
    QVERIFY(model.omittedNote().isEmpty());
}

void TerminalBlockTest::tailStartsAtALineAndKeepsSurrogatesWhole()
{
    TerminalBlockModel model;
    model.setMaxShownCharacters(8);
    model.setChunks({"aaaaaaaaaa\nbbbbb\ncccc"});  // the cut falls inside "bbbbb"
    QCOMPARE(model.shownOutput(), QStringLiteral("cccc"));
    QCOMPARE(model.omittedLines(), 2);

    const QString emoji = QStringLiteral("😀");  // a surrogate pair
    TerminalBlockModel pairs;
    pairs.setMaxShownCharacters(3);
    pairs.setChunks({emoji + emoji + emoji});
    QVERIFY(!pairs.shownOutput().at(0).isLowSurrogate());
    QCOMPARE(pairs.shownOutput(), emoji);
}

void TerminalBlockTest::singleHugeLineNote()
{
    TerminalBlockModel model;
    model.setMaxShownCharacters(10);
    model.appendChunk(QString(5000, u'x'));
    QCOMPARE(model.shownOutput().size(), 10);
    QCOMPARE(model.omittedLines(), 0);
    QVERIFY2(model.omittedNote().contains("of earlier output not shown"), qPrintable(model.omittedNote()));
}

void TerminalBlockTest::panelOpacities()
{
    QCOMPARE(TerminalBlockModel::fillOpacity(true), 0.04);
    QCOMPARE(TerminalBlockModel::fillOpacity(false), 0.06);
    QCOMPARE(TerminalBlockModel::borderOpacity(true), 0.08);
    QCOMPARE(TerminalBlockModel::borderOpacity(false), 0.12);
    // White at 12 % hardly shows on the light background: the light scheme adds a dark outline.
    QVERIFY(TerminalBlockModel::outlineOpacity(false) >= 0.1);
    QCOMPARE(TerminalBlockModel::outlineOpacity(true), 0.0);
}

void TerminalBlockTest::viewDocumentHoldsTheTailWhereverOutputIsCut_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("maxShown");
    const QString lines = QStringLiteral("line 0001\nline 0002\nline 0003\nline 0004\nline 0005\n").repeated(8);
    QTest::newRow("lines, tail of 35") << lines << 35;
    QTest::newRow("lines, tail of 1") << lines << 1;
    QTest::newRow("lines, everything shown") << lines << 100'000;
    QTest::newRow("CRLF line ends") << QStringLiteral("ab\r\ncd\r\nef\r\n\r\ngh\r\n").repeated(10) << 7;
    QTest::newRow("CRLF line ends, tail of 1") << QStringLiteral("ab\r\ncd\r\n").repeated(10) << 1;
    QTest::newRow("progress lines with lone CR") << QStringLiteral("10%\r20%\r30%\r\r\n\ndone\n").repeated(10) << 9;
    QTest::newRow("emoji and line separators") << QStringLiteral("😀x\u2028y😀\n\u2029z😀😀\r").repeated(12) << 6;
    QTest::newRow("one long line") << QString(3000, u'x') << 100;
    QTest::newRow("long lines past the line start search") << (QString(2500, u'y') + "\n").repeated(6) << 100;
}

// However the output is cut into chunks (a CRLF or a surrogate pair split between two, a chunk
// larger than the tail), the view's document, edited in place, shows what it would show if
// given the tail whole.
void TerminalBlockTest::viewDocumentHoldsTheTailWhereverOutputIsCut()
{
    QFETCH(QString, output);
    QFETCH(int, maxShown);
    QRandomGenerator random(7);
    for (int round = 0; round < 40; ++round) {
        auto view = outputView();
        QVERIFY(view);
        TerminalBlockModel model;
        model.setMaxShownCharacters(maxShown);
        model.setOutputDocument(view->property("textDocument").value<QQuickTextDocument *>());
        QStringList chunks;
        for (qsizetype at = 0; at < output.size();) {
            const qsizetype size = qMin(output.size() - at, qsizetype(1 + random.bounded(round < 20 ? 6 : 60)));
            chunks.append(output.mid(at, size));
            at += size;
            if (round % 2 == 0)
                model.appendChunk(chunks.last());
            else if (random.bounded(3) == 0 || at == output.size())
                model.setChunks(chunks);  // several chunks in one update
            else
                continue;
            QCOMPARE(documentOf(view.get())->toPlainText(), shownAsWhole(model.shownOutput()));
            QCOMPARE(view->property("text").toString(), shownAsWhole(model.shownOutput()));
        }
        QCOMPARE(model.fullOutput(), output);
        QVERIFY(model.shownOutput().size() <= maxShown);
    }
}

void TerminalBlockTest::viewDocumentFollowsReplacedListsAndLimits()
{
    auto view = outputView();
    QVERIFY(view);
    TerminalBlockModel model;
    model.setChunks({"first\n", "second\n"});
    model.setOutputDocument(view->property("textDocument").value<QQuickTextDocument *>());
    QCOMPARE(view->property("text").toString(), QStringLiteral("first\nsecond\n"));
    model.setMaxShownCharacters(7);
    QCOMPARE(view->property("text").toString(), QStringLiteral("second\n"));
    model.setMaxShownCharacters(100);
    QCOMPARE(view->property("text").toString(), QStringLiteral("first\nsecond\n"));
    model.setChunks({"other\n"});
    QCOMPARE(view->property("text").toString(), QStringLiteral("other\n"));
    model.setChunks({});
    QCOMPARE(view->property("text").toString(), QString());
}

// New output is added to the view's text, not put in its place: what the user selected stays
// selected, and copying it gives the output's own text and line breaks.
void TerminalBlockTest::selectionAndCopySurviveNewOutput()
{
    auto view = outputView();
    QVERIFY(view);
    TerminalBlockModel model;
    model.setMaxShownCharacters(100);
    model.setOutputDocument(view->property("textDocument").value<QQuickTextDocument *>());
    QStringList chunks;
    for (int i = 0; i < 10; ++i)
        chunks << QStringLiteral("line %1\n").arg(i, 4, 10, QLatin1Char('0'));  // 10 characters
    model.setChunks(chunks);
    const int lineFive = int(model.shownOutput().indexOf("line 0005"));
    QMetaObject::invokeMethod(view.get(), "select", Q_ARG(int, lineFive), Q_ARG(int, lineFive + 14));
    QCOMPARE(view->property("selectedText").toString(), QStringLiteral("line 0005\nline"));

    chunks << QStringLiteral("line 0010\nline 0011\n");  // two lines in, the first two out
    model.setChunks(chunks);
    QVERIFY(model.shownOutput().startsWith("line 0002\n"));
    QCOMPARE(view->property("selectedText").toString(), QStringLiteral("line 0005\nline"));
    QCOMPARE(view->property("selectionStart").toInt(), lineFive - 20);

    QGuiApplication::clipboard()->clear();
    QMetaObject::invokeMethod(view.get(), "copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line 0005\nline"));
}

QTEST_MAIN(TerminalBlockTest)
#include "tst_terminal_block.moc"
