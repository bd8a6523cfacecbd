/*
 * Feeds Markdown to the parser and checks the flat list of blocks that comes back, then follows
 * such blocks further: into layout numbers, into links handed to a URL opener, and into the list
 * model with its code colouring. The parser tests are plain calls with text in and blocks out. The
 * model tests need a running event loop, because colours arrive after setMarkdown has returned and
 * are waited for through isHighlighting. The highlight cache and its run counter are shared by the
 * whole process, so tests that measure fresh work clear the cache or take a difference.
 */
#include "CodeHighlightQueue.h"
#include "CodeText.h"
#include "MarkdownLayoutRules.h"

// Lets a block travel inside a QVariant, which the layout rules test needs for its test data
// column. It has to stand at namespace scope, ahead of that use.
Q_DECLARE_METATYPE(MarkdownBlock)
#include "LinkPolicy.h"
#include "MarkdownBlockModel.h"
#include "MarkdownParser.h"

#include "UrlOpener.h"

#include <QAbstractItemModelTester>
#include <QTextBlock>
#include <QTextDocument>
#include <QSignalSpy>
#include <QTest>

using Kind = MarkdownBlock::Kind;

// Qt Test runs the slots in the order declared here. A slot ending in _data is called first to
// fill a table, and the slot of the same base name then runs once for each row of it, so the two
// names must stay in step.
class MarkdownBlocksTest : public QObject {
    Q_OBJECT

private slots:
    void blockKindsInOrder();
    void headings();
    void nestedListsAndTaskBoxes();
    void itemsWhoseFirstBlockIsAListKeepTheirMarkers_data();
    void itemsWhoseFirstBlockIsAListKeepTheirMarkers();
    void quotes();
    void tables();
    void codeBlocks();
    void codeLanguageIsTheInfoStringsFirstWord_data();
    void codeLanguageIsTheInfoStringsFirstWord();
    void inlineStyles();
    void everyTextRunIsEscaped_data();
    void everyTextRunIsEscaped();
    void onlyWebAndMailLinksBecomeLinks_data();
    void onlyWebAndMailLinksBecomeLinks();
    void imagesAreNeverLoaded();
    void linksOpenWhatABrowserOpens_data();
    void linksOpenWhatABrowserOpens();
    void linkPolicy_data();
    void linkPolicy();
    void layoutRules_data();
    void layoutRules();
    void modelUpdatesOnlyChangedRows();
    void modelRolesAndHighlighting();
    void modelRecolorsOnAppearanceChange();
    void modelColoursScriptedLanguagesInTheBackground();
    void modelDropsResultsOfCodeThatStreamedPast();
    void modelSkipsWorkForCodeThatStreamedPast();
};

void MarkdownBlocksTest::blockKindsInOrder()
{
    // Lists and quotes have no kind of their own. The two items and the quoted line come back as
    // paragraphs, and their nesting is told by the depth fields, which is why four paragraphs in a
    // row are expected below.
    const auto blocks = MarkdownParser::parse(
        "# Title\n\nSome *text*.\n\n- one\n- two\n\n> quoted\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n```python\nprint(1)\n```\n");
    QList<Kind> kinds;
    for (const auto &block : blocks)
        kinds.append(block.kind);
    QCOMPARE(kinds, (QList<Kind>{Kind::Heading, Kind::Paragraph, Kind::Paragraph, Kind::Paragraph,
                                 Kind::Paragraph, Kind::Rule, Kind::Table, Kind::CodeBlock}));
    QVERIFY(MarkdownParser::parse("").isEmpty());
}

void MarkdownBlocksTest::headings()
{
    const auto blocks = MarkdownParser::parse("# One\n## Two\n###### Six **bold**\n");
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks[0].headingLevel, 1);
    QCOMPARE(blocks[1].headingLevel, 2);
    QCOMPARE(blocks[2].headingLevel, 6);
    // The same heading is kept twice: once as bare text without the asterisks, once as HTML with
    // the bold tag.
    QCOMPARE(blocks[2].plainText, QStringLiteral("Six bold"));
    QCOMPARE(blocks[2].html, QStringLiteral("Six <b>bold</b>"));
}

