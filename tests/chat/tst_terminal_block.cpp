#include "TerminalBlockModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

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
};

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

QTEST_GUILESS_MAIN(TerminalBlockTest)
#include "tst_terminal_block.moc"
