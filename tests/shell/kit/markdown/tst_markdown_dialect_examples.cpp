// Every numbered example of the Markdown dialect's own spec and extensions (dialect/), rendered
// into blocks and compared with what the installed library makes of it: the text the user reads
// (and that the rich text draws all of it), the list markers, the code blocks byte for byte, and
// the characters drawn in emphasis, strong emphasis, strikethrough, code spans and links. Each
// example is checked alone, and each file once as one long answer.
//
// The reference is the library's tree, told by the app's own rules; these are the only
// differences from the library's HTML allowed, and each is made in the reference reader below:
// - raw HTML, inline or block, is shown as the text it is (never interpreted);
// - only web and mail links are drawn as links; any other keeps its words and drops its target;
// - an image is never loaded: its description stands in its place ("image" when it has none);
// - a list item whose first block is a list shows its own marker on a line of its own;
// - bullets are drawn by depth (•, ◦, ▪), not by the character the item was written with;
// - a block's soft line breaks are spaces, and a table's short rows are filled with empty cells.
// No example needs an exception beyond these.
#include "CmarkHandles.h"
#include "LinkPolicy.h"
#include "MarkdownParser.h"

#include <QFile>
#include <QFont>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <cmark-gfm-core-extensions.h>

#include <memory>

namespace {

struct Example {
    QString tag;  // "spec 12", "extensions 3"
    QByteArray markdown;
};

// The examples of one file, numbered from 1 in their order.
QList<Example> examplesOf(const QString &fileName)
{
    QFile file(QStringLiteral(DIALECT_EXAMPLES_DIR "/") + fileName + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray fence(32, '`');
    QList<Example> examples;
    QByteArray markdown;
    enum { Outside, InMarkdown, InHtml } state = Outside;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (state == Outside && line.startsWith(fence + " example")) {
            state = InMarkdown;
            markdown.clear();
        } else if (state == InMarkdown && line == ".") {
            state = InHtml;
            examples.append(Example{QStringLiteral("%1 %2").arg(fileName).arg(examples.size() + 1), markdown.replace("→", "\t")});
        } else if (state == InMarkdown) {
            markdown += line + '\n';
        } else if (state == InHtml && line == fence) {
            state = Outside;
        }
    }
    return examples;
}

// What a reader sees of an answer, in forms both sides can be brought to.
struct Reading {
    QString text;            // the blocks' text, one line break between blocks
    QStringList markers;     // the list markers, in order
    QStringList codeBlocks;  // language, a line break, the code
    QString italic, bold, struck, code, linked;  // the characters drawn so, in order
    QStringList undrawn;     // text of blocks whose rich text does not draw all of it

    friend bool operator==(const Reading &, const Reading &) = default;
};

// Characters that stand for layout rather than text: left out of the styled runs on both sides.
QString withoutLayout(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("[\\n\\x{2028}\\x{2029}\\x{00a0}]")));
}

QString withoutSpaces(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// Adds the runs the rich text draws in each style; returns all the text it draws.
QString addStyledRuns(Reading &reading, const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            const QString text = withoutLayout(fragment.fragment().text());
            if (format.fontItalic())
                reading.italic += text;
            if (format.fontWeight() >= QFont::Bold)
                reading.bold += text;
            if (format.fontStrikeOut())
                reading.struck += text;
            if (format.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
                reading.code += text;
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                reading.linked += text;
        }
    }
    return document.toPlainText();
}