void MarkdownBlocksTest::nestedListsAndTaskBoxes()
{
    const auto blocks = MarkdownParser::parse(
        "- first\n"
        "  - inner\n"
        "    1. deep\n"
        "- [ ] open task\n"
        "- [x] done task\n"
        "\n"
        "3. three\n"
        "4) four\n");
    // One block per item, nested or not: first, inner, deep, open task, done task, three, four.
    // The list stays flat and the nesting is kept as a number.
    QCOMPARE(blocks.size(), 7);
    QCOMPARE(blocks[0].marker, QStringLiteral("•"));
    QCOMPARE(blocks[0].listDepth, 1);
    // The bullet sign follows the depth, not the character typed: both levels are written with a
    // hyphen here.
    QCOMPARE(blocks[1].marker, QStringLiteral("◦"));
    QCOMPARE(blocks[1].listDepth, 2);
    QCOMPARE(blocks[2].marker, QStringLiteral("1."));
    QCOMPARE(blocks[2].listDepth, 3);
    QVERIFY(blocks[3].isTask);
    QVERIFY(!blocks[3].isChecked);
    QCOMPARE(blocks[3].plainText, QStringLiteral("open task"));
    QVERIFY(blocks[4].isTask);
    QVERIFY(blocks[4].isChecked);
    // This item comes after another one of the same list. The very first item has nothing to
    // continue, so its flag is false; the layout rules use the flag to set items closer together.
    QVERIFY(blocks[4].continuesList);
    QVERIFY(!blocks[0].continuesList);
    QCOMPARE(blocks[5].marker, QStringLiteral("3."));  // ordered lists keep their start number
    // Changing from a dot to a bracket starts a new list in Markdown, so this is a first item with
    // start number 4, and the bracket is kept as typed.
    QCOMPARE(blocks[6].marker, QStringLiteral("4)"));
    QVERIFY(!blocks[0].isTask);

    // A second paragraph of an item is indented with it but carries no marker.
    const auto loose = MarkdownParser::parse("- item\n\n  more\n- \n");
    // The three blocks are the item, its second paragraph, and the empty item at the end. The
    // empty one has no text but still needs a block to carry its bullet.
    QCOMPARE(loose.size(), 3);
    QCOMPARE(loose[1].listDepth, 1);
    QVERIFY(loose[1].marker.isEmpty());
    QCOMPARE(loose[2].marker, QStringLiteral("•"));  // an empty item keeps its marker
}

void MarkdownBlocksTest::itemsWhoseFirstBlockIsAListKeepTheirMarkers_data()
{
    // Rows pair the expected markers with their depths, position by position, so both lists must
    // have the same length.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("markers");  // of the blocks, in order
    QTest::addColumn<QList<int>>("depths");
    QTest::newRow("bullet in a bullet") << QStringLiteral("- - foo") << QStringList{"•", "◦"} << QList<int>{1, 2};
    // The sign for the middle bullet comes from its total depth of 2, counting the numbered list
    // around it. It is therefore the hollow one, although it is the first bullet on the line.
    QTest::newRow("number, bullet, number") << QStringLiteral("1. - 2. foo") << QStringList{"1.", "◦", "2."} << QList<int>{1, 2, 3};
    // The numbered items have no text of their own, only a list inside. Each still yields a block,
    // so two numbers and two bullets make four, and the depth falls back to 1 at the second
    // number.
    QTest::newRow("numbers over bullets") << QStringLiteral("1.\n   - a\n2.\n   - c\n") << QStringList{"1.", "◦", "2.", "◦"}
                                          << QList<int>{1, 2, 1, 2};
    QTest::newRow("three deep") << QStringLiteral("* + - x") << QStringList{"•", "◦", "▪"} << QList<int>{1, 2, 3};
    QTest::newRow("a second item after text") << QStringLiteral("- a\n- - b\n") << QStringList{"•", "•", "◦"} << QList<int>{1, 1, 2};
}

// A list item whose first block is a list shows its own marker as well as the inner item's.
void MarkdownBlocksTest::itemsWhoseFirstBlockIsAListKeepTheirMarkers()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, markers);
    QFETCH(QList<int>, depths);
    QStringList shownMarkers;
    QList<int> shownDepths;
    // Both lists are collected before anything is compared, so a failure shows the whole sequence
    // of markers instead of stopping at the first wrong block.
    for (const MarkdownBlock &block : MarkdownParser::parse(markdown)) {
        shownMarkers.append(block.marker);
        shownDepths.append(block.listDepth);
    }
    QCOMPARE(shownMarkers, markers);
    QCOMPARE(shownDepths, depths);
}

