#include "TerminalBlockModel.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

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
    void pagesHoldTheTailWhereverOutputIsCut_data();
    void pagesHoldTheTailWhereverOutputIsCut();
    void updateChangesOnlyTheFirstAndLastPages();
    void pagesFollowReplacedListsAndLimits();
};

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

// The pages as the view draws them: one under another, each ending a line.
static QString pagesAsShown(const TerminalOutputPages &pages)
{
    QStringList texts;
    for (int page = 0; page < pages.rowCount(); ++page)
        texts.append(shownAsWhole(pages.pageText(page)));
    return texts.join(u'\n');
}

// The page views as a view of the pages keeps them: it reads a page's text when the page comes
// and when it is told the text changed, and moves and drops views as told. Counts the pages it
// had to lay out again.
class PageViews : public QObject {
public:
    explicit PageViews(TerminalOutputPages &pages) : m_pages(pages)
    {
        reread();
        connect(&pages, &QAbstractItemModel::modelReset, this, [this] { reread(); laidOut += int(texts.size()); });
        connect(&pages, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                texts.insert(row, m_pages.pageText(row));
            laidOut += last - first + 1;
        });
        connect(&pages, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            texts.remove(first, last - first + 1);
        });
        connect(&pages, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                    const QStringList moved = texts.mid(first, last - first + 1);
                    texts.remove(first, moved.size());
                    const int at = destination > first ? destination - int(moved.size()) : destination;
                    for (int i = 0; i < moved.size(); ++i)
                        texts.insert(at + i, moved.at(i));
                });
        connect(&pages, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            for (int row = from.row(); row <= to.row(); ++row)
                texts[row] = m_pages.pageText(row);
            laidOut += to.row() - from.row() + 1;
        });
    }
    // What the views show, one under another.
    QString shown() const
    {
        QStringList lines;
        for (const QString &text : texts)
            lines.append(shownAsWhole(text));
        return lines.join(u'\n');
    }
    QStringList texts;
    int laidOut = 0;

private:
    void reread()
    {
        texts.clear();
        for (int row = 0; row < m_pages.rowCount(); ++row)
            texts.append(m_pages.pageText(row));
    }
    TerminalOutputPages &m_pages;
};

void TerminalBlockTest::pagesHoldTheTailWhereverOutputIsCut_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("maxShown");
    const QString lines = QStringLiteral("line 0001\nline 0002\nline 0003\nline 0004\nline 0005\n").repeated(80);
    QTest::newRow("lines, tail of 35") << lines << 35;
    QTest::newRow("lines, tail of 1") << lines << 1;
    QTest::newRow("lines, tail of 2000") << lines << 2000;
    QTest::newRow("lines, everything shown") << lines << 100'000;
    QTest::newRow("CRLF line ends") << QStringLiteral("ab\r\ncd\r\nef\r\n\r\ngh\r\n").repeated(200) << 1500;
    QTest::newRow("CRLF line ends, tail of 1") << QStringLiteral("ab\r\ncd\r\n").repeated(10) << 1;
    QTest::newRow("progress lines with lone CR") << QStringLiteral("10%\r20%\r30%\r\r\n\ndone\n").repeated(200) << 1800;
    QTest::newRow("emoji and line separators") << QStringLiteral("😀x\u2028y😀\n\u2029z😀😀\r").repeated(300) << 2000;
    QTest::newRow("empty lines") << QStringLiteral("\n\n\nx\n").repeated(500) << 1000;
    QTest::newRow("one long line") << QString(9000, u'x') << 3000;
    QTest::newRow("long lines past the line start search") << (QString(2500, u'y') + "\n").repeated(6) << 4000;
}

// However the output is cut into chunks (a CRLF or a surrogate pair split between two, a chunk
// larger than the tail), the pages, kept up to date piece by piece, show what one view given
// the tail whole would show.
void TerminalBlockTest::pagesHoldTheTailWhereverOutputIsCut()
{
    QFETCH(QString, output);
    QFETCH(int, maxShown);
    QRandomGenerator random(7);
    for (int round = 0; round < 16; ++round) {
        TerminalBlockModel model;
        model.setMaxShownCharacters(maxShown);
        PageViews views(*model.pages());
        QStringList chunks;
        for (qsizetype at = 0; at < output.size();) {
            const qsizetype size = qMin(output.size() - at, qsizetype(1 + random.bounded(round < 8 ? 40 : 700)));
            chunks.append(output.mid(at, size));
            at += size;
            if (round % 2 == 0)
                model.appendChunk(chunks.last());
            else if (random.bounded(3) == 0 || at == output.size())
                model.setChunks(chunks);  // several chunks in one update
            else
                continue;
            QCOMPARE(pagesAsShown(*model.pages()), shownAsWhole(model.shownOutput()));
            QCOMPARE(views.shown(), shownAsWhole(model.shownOutput()));
        }
        QCOMPARE(model.fullOutput(), output);
        QVERIFY(model.shownOutput().size() <= maxShown);
    }
}

// Output arriving in a long tail leaves every page but the first and the last as it was: an
// update lays out again only what it adds (the new pages, the last page, the trimmed first one),
// not the tail.
void TerminalBlockTest::updateChangesOnlyTheFirstAndLastPages()
{
    TerminalBlockModel model;  // a tail of 32 KB, in pages of 2 KB
    TerminalOutputPages *pages = model.pages();
    QStringList chunks;
    int line = 0;
    const auto moreOutput = [&](int size) {
        QString chunk;
        while (chunk.size() < size)
            chunk += QStringLiteral("/home/alice/file_%1.txt: OK\n").arg(line++, 6, 10, QLatin1Char('0'));
        return chunk;
    };
    for (int i = 0; i < 20; ++i)
        chunks << moreOutput(4000);
    model.setChunks(chunks);
    QVERIFY(pages->rowCount() >= 12);

    PageViews views(*pages);
    for (int update = 0; update < 30; ++update) {
        views.laidOut = 0;
        const int size = update % 3 == 0 ? 100 : 4000;
        chunks << moreOutput(size);
        model.setChunks(chunks);
        QCOMPARE(views.texts.size(), pages->rowCount());
        QCOMPARE(views.shown(), shownAsWhole(model.shownOutput()));
        // The first and the last page, and the pages the new output fills.
        const int newPages = size / int(pages->pageSize()) + 1;
        QVERIFY2(views.laidOut <= 2 + newPages, qPrintable(QString("%1 pages laid out again").arg(views.laidOut)));
    }

    // More output than the tail holds replaces every page, in the views there are.
    views.laidOut = 0;
    chunks << moreOutput(100'000);
    model.setChunks(chunks);
    QCOMPARE(views.shown(), shownAsWhole(model.shownOutput()));
    QCOMPARE(views.laidOut, pages->rowCount());
}

void TerminalBlockTest::pagesFollowReplacedListsAndLimits()
{
    TerminalBlockModel model;
    model.setChunks({"first\n", "second\n"});
    QCOMPARE(pagesAsShown(*model.pages()), QStringLiteral("first\nsecond\n"));
    model.setMaxShownCharacters(7);
    QCOMPARE(pagesAsShown(*model.pages()), QStringLiteral("second\n"));
    model.setMaxShownCharacters(100);
    QCOMPARE(pagesAsShown(*model.pages()), QStringLiteral("first\nsecond\n"));
    model.setChunks({"other\n"});
    QCOMPARE(pagesAsShown(*model.pages()), QStringLiteral("other\n"));
    model.setChunks({});
    QCOMPARE(model.pages()->rowCount(), 0);
}

QTEST_MAIN(TerminalBlockTest)
#include "tst_terminal_block.moc"
