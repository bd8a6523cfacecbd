/*
 * Checks the model behind a terminal block: how a command and a list of output chunks become the
 * full text, the bounded tail that is drawn and the note on what was left out. Output goes in
 * either as a whole list, which the model compares with what it already holds, or chunk by chunk.
 * The early tests pin single rules with small hand-made input; the last one grows long outputs in
 * random pieces and compares the model after each update with a tail computed from scratch. The
 * tests share no state, since each builds its own models.
 */
#include "TerminalBlockModel.h"

#include <QLocale>
#include <QRandomGenerator>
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
    void tailFollowsGrowthWhereverOutputIsCut_data();
    void tailFollowsGrowthWhereverOutputIsCut();
};

void TerminalBlockTest::chunksJoinAsTheyCame_data()
{
    QTest::addColumn<QStringList>("chunks");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<bool>("hasOutput");
    QTest::newRow("no chunks") << QStringList{} << "" << false;
    QTest::newRow("one empty chunk") << QStringList{""} << "" << false;
    // Chunks that hold no text count as no output, however many there are: hasOutput follows the
    // joined text, not the length of the list.
    QTest::newRow("two empty chunks") << QStringList{"", ""} << "" << false;
    // Chunks are joined with nothing between them, so a line may span several: "hel" and "lo\nwor"
    // give "hello\nwor". A separator added here would break words, and double the line ends in the
    // next row.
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
    // Attached before the first session, so it also catches a signal sent too early. The first
    // setSession leaves the block incomplete and must send none; the second, with only isComplete
    // changed, sends the one counted below.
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
    // An empty chunk makes the list longer but not the text. Only the text is compared afterwards;
    // whether such an update notifies is left open.
    chunks << "";
    model.setChunks(chunks);
    QCOMPARE(model.fullOutput(), QStringLiteral("one\ntwo\nthree"));
}

void TerminalBlockTest::replacedListStartsOver()
{
    TerminalBlockModel model;
    model.setChunks({"old\n", "older\n"});
    // This list does not begin with the chunks already held, so it replaces them instead of being
    // appended. An empty list is the extreme case and clears the output.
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
    // The size in the note is worded by the system locale, so the expected text is formatted the
    // same way rather than written out.
    QVERIFY2(model.omittedNote().contains(QLocale::system().formattedDataSize(9900, 1, QLocale::DataSizeTraditionalFormat)),
             qPrintable(model.omittedNote()));

    // Raising the limit brings back text that was omitted, which works only because the limit cuts
    // what is shown and not what is kept.
    model.setMaxShownCharacters(1'000'000);
    QCOMPARE(model.shownOutput(), expected);
    QVERIFY(model.omittedNote().isEmpty());
}

void TerminalBlockTest::tailStartsAtALineAndKeepsSurrogatesWhole()
{
    TerminalBlockModel model;
    model.setMaxShownCharacters(8);
    // 21 characters with a limit of 8 put the cut at index 13. The next line end is at 16, so the
    // tail starts at 17 and is shorter than the limit; the line ends at 10 and 16 make two omitted
    // lines.
    model.setChunks({"aaaaaaaaaa\nbbbbb\ncccc"});  // the cut falls inside "bbbbb"
    QCOMPARE(model.shownOutput(), QStringLiteral("cccc"));
    QCOMPARE(model.omittedLines(), 2);

    const QString emoji = QStringLiteral("😀");  // a surrogate pair
    TerminalBlockModel pairs;
    pairs.setMaxShownCharacters(3);
    // Six UTF-16 units with a limit of 3 put the cut at index 3, the second half of the middle
    // emoji. The start moves on to 4, leaving one whole emoji of two units.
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
    // No line end lies in the 4990 omitted characters, so the line count is 0 and the note has to
    // speak of an amount of output instead.
    QCOMPARE(model.omittedLines(), 0);
    QVERIFY2(model.omittedNote().contains("of earlier output not shown"), qPrintable(model.omittedNote()));
}

void TerminalBlockTest::panelOpacities()
{
    // The argument is true for the dark scheme and false for the light one, which needs the
    // stronger values.
    QCOMPARE(TerminalBlockModel::fillOpacity(true), 0.04);
    QCOMPARE(TerminalBlockModel::fillOpacity(false), 0.06);
    QCOMPARE(TerminalBlockModel::borderOpacity(true), 0.08);
    QCOMPARE(TerminalBlockModel::borderOpacity(false), 0.12);
    // White at 12 % hardly shows on the light background: the light scheme adds a dark outline.
    QVERIFY(TerminalBlockModel::outlineOpacity(false) >= 0.1);
    QCOMPARE(TerminalBlockModel::outlineOpacity(true), 0.0);
}