// The renderer's reading of its blocks.
Reading rendered(const QList<MarkdownBlock> &blocks)
{
    Reading reading;
    for (const MarkdownBlock &block : blocks) {
        if (!block.marker.isEmpty())
            reading.markers.append(block.marker);
        if (block.kind == MarkdownBlock::Kind::CodeBlock) {
            if (block.continuesPrevious)
                continue;  // the first piece carries the whole code
            reading.text += u'\n' + block.copyText;
            reading.codeBlocks.append(block.language + u'\n' + block.copyText);
            continue;
        }
        const bool isTable = block.kind == MarkdownBlock::Kind::Table;
        reading.text += (block.continuesPrevious && !isTable ? QString() : QStringLiteral("\n")) + block.plainText;
        QString drawn;
        if (isTable) {
            for (const QList<QString> &row : block.tableCells) {
                for (const QString &cell : row)
                    drawn += addStyledRuns(reading, cell);
            }
        } else {
            drawn = addStyledRuns(reading, block.html);
        }
        // A table's plain text puts bars between the cells, which are drawn apart instead.
        const auto withoutBars = [isTable](QString text) { return isTable ? text.remove(u'|') : text; };
        if (withoutBars(withoutSpaces(drawn)) != withoutBars(withoutSpaces(block.plainText)))
            reading.undrawn.append(QStringLiteral("text «%1», drawn «%2»").arg(block.plainText, drawn));
    }
    return reading;
}

QString literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// The library's reading of the Markdown with the app's extensions, told as the app's rules say.
class ReferenceReader {
public:
    Reading read(const QByteArray &markdown)
    {
        [[maybe_unused]] static const bool registered = (cmark_gfm_core_extensions_ensure_registered(), true);
        CmarkParser parser(cmark_parser_new(CMARK_OPT_DEFAULT));
        for (const char *name : {"table", "tasklist", "strikethrough"})
            cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
        cmark_parser_feed(parser.get(), markdown.constData(), size_t(markdown.size()));
        CmarkDocument document(cmark_parser_finish(parser.get()));
        m_reading = {};
        m_listDepth = 0;
        m_pendingMarker.clear();
        readBlocks(document.get());
        return m_reading;
    }

private:
    void readBlocks(cmark_node *parent)
    {
        for (cmark_node *node = cmark_node_first_child(parent); node; node = cmark_node_next(node))
            readBlock(node);
    }

    void readBlock(cmark_node *node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
            addBlock(readInlines(node));
        } else if (type == CMARK_NODE_CODE_BLOCK) {
            QString code = literalOf(node);
            if (code.endsWith(u'\n'))
                code.chop(1);
            addBlock(code);
            const QString info = QString::fromUtf8(cmark_node_get_fence_info(node));
            m_reading.codeBlocks.append(info.section(QRegularExpression(QStringLiteral("[ \\t\\n\\v\\f\\r]")), 0, 0, QString::SectionSkipEmpty)
                                        + u'\n' + code);
        } else if (type == CMARK_NODE_HTML_BLOCK) {
            addBlock(literalOf(node).trimmed());
        } else if (type == CMARK_NODE_THEMATIC_BREAK) {
            addBlock(QString());
        } else if (type == CMARK_NODE_TABLE) {
            QStringList rows;
            for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
                QStringList cells;
                for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                    cells.append(readInlines(cell));
                while (cells.size() < int(cmark_gfm_extensions_get_table_columns(node)))
                    cells.append(QString());
                rows.append(cells.join(QStringLiteral(" | ")));
            }
            addBlock(rows.join(u'\n'));
        } else if (type == CMARK_NODE_LIST) {
            if (!m_pendingMarker.isEmpty())
                addBlock(QString());  // the outer item's marker on a line of its own
            ++m_listDepth;
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            const QString delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? QStringLiteral(")") : QStringLiteral(".");
            int number = cmark_node_get_list_start(node);
            static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
            for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
                m_pendingMarker = ordered ? QString::number(number++) + delimiter : bullets[(m_listDepth - 1) % 3];
                readBlocks(item);
                if (!m_pendingMarker.isEmpty())
                    addBlock(QString());  // an empty item
            }
            --m_listDepth;
        } else {
            readBlocks(node);  // a block quote
        }
    }

    void addBlock(const QString &text)
    {
        m_reading.text += u'\n' + text;
        if (!m_pendingMarker.isEmpty())
            m_reading.markers.append(std::exchange(m_pendingMarker, QString()));
    }

    struct Styles {
        bool italic = false, bold = false, struck = false, code = false, linked = false;
    };

    // The inline text of a block, with the styled runs it draws.
    QString readInlines(cmark_node *parent) { return readInlines(parent, Styles{}); }

    QString readInlines(cmark_node *parent, const Styles &styles)
    {
        QString text;
        for (cmark_node *node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
            const cmark_node_type type = cmark_node_get_type(node);
            if (type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_CODE) {
                Styles leaf = styles;
                leaf.code = type == CMARK_NODE_CODE;
                text += styled(literalOf(node), leaf);
            } else if (type == CMARK_NODE_SOFTBREAK) {
                text += styled(QStringLiteral(" "), styles);
            } else if (type == CMARK_NODE_LINEBREAK) {
                text += u'\n';
            } else {
                Styles inner = styles;
                inner.italic = inner.italic || type == CMARK_NODE_EMPH;
                inner.bold = inner.bold || type == CMARK_NODE_STRONG;
                inner.struck = inner.struck || type == CMARK_NODE_STRIKETHROUGH;
                inner.linked = inner.linked
                               || ((type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE)
                                   && LinkPolicy::isOpenable(QString::fromUtf8(cmark_node_get_url(node))));
                const QString part = readInlines(node, inner);
                text += part;
                if (type == CMARK_NODE_IMAGE && part.isEmpty())
                    text += styled(QStringLiteral("image"), inner);
            }
        }
        return text;
    }

    QString styled(const QString &text, const Styles &styles)
    {
        const QString shown = withoutLayout(text);
        for (const auto &[on, run] : {std::pair{styles.italic, &m_reading.italic}, std::pair{styles.bold, &m_reading.bold},
                                      std::pair{styles.struck, &m_reading.struck}, std::pair{styles.code, &m_reading.code},
                                      std::pair{styles.linked, &m_reading.linked}}) {
            if (on)
                *run += shown;
        }
        return text;
    }

    Reading m_reading;
    int m_listDepth = 0;
    QString m_pendingMarker;
};

} // namespace