void MarkdownBlocksTest::quotes()
{
    const auto blocks = MarkdownParser::parse("> outer\n>\n> > inner\n> - listed\n\nafter\n");
    QCOMPARE(blocks.size(), 4);
    QCOMPARE(blocks[0].quoteDepth, 1);
    QCOMPARE(blocks[1].quoteDepth, 2);
    // Plain text on this line would have been taken as more of the inner paragraph. The list
    // marker starts a new block instead, with one quote sign, so the quote depth drops from 2 to 1
    // while the list depth rises to 1.
    QCOMPARE(blocks[2].quoteDepth, 1);
    QCOMPARE(blocks[2].listDepth, 1);
    QCOMPARE(blocks[3].quoteDepth, 0);
}

void MarkdownBlocksTest::tables()
{
    const auto blocks = MarkdownParser::parse("| Name | Size | Kind |\n|:---|:---:|---:|\n| `a` | 2 |\n| <b>x</b> | 3 | z |\n");
    QCOMPARE(blocks.size(), 1);
    const MarkdownBlock &table = blocks.first();
    QCOMPARE(table.kind, Kind::Table);
    // The colons in the second source line decide this: left only is leading, both sides is
    // centre, right only is trailing. That line sets the alignment and gives no row of cells, so
    // three rows remain out of four lines.
    QCOMPARE(table.tableAlignments, (QList<MarkdownBlock::Alignment>{MarkdownBlock::Alignment::Leading,
                                                                    MarkdownBlock::Alignment::Center,
                                                                    MarkdownBlock::Alignment::Trailing}));
    QCOMPARE(table.tableCells.size(), 3);
    QCOMPARE(table.tableCells[0], (QList<QString>{"Name", "Size", "Kind"}));
    QCOMPARE(table.tableCells[1].size(), 3);  // short rows are padded
    // The tag is left open in the check, so attributes on it do not matter.
    QVERIFY(table.tableCells[1][0].contains("<code"));
    // Cells hold HTML, not plain text. Tags typed by the writer must therefore arrive escaped,
    // while the backticks in the row above become a real tag.
    QCOMPARE(table.tableCells[2][0], QStringLiteral("&lt;b&gt;x&lt;/b&gt;"));
}

void MarkdownBlocksTest::codeBlocks()
{
    const auto blocks = MarkdownParser::parse("```swift title\nlet a = 1\n\nlet b = 2\n```\n\n```\nplain\n```\n\n    indented\n");
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks[0].language, QStringLiteral("swift"));
    // The blank line inside the block is kept, but the line break before the closing fence is not
    // part of the code.
    QCOMPARE(blocks[0].code, QStringLiteral("let a = 1\n\nlet b = 2"));
    QCOMPARE(blocks[1].language, QString());
    QCOMPARE(blocks[1].code, QStringLiteral("plain"));
    // The four spaces that mark the block as code are removed from its text.
    QCOMPARE(blocks[2].code, QStringLiteral("indented"));
}

void MarkdownBlocksTest::codeLanguageIsTheInfoStringsFirstWord_data()
{
    QTest::addColumn<QString>("fence");
    QTest::addColumn<QString>("language");
    // The rows cover the kinds of white space that may end the first word. A split on spaces alone
    // would return "ruby" and its tail as one language name in the tab, vertical tab and form feed
    // rows.
    QTest::newRow("space") << QStringLiteral("``` ruby startline=3") << QStringLiteral("ruby");
    QTest::newRow("tab") << QStringLiteral("```ruby\tstartline=3") << QStringLiteral("ruby");
    QTest::newRow("vertical tab") << QStringLiteral("```ruby\vx") << QStringLiteral("ruby");
    QTest::newRow("form feed") << QStringLiteral("```ruby\fx") << QStringLiteral("ruby");
    // White space before the word is skipped and the tab after it is dropped, leaving "python".
    QTest::newRow("tab before the word") << QStringLiteral("```\t python\t") << QStringLiteral("python");
    QTest::newRow("one word") << QStringLiteral("```c++") << QStringLiteral("c++");
    QTest::newRow("none") << QStringLiteral("```") << QString();
}

void MarkdownBlocksTest::codeLanguageIsTheInfoStringsFirstWord()
{
    QFETCH(QString, fence);
    QFETCH(QString, language);
    const auto blocks = MarkdownParser::parse(fence + QStringLiteral("\nputs 1\n```\n"));
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks[0].language, language);
    // The info string must not leak into the code, whatever white space it contains.
    QCOMPARE(blocks[0].code, QStringLiteral("puts 1"));
}

