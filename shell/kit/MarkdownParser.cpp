/*
 * Parses Markdown with cmark-gfm and flattens the node tree, depth first, into a list of blocks.
 * BlockBuilder walks the block nodes and hands nesting down in a Context, while InlineRenderer
 * turns the inline nodes of a paragraph, heading or table cell into rich text and plain text side
 * by side. A list marker travels through shared state: walkList leaves it in m_pending and the
 * next addBlock takes it, so blocks must be added in document order. Fields that depend on the
 * block before are filled in once the walk is done.
 */
#include "MarkdownParser.h"

#include "LinkPolicy.h"

#include <cmark-gfm.h>
#include <cmark-gfm-core-extensions.h>

#include <cstring>
#include <memory>
#include <optional>

// The extension node types are exported by the library but declared in no public header.
extern "C" {
// These are variables that the library sets when the core extensions are registered, not enum
// constants. They can't be case labels, which is why the node types are compared in if chains, and
// they must not be read before registration.
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace {

// The colours are written into the html strings, so switching brightMode takes a new parse to
// show.
struct InlineColors {
    QString link;
    QString codeBackground;
};

InlineColors inlineColors(const MarkdownParser::Style &style)
{
    if (style.brightMode)
        return {QStringLiteral("#0969da"), QStringLiteral("#eaedf0")};
    return {QStringLiteral("#58a6ff"), QStringLiteral("#3a3d42")};
}

QString literalOf(cmark_node *node)
{
    // cmark gives null for a node that carries no literal. The node owns the string, so it is
    // copied into a QString that outlives the tree.
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// Needed for task items: they share the node type of ordinary list items, and only the type string
// tells them apart.
bool hasTypeName(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

// Two forms of the same text that must grow together: "a < b" is kept as "a &lt; b" in html and
// unchanged in plain. Markup goes straight into html, so it never reaches plain.
struct InlineText {
    QString html;
    QString plain;

    void addText(const QString &text)
    {
        html += text.toHtmlEscaped();
        plain += text;
    }
};

class InlineRenderer {
public:
    explicit InlineRenderer(const InlineColors &colors) : m_colors(colors) {}

    // Starts a fresh result, unlike renderChildren, which appends to the caller's. renderImage
    // relies on this to look at a description before adding it.
    InlineText render(cmark_node *parent)
    {
        InlineText out;
        for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
            renderNode(child, out);
        return out;
    }

private:
    void renderChildren(cmark_node *node, InlineText &out)
    {
        for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            renderNode(child, out);
    }

    // Only html gets the tags: bold "a" becomes "<b>a</b>" there and "a" in plain.
    void wrap(cmark_node *node, InlineText &out, const QString &open, const QString &close)
    {
        out.html += open;
        renderChildren(node, out);
        out.html += close;
    }

    void renderNode(cmark_node *node, InlineText &out)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE) {
            // Raw HTML in an answer is shown as the text it is, never interpreted.
            out.addText(literalOf(node));
        } else if (type == CMARK_NODE_SOFTBREAK) {
            // A line end inside a paragraph becomes a space, or the words on either side would run
            // together.
            out.addText(QStringLiteral(" "));
        } else if (type == CMARK_NODE_LINEBREAK) {
            out.html += QStringLiteral("<br>");
            out.plain += u'\n';
        } else if (type == CMARK_NODE_CODE) {
            // The non-breaking spaces widen the coloured background and stay out of plain, which
            // holds the exact code. The colour is filled in before the code is appended, so a "%1"
            // in the code is left alone.
            out.html += QStringLiteral("<code style=\"background-color:%1;font-family:monospace\">&nbsp;")
                            .arg(m_colors.codeBackground);
            out.addText(literalOf(node));
            out.html += QStringLiteral("&nbsp;</code>");
        } else if (type == CMARK_NODE_EMPH) {
            wrap(node, out, QStringLiteral("<i>"), QStringLiteral("</i>"));
        } else if (type == CMARK_NODE_STRONG) {
            wrap(node, out, QStringLiteral("<b>"), QStringLiteral("</b>"));
        } else if (type == CMARK_NODE_STRIKETHROUGH) {
            wrap(node, out, QStringLiteral("<s>"), QStringLiteral("</s>"));
        } else if (type == CMARK_NODE_LINK) {
            renderLink(node, out);
        } else if (type == CMARK_NODE_IMAGE) {
            renderImage(node, out);
        } else {
            // An inline node with no case above loses its own markup but keeps the text of its
            // children.
            renderChildren(node, out);
        }
    }

    QString linkOpen(const QString &url) const
    {
        // Escaping keeps a quote in the address from ending the href attribute. Both values go in
        // with one arg call, because with chained calls the "%2" of a "%2F" in the address would
        // be replaced by the colour.
        return QStringLiteral("<a href=\"%1\"><span style=\"color:%2\">").arg(url.toHtmlEscaped(), m_colors.link);
    }

    void renderLink(cmark_node *node, InlineText &out)
    {
        const QString url = QString::fromUtf8(cmark_node_get_url(node));
        if (!LinkPolicy::isOpenable(url))
            return renderChildren(node, out);  // the words stay, the target is dropped
        wrap(node, out, linkOpen(url), QStringLiteral("</span></a>"));
    }

    // An image is never loaded: its description stands in its place, as a link to it when
    // the address is a web address.
    void renderImage(cmark_node *node, InlineText &out)
    {
        const QString url = QString::fromUtf8(cmark_node_get_url(node));
        const bool openable = LinkPolicy::isOpenable(url);
        if (openable)
            out.html += linkOpen(url);
        InlineText description = render(node);
        // Tested on plain, since html can hold tags even when there are no words. An image without
        // a description shows the word "image".
        if (description.plain.isEmpty())
            description.addText(QStringLiteral("image"));
        out.html += description.html;
        out.plain += description.plain;
        if (openable)
            out.html += QStringLiteral("</span></a>");
    }

    InlineColors m_colors;
};

class BlockBuilder {
public:
    explicit BlockBuilder(const MarkdownParser::Style &style) : m_inline(inlineColors(style)) {}

    // Meant to run once per builder, as m_blocks and m_pending are not cleared at the start.
    QList<MarkdownBlock> build(cmark_node *document)
    {
        walkChildren(document, Context{});
        // Starts at 1 because the first block has none before it and keeps its defaults. This has
        // to wait for the full list: neighbours here may come from different lists or quotes,
        // which the walk of a single node can't see.
        for (qsizetype i = 1; i < m_blocks.size(); ++i) {
            m_blocks[i].previousQuoteDepth = m_blocks[i - 1].quoteDepth;
            m_blocks[i].followsCodeBlock = m_blocks[i - 1].kind == MarkdownBlock::Kind::CodeBlock;
        }
        return m_blocks;
    }

private:
    // Copied before a level is added, so the caller's depth is unchanged when the walk comes back
    // to the next sibling.
    struct Context {
        int listDepth = 0;
        int quoteDepth = 0;
        // Describes the nearest enclosing list; false outside lists.
        bool tightList = false;
    };

    // A list item's marker waits for the item's first block.
    struct PendingMarker {
        QString text;
        bool isTask = false;
        bool isChecked = false;
        bool continuesList = false;
    };

    void walkChildren(cmark_node *parent, const Context &context)
    {
        for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
            walk(child, context);
    }

    // All blocks enter the list here, so depth and marker are set in one place. The marker is
    // cleared once used: in an item with two paragraphs the first gets the bullet, and the second
    // only the same indent.
    void addBlock(MarkdownBlock block, const Context &context)
    {
        block.listDepth = context.listDepth;
        block.quoteDepth = context.quoteDepth;
        if (m_pending) {
            block.marker = m_pending->text;
            block.isTask = m_pending->isTask;
            block.isChecked = m_pending->isChecked;
            block.continuesList = m_pending->continuesList;
            m_pending.reset();
        }
        m_blocks.append(block);
    }

    void walk(cmark_node *node, const Context &context)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_PARAGRAPH) {
            const InlineText text = m_inline.render(node);
            MarkdownBlock block;
            block.html = text.html;
            block.plainText = text.plain;
            addBlock(block, context);
        } else if (type == CMARK_NODE_HEADING) {
            const InlineText text = m_inline.render(node);
            MarkdownBlock block;
            block.kind = MarkdownBlock::Kind::Heading;
            block.headingLevel = cmark_node_get_heading_level(node);
            block.html = text.html;
            block.plainText = text.plain;
            addBlock(block, context);
        } else if (type == CMARK_NODE_CODE_BLOCK) {
            addBlock(codeBlock(node), context);
        } else if (type == CMARK_NODE_HTML_BLOCK) {
            // Shown as its source text, like any other text the answer holds.
            MarkdownBlock block;
            // Trimmed first, so the line end after the last line doesn't turn into a trailing
            // "<br>". The text is escaped before the breaks go in, or the breaks themselves would
            // be escaped.
            block.plainText = literalOf(node).trimmed();
            block.html = block.plainText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
            addBlock(block, context);
        } else if (type == CMARK_NODE_THEMATIC_BREAK) {
            MarkdownBlock block;
            block.kind = MarkdownBlock::Kind::Rule;
            addBlock(block, context);
        } else if (type == CMARK_NODE_BLOCK_QUOTE) {
            Context inner = context;
            ++inner.quoteDepth;
            walkChildren(node, inner);
        } else if (type == CMARK_NODE_LIST) {
            walkList(node, context);
        } else if (type == CMARK_NODE_TABLE) {
            addBlock(table(node), context);
        } else {
            // Other containers, the document node among them, add no block of their own; their
            // children keep the current depth.
            walkChildren(node, context);
        }
    }

    MarkdownBlock codeBlock(cmark_node *node)
    {
        MarkdownBlock block;
        block.kind = MarkdownBlock::Kind::CodeBlock;
        const char *info = cmark_node_get_fence_info(node);
        const QString infoText = info ? QString::fromUtf8(info).trimmed() : QString();
        // The language is the first word of the fence info: "cpp title=x" gives "cpp", and a block
        // without info gives an empty string.
        block.language = infoText.section(u' ', 0, 0, QString::SectionSkipEmpty);
        block.code = literalOf(node);
        // cmark ends the code with a line end. Just one is removed, so a blank last line that
        // belongs to the code stays.
        if (block.code.endsWith(u'\n'))
            block.code.chop(1);
        block.plainText = block.code;
        return block;
    }

    static QString bulletFor(int depth)
    {
        static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
        // Depth must be at least 1, as 0 would give index -1. Depths 1, 2 and 3 use the three
        // bullets in turn and depth 4 starts over.
        return bullets[(depth - 1) % 3];
    }

    void walkList(cmark_node *list, const Context &context)
    {
        Context inner = context;
        ++inner.listDepth;
        inner.tightList = cmark_node_get_list_tight(list);
        const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
        const QString delimiter = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? QStringLiteral(")")
                                                                                          : QStringLiteral(".");
        // Only the start number comes from the source and the rest are counted on: a list starting
        // with "3)" shows 3), 4), 5). Bullet lists don't use it.
        int number = cmark_node_get_list_start(list);
        // The opening item of an outermost list keeps the ordinary gap to the text before it;
        // later items of a tight list get the small one.
        bool first = true;
        for (cmark_node *item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
            PendingMarker marker;
            marker.text = ordered ? QString::number(number++) + delimiter : bulletFor(inner.listDepth);
            marker.isTask = hasTypeName(item, "tasklist");
            marker.isChecked = marker.isTask && cmark_gfm_extensions_get_tasklist_item_checked(item);
            // Items of a tight list sit close together, and so does a list nested in one.
            marker.continuesList = inner.tightList && (!first || context.tightList);
            first = false;
            m_pending = marker;
            walkChildren(item, inner);
            // A marker still waiting here means that walking the item added no block.
            if (m_pending) {  // an empty item still shows its marker
                MarkdownBlock empty;
                addBlock(empty, inner);
            }
        }
    }

    // The header is simply the first row of tableCells. Cells keep their rich text, while
    // plainText joins them as "a | b", one row to a line.
    MarkdownBlock table(cmark_node *node)
    {
        MarkdownBlock block;
        block.kind = MarkdownBlock::Kind::Table;
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
        for (int column = 0; column < columns; ++column) {
            // The library marks a column with the letter l, c or r, or with 0 when none was given;
            // anything but c and r becomes Leading.
            const char align = alignments ? char(alignments[column]) : 0;
            block.tableAlignments.append(align == 'c'   ? MarkdownBlock::Alignment::Center
                                         : align == 'r' ? MarkdownBlock::Alignment::Trailing
                                                        : MarkdownBlock::Alignment::Leading);
        }
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
            QList<QString> cells;
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
                const InlineText text = m_inline.render(cell);
                cells.append(text.html);
                // The cell is already in the list when its size is tested, so the separator starts
                // with the second cell.
                block.plainText += (cells.size() > 1 ? QStringLiteral(" | ") : QString()) + text.plain;
            }
            // Fills a short row with empty cells, so that each column of tableAlignments has a
            // cell in it.
            while (cells.size() < columns)
                cells.append(QString());
            block.plainText += u'\n';
            block.tableCells.append(cells);
        }
        // Drops the line end after the last row.
        block.plainText.chop(1);
        return block;
    }

    InlineRenderer m_inline;
    QList<MarkdownBlock> m_blocks;
    // Set from the start of a list item until its first block is added.
    std::optional<PendingMarker> m_pending;
};

struct ParserDeleter {
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
// Freeing a node frees everything below it, so only the root may be owned this way.
struct NodeDeleter {
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};

// If no extension has that name, the parser goes on without it and its syntax stays ordinary text.
void attachExtension(cmark_parser *parser, const char *name)
{
    if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
}

} // namespace

QList<MarkdownBlock> MarkdownParser::parse(const QString &markdown, const Style &style)
{
    // Must come before the lookups below and before any extension node type is compared. Repeated
    // calls do no harm.
    cmark_gfm_core_extensions_ensure_registered();
    // Default options: raw HTML stays inert text; the unsafe option is never set.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8));
    // Extensions have to be attached before text is fed, since blocks are recognised as the lines
    // arrive.
    attachExtension(parser.get(), "table");
    attachExtension(parser.get(), "tasklist");
    attachExtension(parser.get(), "strikethrough");
    const QByteArray utf8 = markdown.toUtf8();
    // The length is in UTF-8 bytes, not characters: "é" counts as 2.
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return {};
    // The blocks hold their own copies of the text, so the tree can be freed on return.
    return BlockBuilder(style).build(document.get());
}