// The tail as computed from scratch: at most `maxShown` characters, starting at the next line
// start when one is near the cut, never inside a surrogate pair.
static QString tailOf(const QString &output, int maxShown)
{
    // Past this return the start is at least 1, so looking at the character before it is in range.
    if (output.size() <= maxShown)
        return output;
    qsizetype start = output.size() - maxShown;
    // A cut right behind a line end already starts a line; searching on from there would drop that
    // whole line.
    if (output.at(start - 1) != u'\n') {
        const qsizetype nextLine = output.indexOf(u'\n', start);
        // A line end that closes the output is not used, as nothing would remain after it: with a
        // tail of 1 the result is "\n", not an empty text. When the next line end is 2048 or more
        // characters away, the tail starts in mid-line.
        if (nextLine >= 0 && nextLine + 1 < output.size() && nextLine - start < 2048)
            start = nextLine + 1;
    }
    if (output.at(start).isLowSurrogate())
        ++start;
    return output.sliced(start);
}

void TerminalBlockTest::tailFollowsGrowthWhereverOutputIsCut_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("maxShown");
    const QString lines = QStringLiteral("line 0001\nline 0002\nline 0003\nline 0004\nline 0005\n").repeated(80);
    QTest::newRow("lines, tail of 35") << lines << 35;
    QTest::newRow("lines, tail of 1") << lines << 1;
    QTest::newRow("lines, everything shown") << lines << 100'000;
    // Cuts can fall between "\r" and "\n", both at the start of the tail and between two chunks.
    QTest::newRow("CRLF line ends") << QStringLiteral("ab\r\ncd\r\nef\r\n\r\ngh\r\n").repeated(200) << 1500;
    // Only "\n" ends a line for the count and for the tail's start; the Unicode separators and the
    // lone "\r" are ordinary characters there.
    QTest::newRow("emoji and line separators") << QStringLiteral("😀x\u2028y😀\n\u2029z😀😀\r").repeated(300) << 2000;
    QTest::newRow("one long line") << QString(9000, u'x') << 3000;
    // While the output grows, the distance from the cut to the next line end can lie on either
    // side of 2048, so the tail's start changes between mid-line and line start.
    QTest::newRow("long lines past the line start search") << (QString(2500, u'y') + "\n").repeated(6) << 4000;
}

// The tail and the note, kept up to date piece by piece, are what they would be if computed
// from the whole output, however the output is cut into chunks.
void TerminalBlockTest::tailFollowsGrowthWhereverOutputIsCut()
{
    QFETCH(QString, output);
    QFETCH(int, maxShown);
    // A fixed seed cuts the output the same way in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 8; ++round) {
        TerminalBlockModel model;
        model.setMaxShownCharacters(maxShown);
        QStringList chunks;
        for (qsizetype at = 0; at < output.size();) {
            // Pieces have 1 to 40 characters in the first four rounds and up to 700 in the others.
            // The 1 keeps the loop moving; qMin ends the last piece with the output.
            const qsizetype size = qMin(output.size() - at, qsizetype(1 + random.bounded(round < 4 ? 40 : 700)));
            chunks.append(output.mid(at, size));
            at += size;
            // Even rounds append each chunk; odd rounds hand over the whole list about one time in
            // three, and at the end. Between those updates the model lags behind the chunks, so
            // the comparisons are skipped.
            if (round % 2 == 0)
                model.appendChunk(chunks.last());
            else if (random.bounded(3) == 0 || at == output.size())
                model.setChunks(chunks);  // several chunks in one update
            else
                continue;
            const QString received = chunks.join(QString());
            const QString tail = tailOf(received, maxShown);
            QCOMPARE(model.shownOutput(), tail);
            QCOMPARE(model.omittedLines(), received.first(received.size() - tail.size()).count(u'\n'));
            // The pages the view draws, one under another, are the tail (the line end between
            // two pages, a carriage return before it included, is the break between them).
            QString pages;
            for (int page = 0; page < model.pages()->rowCount(); ++page) {
                // The pages joined so far are a prefix of the tail, so their length is where the
                // line end between two pages stands in it.
                if (page > 0)
                    pages += tail.sliced(pages.size()).startsWith(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
                pages += model.pages()->pageText(page);
            }
            QCOMPARE(pages, tail);
        }
        QCOMPARE(model.fullOutput(), output);
        // Once the command has ended, one page holds the whole tail.
        model.setComplete(true);
        QCOMPARE(model.pages()->rowCount(), model.shownOutput().isEmpty() ? 0 : 1);
        QCOMPARE(model.pages()->pageText(0), model.shownOutput());
    }
}

// The model needs no window, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TerminalBlockTest)
#include "tst_terminal_block.moc"