void MarkdownBlocksTest::inlineStyles()
{
    const auto blocks = MarkdownParser::parse("a *em* **strong** ~~gone~~ `co<de>` line  \nbreak\nsoft");
    QCOMPARE(blocks.size(), 1);
    const QString html = blocks.first().html;
    QVERIFY(html.contains("<i>em</i>"));
    QVERIFY(html.contains("<b>strong</b>"));
    QVERIFY(html.contains("<s>gone</s>"));
    QVERIFY(html.contains("co&lt;de&gt;"));
    // Two spaces at the end of a line make a hard break, written as a br tag. A bare line end is a
    // soft break and becomes one space. The plain text below follows the same rule, with a newline
    // for the hard break.
    QVERIFY(html.contains("line<br>break soft"));
    QCOMPARE(blocks.first().plainText, QStringLiteral("a em strong gone co<de> line\nbreak soft"));
}

void MarkdownBlocksTest::everyTextRunIsEscaped_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("visibleText");
    // Markdown normally passes raw HTML through. Here it has to come out as visible text, both
    // when it forms a block of its own and when it stands inside a sentence.
    QTest::newRow("html block") << "<script>alert(1)</script>" << "<script>alert(1)</script>";
    QTest::newRow("inline html") << "a <img src=x onerror=alert(1)> b" << "a <img src=x onerror=alert(1)> b";
    QTest::newRow("entities stay text") << "5 < 6 && \"q\"" << "5 < 6 && \"q\"";
    QTest::newRow("heading") << "# <i>not italic</i>" << "<i>not italic</i>";
    QTest::newRow("link text") << "[<b>x</b>](https://example.com)" << "<b>x</b>";
    QTest::newRow("style tag") << "<style>body{display:none}</style>" << "<style>body{display:none}</style>";
}

void MarkdownBlocksTest::everyTextRunIsEscaped()
{
    QFETCH(QString, markdown);
    QFETCH(QString, visibleText);
    const auto blocks = MarkdownParser::parse(markdown);
    QCOMPARE(blocks.size(), 1);
    // The reader sees exactly the characters that were typed, tags included.
    QCOMPARE(blocks.first().plainText, visibleText);
    const QString html = blocks.first().html;
    // The parser writes i and b tags itself for emphasis. None of the rows contains emphasis, so
    // finding either tag means typed text was let through unescaped.
    for (const char *tag : {"<script", "<img", "<style", "<i>", "<b>"})
        QVERIFY2(!html.contains(QLatin1String(tag)), qPrintable(html));
}

void MarkdownBlocksTest::onlyWebAndMailLinksBecomeLinks_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("isLink");
    QTest::newRow("https") << "https://example.com/a?b=c" << true;
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("mailto") << "mailto:help@example.com" << true;
    // From here on the targets are refused. The words between the brackets must survive all the
    // same: "see the page now" reads the same with or without a link.
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("relative") << "docs/readme.md" << false;
    QTest::newRow("app scheme") << "x-apple.systempreferences:com.apple" << false;
    QTest::newRow("data") << "data:text/html,hi" << false;
}

void MarkdownBlocksTest::onlyWebAndMailLinksBecomeLinks()
{
    QFETCH(QString, url);
    QFETCH(bool, isLink);
    const auto blocks = MarkdownParser::parse(QStringLiteral("see [the page](%1) now").arg(url));
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().html.contains("<a href="), isLink);
    // Checked for both outcomes, so dropping a link cannot drop its text.
    QCOMPARE(blocks.first().plainText, QStringLiteral("see the page now"));
}

void MarkdownBlocksTest::imagesAreNeverLoaded()
{
    const auto blocks = MarkdownParser::parse("![a chart](https://example.com/c.png) ![](/etc/secret.png) ![local](file:///x.png)");
    QCOMPARE(blocks.size(), 1);
    const QString html = blocks.first().html;
    QVERIFY(!html.contains("<img"));
    // An image with a web address turns into a link to that address, with the alternative text as
    // its label. Nothing is fetched unless the reader follows it.
    QVERIFY(html.contains("<a href=\"https://example.com/c.png\">"));
    QVERIFY(!html.contains("secret"));
    QVERIFY(!html.contains("file:"));
    // The second image has no alternative text, so the word "image" takes its place. The two with
    // local paths keep their label but get no link, and the paths do not appear in the HTML.
    QCOMPARE(blocks.first().plainText, QStringLiteral("a chart image local"));
}

namespace {

// Records what it is asked to open, and opens it or not.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        // Recorded before the answer is given, so a refused request is counted too. The link test
        // relies on this when it expects two entries.
        opened.append(url);
        return opens;
    }
    QList<QUrl> opened;
    bool opens = true;
};