class MarkdownDialectExamplesTest : public QObject {
    Q_OBJECT

private slots:
    void eachExampleAlone_data();
    void eachExampleAlone();
    void eachFileAsOneAnswer_data();
    void eachFileAsOneAnswer();
};

void MarkdownDialectExamplesTest::eachExampleAlone_data()
{
    QTest::addColumn<QByteArray>("markdown");
    for (const char *file : {"spec", "extensions"}) {
        const QList<Example> examples = examplesOf(QString::fromLatin1(file));
        QVERIFY2(examples.size() > 20, file);
        for (const Example &example : examples)
            QTest::newRow(qPrintable(example.tag)) << example.markdown;
    }
}

void MarkdownDialectExamplesTest::eachExampleAlone()
{
    QFETCH(QByteArray, markdown);
    const Reading expected = ReferenceReader().read(markdown);
    const Reading shown = rendered(MarkdownParser::parse(QString::fromUtf8(markdown)));
    QCOMPARE(shown.text, expected.text);
    QCOMPARE(shown.markers, expected.markers);
    QCOMPARE(shown.codeBlocks, expected.codeBlocks);
    QCOMPARE(shown.italic, expected.italic);
    QCOMPARE(shown.bold, expected.bold);
    QCOMPARE(shown.struck, expected.struck);
    QCOMPARE(shown.code, expected.code);
    QCOMPARE(shown.linked, expected.linked);
    QVERIFY2(shown.undrawn.isEmpty(), qPrintable(shown.undrawn.join(u'\n')));
}

void MarkdownDialectExamplesTest::eachFileAsOneAnswer_data()
{
    QTest::addColumn<QByteArray>("markdown");
    for (const char *file : {"spec", "extensions"}) {
        QByteArray answer;
        for (const Example &example : examplesOf(QString::fromLatin1(file)))
            answer += example.markdown + "\n\n";
        QTest::newRow(file) << answer;
    }
}

// All examples of a file, one after the other in one answer, read alike.
void MarkdownDialectExamplesTest::eachFileAsOneAnswer()
{
    eachExampleAlone();
}

QTEST_MAIN(MarkdownDialectExamplesTest)
#include "tst_markdown_dialect_examples.moc"