// The link targets of rich text as the text view hands them on when a link is clicked.
QStringList anchorsOf(const QString &html)
{
    // Going through a text document undoes the HTML escaping, so an ampersand written as an entity
    // in the href comes back as a plain one. Searching the HTML string would give a different
    // address from the one a click delivers.
    QTextDocument document;
    document.setHtml(html);
    QStringList anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QString href = fragment.fragment().charFormat().anchorHref();
            // A link whose text changes format halfway, say from plain to bold, is split into
            // several fragments with the same target. Listing a target once keeps the count equal
            // to the number of distinct targets.
            if (!href.isEmpty() && !anchors.contains(href))
                anchors.append(href);
        }
    }
    return anchors;
}

} // namespace

void MarkdownBlocksTest::linksOpenWhatABrowserOpens_data()
{
    QTest::addColumn<QString>("markdown");
    // The address in its fully encoded form, as compared at the end of the test.
    QTest::addColumn<QString>("opened");
    // The doubled backslash is C++ escaping for a single one. Inside a query it is data and
    // becomes %5C; ahead of the path, as in a later row, it counts as a slash.
    QTest::newRow("backslash in an autolink's query") << "<http://example.com?find=\\*>" << "http://example.com?find=%5C*";
    QTest::newRow("bar in a query") << "[x](https://fonts.example.com/css?family=Roboto|Open+Sans)"
                                    << "https://fonts.example.com/css?family=Roboto%7COpen+Sans";
    QTest::newRow("braces, caret, quote") << "<https://example.com/{a}^\"b>" << "https://example.com/%7Ba%7D%5E%22b";
    QTest::newRow("space in the angle form") << "[x](<https://example.com/a b>)" << "https://example.com/a%20b";
    // "%zz" is not a valid escape, so the percent sign itself is encoded as %25 and the letters
    // stay.
    QTest::newRow("bad percent escape") << "[x](https://example.com/100%zz)" << "https://example.com/100%25zz";
    QTest::newRow("backslash before the path") << "[x](https://example.com\\a\\b)" << "https://example.com/a/b";
    // The backslash ends the host name, so the at sign falls into the path. Read otherwise, the
    // first name would become a user name and the second one the host.
    QTest::newRow("backslash before a user name") << "<https://evil.example\\@good.example/>" << "https://evil.example/@good.example/";
    // The letter is encoded as its two UTF-8 bytes, C3 and A9.
    QTest::newRow("non-ASCII path") << "[x](https://example.com/caf\u00e9)" << "https://example.com/caf%C3%A9";
    QTest::newRow("mail") << "<mailto:help@example.com>" << "mailto:help@example.com";
    QTest::newRow("ampersand in the query") << "[x](https://example.com/?a=1&b=2)" << "https://example.com/?a=1&b=2";
}

// Every link that is drawn opens, through the app's URL opener, the address a browser would
// open for it; when no program opens it, the opener (and its toast) says so.
void MarkdownBlocksTest::linksOpenWhatABrowserOpens()
{
    QFETCH(QString, markdown);
    QFETCH(QString, opened);
    const auto blocks = MarkdownParser::parse(markdown);
    QCOMPARE(blocks.size(), 1);
    const QStringList anchors = anchorsOf(blocks.first().html);
    QCOMPARE(anchors.size(), 1);

    RecordingUrlOpener opener;
    // The opener is a local object behind a process-wide pointer, so it must be taken out before
    // this function ends.
    UrlOpener::setShared(&opener);
    // The results are stored instead of checked on the spot. A failing QVERIFY returns from the
    // function at once, which would skip the line that clears the shared pointer.
    const bool handedOn = LinkPolicy().open(anchors.first());
    opener.opens = false;
    const bool handedOnUnopened = LinkPolicy().open(anchors.first());
    UrlOpener::setShared(nullptr);
    QVERIFY(handedOn);
    // The answer of the opener is passed back to the caller, so false here means that it was asked
    // and could not open the address.
    QVERIFY(!handedOnUnopened);
    QCOMPARE(opener.opened.size(), 2);
    QCOMPARE(opener.opened.first().toString(QUrl::FullyEncoded), opened);
}

void MarkdownBlocksTest::linkPolicy_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openable");
    QTest::newRow("https") << "https://example.com" << true;
    // Schemes are compared without regard to case.
    QTest::newRow("HTTP upper case") << "HTTP://EXAMPLE.COM" << true;
    QTest::newRow("mailto") << "mailto:a@b.c" << true;
    // A mail link has no host to check, so it is the address after the colon that must not be
    // empty. Web links are refused for a missing host instead, as in the next row.
    QTest::newRow("empty mailto") << "mailto:" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("ftp") << "ftp://example.com" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///tmp/x" << false;
    QTest::newRow("empty") << "" << false;
}

void MarkdownBlocksTest::linkPolicy()
{
    QFETCH(QString, url);
    QFETCH(bool, openable);
    QCOMPARE(LinkPolicy::isOpenable(url), openable);
    if (!openable)
        QVERIFY(!LinkPolicy().open(url));  // refused before anything is handed on
}

void MarkdownBlocksTest::modelUpdatesOnlyChangedRows()
{
    MarkdownBlockModel model;
    // Watches the model during the whole test and fails it if the row counts, indexes or change
    // signals contradict each other.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setMarkdown("# Title\n\nfirst para");
    QCOMPARE(model.rowCount(), 2);
    // Both rows arrive in one insertion. The counters below count signals, not rows.
    QCOMPARE(inserted.size(), 1);

    // Streaming: the last paragraph grows, then a new block arrives.
    model.setMarkdown("# Title\n\nfirst paragraph");
    QCOMPARE(changed.size(), 1);
    // The heading in row 0 is the same as before, so just the paragraph is reported.
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
    model.setMarkdown("# Title\n\nfirst paragraph\n\n```\ncode");
    // The fence is not closed yet, but it already counts as a code block, so code is visible while
    // it is still streaming in.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(inserted.size(), 2);
    // Still 1: a block added at the end must not touch the rows above it.
    QCOMPARE(changed.size(), 1);

    model.setMarkdown("# Title");
    QCOMPARE(model.rowCount(), 1);
    // Two rows go in a single removal.
    QCOMPARE(removed.size(), 1);
    // A reset would make a view rebuild everything it shows, for each piece of streamed text.
    QCOMPARE(reset.size(), 0);
}

void MarkdownBlocksTest::layoutRules_data()
{
    QTest::addColumn<MarkdownBlock>("block");
    QTest::addColumn<bool>("first");
    QTest::addColumn<double>("space");
    QTest::addColumn<double>("indent");
    QTest::addColumn<double>("textSize");
    // Builds a block with just the fields the rules look at; the rest keep their defaults. The
    // special cases below set one or more flags on top.
    auto block = [](Kind kind, int level = 0) {
        MarkdownBlock made;
        made.kind = kind;
        made.headingLevel = level;
        return made;
    };
    MarkdownBlock afterCode = block(Kind::Paragraph);
    afterCode.followsCodeBlock = true;
    MarkdownBlock tightItem = block(Kind::Paragraph);
    tightItem.continuesList = true;
    tightItem.listDepth = 2;
    tightItem.quoteDepth = 1;
    MarkdownBlock piece = block(Kind::CodeBlock);
    piece.continuesPrevious = true;
    // The first block gets no space above, whatever its kind would otherwise ask for.
    QTest::newRow("first block") << block(Kind::Paragraph) << true << 0.0 << 0.0 << 16.0;
    QTest::newRow("paragraph") << block(Kind::Paragraph) << false << 12.0 << 0.0 << 16.0;
    QTest::newRow("below code") << afterCode << false << 16.0 << 0.0 << 16.0;
    // One quote level adds 16 and each list level 26, so 16 + 2 × 26 = 68. The gap is 4 instead of
    // the usual 12 because the item continues a list.
    QTest::newRow("tight item in a quote") << tightItem << false << 4.0 << 16.0 + 2 * 26.0 << 16.0;
    QTest::newRow("heading 1") << block(Kind::Heading, 1) << false << 24.0 << 0.0 << 32.0;
    QTest::newRow("heading 3") << block(Kind::Heading, 3) << false << 16.0 << 0.0 << 20.0;
    // Sizes scale with the base of 16: level 1 is 2 × 16 = 32, level 3 is 1.25 × 16 = 20, and
    // level 6 is 0.85 × 16 = 13.6, smaller than body text.
    QTest::newRow("heading 6") << block(Kind::Heading, 6) << false << 16.0 << 0.0 << 13.6;
    // A piece of code that continues the previous block must join it without a gap, so its space
    // above is 0. It also loses the 36 of top padding that the other rows expect.
    QTest::newRow("later piece of code") << piece << false << 0.0 << 0.0 << 16.0;
}

void MarkdownBlocksTest::layoutRules()
{
    QFETCH(MarkdownBlock, block);
    QFETCH(bool, first);
    QFETCH(double, space);
    QFETCH(double, indent);
    QFETCH(double, textSize);
    QCOMPARE(MarkdownLayoutRules::spaceAbove(block, first), space);
    QCOMPARE(MarkdownLayoutRules::contentIndent(block), indent);
    QCOMPARE(MarkdownLayoutRules::textPixelSize(block, 16), textSize);
    QCOMPARE(MarkdownLayoutRules::codeTopPadding(block), block.continuesPrevious ? 0.0 : 36.0);
}

namespace {

CodeText::Formats formatsAt(const MarkdownBlockModel &model, int row)
{
    // A variant of another type would give an empty Formats here, which looks the same as code
    // that has not been coloured yet. Tests that expect colours therefore wait for the model
    // first.
    return model.index(row).data(MarkdownBlockModel::CodeFormatsRole).value<CodeText::Formats>();
}

bool hasColour(const CodeText::Formats &formats, const QColor &colour)
{
    for (const CodeText::FormatRange &range : formats.ranges) {
        if (range.color == colour)
            return true;
    }
    return false;
}

// The shown code of the row, with every range's colour written after its text.
QString describe(const MarkdownBlockModel &model, int row)
{
    const QString shown = model.index(row).data(MarkdownBlockModel::ShownCodeRole).toString();
    QString out;
    // A range over "let" in the colour 155, 35, 147 adds "let=#9b2393 ". Text outside the ranges
    // is left out, so two results differ when either the ranges or their colours do.
    for (const CodeText::FormatRange &range : formatsAt(model, row).ranges)
        out += shown.mid(range.start, range.length) + u'=' + range.color.name() + u' ';
    return out;
}

} // namespace

void MarkdownBlocksTest::modelRolesAndHighlighting()
{
    MarkdownBlockModel model;
    model.setMarkdown("```\nls <dir>\n```\n\n```swift\nlet x = 1\n```\n\n- [x] done");
    QCOMPARE(model.rowCount(), 3);
    const QModelIndex untagged = model.index(0);
    QCOMPARE(untagged.data(MarkdownBlockModel::BlockKindRole).toInt(), int(MarkdownBlock::Kind::CodeBlock));
    // Without a language on the fence the label falls back to a general word, so the header of the
    // block is not empty.
    QCOMPARE(untagged.data(MarkdownBlockModel::LanguageLabelRole).toString(), QStringLiteral("code"));
    // Code is handed out as typed, without HTML escaping, because its colours travel separately as
    // ranges over this text. Escaping would shift the positions of those ranges.
    QCOMPARE(untagged.data(MarkdownBlockModel::CodeRole).toString(), QStringLiteral("ls <dir>"));
    QCOMPARE(untagged.data(MarkdownBlockModel::CopyTextRole).toString(), QStringLiteral("ls <dir>"));
    QCOMPARE(untagged.data(MarkdownBlockModel::ShownCodeRole).toString(), QStringLiteral("ls <dir>"));
    // Plain text, black in the light appearance.
    QVERIFY(formatsAt(model, 0).ranges.isEmpty());
    QCOMPARE(untagged.data(MarkdownBlockModel::PlainCodeColorRole).value<QColor>(), QColor(Qt::black));

    const QModelIndex swift = model.index(1);
    QCOMPARE(swift.data(MarkdownBlockModel::LanguageLabelRole).toString(), QStringLiteral("swift"));
    // Runs the event loop until the colours are in; checking straight after setMarkdown could find
    // none.
    QTRY_VERIFY(!model.isHighlighting());
    QVERIFY2(hasColour(formatsAt(model, 1), QColor(155, 35, 147)), qPrintable(describe(model, 1)));

    const QModelIndex task = model.index(2);
    QVERIFY(task.data(MarkdownBlockModel::IsTaskRole).toBool());
    QVERIFY(task.data(MarkdownBlockModel::IsCheckedRole).toBool());
    // QML delegates reach the role by this name, so renaming it breaks them without a compile
    // error.
    QCOMPARE(model.roleNames().value(MarkdownBlockModel::CodeFormatsRole), QByteArray("codeFormats"));
}

void MarkdownBlocksTest::modelRecolorsOnAppearanceChange()
{
    MarkdownBlockModel model;
    model.setMarkdown("```swift\nlet x = 1\n```");
    QTRY_VERIFY(!model.isHighlighting());
    // Taken after the colouring has finished. An unfinished block would give an empty string, and
    // the comparison further down would then prove nothing.
    const QString light = describe(model, 0);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setBrightMode(false);
    // Exactly one reset for the switch. Unlike streamed text, a new appearance affects the rows as
    // a whole.
    QCOMPARE(reset.size(), 1);
    // The colours have to be worked out for the new appearance too, so there is a second wait.
    QTRY_VERIFY(!model.isHighlighting());
    QVERIFY(light != describe(model, 0));
    QVERIFY(hasColour(formatsAt(model, 0), QColor(166, 178, 192)));
    QCOMPARE(model.index(0).data(MarkdownBlockModel::PlainCodeColorRole).value<QColor>(), QColor(Qt::white));
}

void MarkdownBlocksTest::modelColoursScriptedLanguagesInTheBackground()
{
    // A result left in the shared cache could answer at once, and the model would then not be busy
    // when the next check looks.
    CodeHighlightQueue::clearCache();
    MarkdownBlockModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setMarkdown("```python\ndef f():\n    return 1\n```\n\n```python\ndef f():\n    return 1\n```");
    QVERIFY(model.isHighlighting());
    // Meanwhile the code shows as plain text.
    QVERIFY(formatsAt(model, 0).ranges.isEmpty());
    QTRY_VERIFY(!model.isHighlighting());
    // The same code stands in both rows. Each row has to be announced separately, or one of them
    // would stay plain on screen.
    QCOMPARE(changed.size(), 2);  // both rows with that code learn of their colours
    for (int row = 0; row < 2; ++row)
        QVERIFY2(hasColour(formatsAt(model, row), QColor(0xaa, 0x0d, 0x91)), qPrintable(describe(model, row)));  // "def" as an xcode keyword
}

void MarkdownBlocksTest::modelDropsResultsOfCodeThatStreamedPast()
{
    MarkdownBlockModel model;
    // The three versions follow each other without a turn of the event loop, so the earlier ones
    // are out of date before their results can be put to use.
    model.setMarkdown("```bash\nls");
    model.setMarkdown("```bash\nls -la");
    model.setMarkdown("```bash\nls -la /tmp\n```");
    QTRY_VERIFY(!model.isHighlighting());
    QCOMPARE(model.rowCount(), 1);
    const QString light = describe(model, 0);
    // The description holds just the text inside coloured ranges, so this passes when a range of
    // the last version covers the path, which the first two versions do not contain.
    QVERIFY(light.contains("/tmp"));
    model.setBrightMode(false);
    QTRY_VERIFY(!model.isHighlighting());
    // Switching the appearance afterwards shows that the dropped versions left nothing behind that
    // stops later colouring.
    QVERIFY(describe(model, 0) != light);
}

void MarkdownBlocksTest::modelSkipsWorkForCodeThatStreamedPast()
{
    // A long block streaming in line by line: while the background threads are busy with the
    // first versions, the versions that streamed past in the meantime are never highlighted.
    QString code;
    // Makes 300 lines, enough to keep the threads busy while newer versions arrive. The line
    // number is filled in twice, since arg replaces both places marked %1.
    for (int line = 0; line < 150; ++line)
        code += QStringLiteral("def check_%1(path):\n    return [p for p in path if p.size > %1]  # filter\n").arg(line);
    CodeHighlightQueue::clearCache();
    MarkdownBlockModel model;
    // The counter belongs to the process and already includes work of earlier tests, so only the
    // difference is used.
    const qsizetype runBefore = CodeHighlightQueue::highlightsRun();
    const int versions = 40;
    // The versions differ just in their last line, "x = 1" up to "x = 40", which makes it easy to
    // tell which one is shown in the end.
    for (int version = 1; version <= versions; ++version)
        model.setMarkdown(QStringLiteral("```python\n") + code + QStringLiteral("x = %1\n").arg(version));
    QTRY_VERIFY(!model.isHighlighting());
    // The model may be finished while a thread still works on a version it no longer needs.
    // Waiting here settles the counter before it is read.
    CodeHighlightQueue::waitForIdle();
    const qsizetype run = CodeHighlightQueue::highlightsRun() - runBefore;
    // Fewer than 20 of the 40 may have run. The exact number depends on the speed of the machine,
    // so a bound is checked instead of a fixed count.
    QVERIFY2(run < versions / 2, qPrintable(QStringLiteral("%1 of %2 versions highlighted").arg(run).arg(versions)));
    // Long code can be spread over several rows, so the line that names the version is looked for
    // in the last one.
    const int last = model.rowCount() - 1;
    QVERIFY(model.index(last).data(MarkdownBlockModel::ShownCodeRole).toString().contains(QStringLiteral("x = %1").arg(versions)));
    QVERIFY2(hasColour(formatsAt(model, last), QColor(0xaa, 0x0d, 0x91)), "the last version is coloured");
}

// Creates an application object with GUI support; the text document used for reading links and the
// waits for colours depend on it.
QTEST_MAIN(MarkdownBlocksTest)
#include "tst_markdown_blocks.moc"
