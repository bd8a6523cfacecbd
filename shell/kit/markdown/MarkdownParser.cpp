#include "MarkdownParser.h"

#include "MarkdownLayoutRules.h"

#include "CmarkHandles.h"
#include "CodeText.h"
#include "LinkPolicy.h"
#include "MarkdownTableBounds.h"

#include <cmark-gfm.h>
#include <cmark-gfm-core-extensions.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace MarkdownParser;

struct InlineColors {
    QString link;
    QString codeBackground;
};

InlineColors inlineColors(const Style &style)
{
    if (style.brightMode)
        return {QStringLiteral("#0969da"), QStringLiteral("#eaedf0")};
    return {QStringLiteral("#58a6ff"), QStringLiteral("#3a3d42")};
}

QString literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

bool hasTypeName(cmark_node *node, const char *name)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

struct InlineText {
    QString html;
    QString plain;
};

// Renders the inline content of one block into escaped rich text, in pieces of bounded length.
// The tree is walked with the library's iterator, so nesting of any depth costs no stack; only
// the outermost `maxInlineNesting` styles are drawn.
class InlineRenderer {
public:
    InlineRenderer(const InlineColors &colors, qsizetype pieceLimit) : m_colors(colors), m_pieceLimit(pieceLimit) {}

    QList<InlineText> render(cmark_node *parent)
    {
        m_pieces.clear();
        m_current = {};
        m_plainBefore = 0;
        m_open.clear();
        m_shown.clear();
        CmarkIter iter(cmark_iter_new(parent));
        for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter.get());
            if (node == parent)
                continue;
            if (event == CMARK_EVENT_ENTER)
                enter(node);
            else
                exit();
        }
        m_pieces.append(m_current);
        return m_pieces;
    }

private:
    // A style or link around text; drawn only within the nesting limit.
    struct Open {
        bool shown = false;
        bool isImage = false;
        qsizetype plainAtStart = 0;
    };
    struct Tag {
        QString open;
        QString close;
    };

    void enter(cmark_node *node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE) {
            // Raw HTML in an answer is shown as the text it is, never interpreted.
            addText(literalOf(node));
        } else if (type == CMARK_NODE_SOFTBREAK) {
            addText(QStringLiteral(" "));
        } else if (type == CMARK_NODE_LINEBREAK) {
            m_current.html += QStringLiteral("<br>");
            m_current.plain += u'\n';
        } else if (type == CMARK_NODE_CODE) {
            push(Tag{QStringLiteral("<code style=\"background-color:%1;font-family:monospace;white-space:pre-wrap\">&nbsp;").arg(m_colors.codeBackground),
                  QStringLiteral("&nbsp;</code>")});
            addText(literalOf(node));
            exit();
        } else if (type == CMARK_NODE_EMPH) {
            push(Tag{QStringLiteral("<i>"), QStringLiteral("</i>")});
        } else if (type == CMARK_NODE_STRONG) {
            push(Tag{QStringLiteral("<b>"), QStringLiteral("</b>")});
        } else if (type == CMARK_NODE_STRIKETHROUGH) {
            push(Tag{QStringLiteral("<s>"), QStringLiteral("</s>")});
        } else if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE) {
            // A link to anything but the web or mail keeps its words and drops its target. An
            // image is never loaded: its description stands in its place.
            const QUrl url = LinkPolicy::browserUrl(QString::fromUtf8(cmark_node_get_url(node)));
            if (LinkPolicy::isOpenable(url))
                push(Tag{linkOpen(QString::fromLatin1(url.toEncoded())), QStringLiteral("</span></a>")}, type == CMARK_NODE_IMAGE);
            else
                push(std::nullopt, type == CMARK_NODE_IMAGE);
        } else if (!isLeaf(type)) {
            push(std::nullopt);  // any other inline container: its text, no style
        }
    }

    // Nodes the iterator enters without leaving (every other node is left as well).
    static bool isLeaf(cmark_node_type type)
    {
        return type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_SOFTBREAK
               || type == CMARK_NODE_LINEBREAK || type == CMARK_NODE_CODE;
    }

    void push(std::optional<Tag> tag, bool isImage = false)
    {
        Open open;
        open.isImage = isImage;
        open.plainAtStart = m_current.plain.size() + m_plainBefore;
        if (tag && m_shown.size() < size_t(maxInlineNesting)) {
            open.shown = true;
            m_current.html += tag->open;
            m_shown.push_back(*tag);
        }
        m_open.push_back(open);
    }

    void exit()
    {
        if (m_open.empty())
            return;
        const Open open = m_open.back();
        m_open.pop_back();
        if (open.isImage && open.plainAtStart == m_current.plain.size() + m_plainBefore)
            addText(QStringLiteral("image"));
        if (open.shown) {
            m_current.html += m_shown.back().close;
            m_shown.pop_back();
        }
    }

    QString linkOpen(const QString &url) const
    {
        return QStringLiteral("<a href=\"%1\"><span style=\"color:%2\">").arg(url.toHtmlEscaped(), m_colors.link);
    }

    void addText(QString text)
    {
        while (!text.isEmpty()) {
            const qsizetype room = m_pieceLimit - m_current.plain.size();
            if (text.size() <= room) {
                appendEscaped(text);
                return;
            }
            if (room > 0) {
                // Cut at a space in the later half of the room when there is one.
                qsizetype cut = text.lastIndexOf(u' ', room - 1) + 1;
                if (cut <= room / 2)
                    cut = room;
                if (cut < text.size() && text.at(cut - 1).isHighSurrogate())
                    --cut;
                appendEscaped(text.left(cut));
                text.remove(0, cut);
            }
            startNextPiece();
        }
    }

    void appendEscaped(const QString &text)
    {
        m_current.html += text.toHtmlEscaped();
        m_current.plain += text;
    }

    // The open styles close at the end of a piece and open again at the start of the next.
    void startNextPiece()
    {
        for (auto tag = m_shown.rbegin(); tag != m_shown.rend(); ++tag)
            m_current.html += tag->close;
        m_plainBefore += m_current.plain.size();
        m_pieces.append(m_current);
        m_current = {};
        for (const Tag &tag : m_shown)
            m_current.html += tag.open;
    }

    InlineColors m_colors;
    qsizetype m_pieceLimit;
    QList<InlineText> m_pieces;
    InlineText m_current;
    qsizetype m_plainBefore = 0;  // plain characters in the pieces before the current one
    std::vector<Open> m_open;
    std::vector<Tag> m_shown;
};

class BlockBuilder {
public:
    BlockBuilder(const Style &style, QList<int> cutTableLines, QList<MarkdownTableBounds::Rest> rests)
        : m_inline(inlineColors(style), maxParagraphPieceChars), m_cutTableLines(std::move(cutTableLines)), m_rests(std::move(rests))
    {
    }

    QList<MarkdownBlock> build(cmark_node *document)
    {
        CmarkIter iter(cmark_iter_new(document));
        for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
            cmark_node *node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER) {
                if (addRestIfMarker(node))
                    cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
                else if (enter(node))
                    cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);  // its inside is done
            } else {
                exit(node);
            }
        }
        // A marker that did not come out as a paragraph of its own (it cannot, as far as is
        // known): its rest goes at the end rather than nowhere.
        while (m_nextRest < m_rests.size())
            addRest(m_rests.at(m_nextRest++));
        for (qsizetype i = 1; i < m_blocks.size(); ++i) {
            m_blocks[i].previousQuoteDepth = m_blocks[i - 1].quoteDepth;
            m_blocks[i].followsCodeBlock = m_blocks[i - 1].kind == MarkdownBlock::Kind::CodeBlock
                                           && !m_blocks[i].continuesPrevious;
            m_blocks[i - 1].continuesAfter = m_blocks[i].continuesPrevious;
        }
        return m_blocks;
    }

private:
    struct Context {
        int listDepth = 0;
        int quoteDepth = 0;
        bool tightList = false;
    };

    // An open quote, list or list item, with what its children need to know.
    struct Frame {
        Context context;
        bool outerTight = false;  // the context around a list
        bool ordered = false;
        QString delimiter = {};
        int number = 0;
        bool firstItem = true;
    };

    // A list item's marker waits for the item's first block.
    struct PendingMarker {
        QString text;
        bool isTask = false;
        bool isChecked = false;
        bool continuesList = false;
    };

    Context context() const { return m_frames.empty() ? Context{} : m_frames.back().context; }

    // True when the node's inside was handled here and the walk skips it.
    bool enter(cmark_node *node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING) {
            MarkdownBlock block;
            if (type == CMARK_NODE_HEADING) {
                block.kind = MarkdownBlock::Kind::Heading;
                block.headingLevel = cmark_node_get_heading_level(node);
            }
            addTextPieces(block, m_inline.render(node));
            return true;
        }
        if (type == CMARK_NODE_CODE_BLOCK) {
            addCodeBlock(node);
        } else if (type == CMARK_NODE_HTML_BLOCK) {
            // Shown as its source text, like any other text the answer holds.
            addPlainPieces(literalOf(node).trimmed());
        } else if (type == CMARK_NODE_THEMATIC_BREAK) {
            MarkdownBlock block;
            block.kind = MarkdownBlock::Kind::Rule;
            addBlock(block);
        } else if (type == CMARK_NODE_BLOCK_QUOTE) {
            Frame frame{context()};
            ++frame.context.quoteDepth;
            m_frames.push_back(frame);
        } else if (type == CMARK_NODE_LIST) {
            // A list that is its item's first block: the item's marker stands on a line of its
            // own, before the inner list's.
            if (m_pending)
                addBlock(MarkdownBlock{});
            Frame frame{context()};
            frame.outerTight = frame.context.tightList;
            ++frame.context.listDepth;
            frame.context.tightList = cmark_node_get_list_tight(node);
            frame.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            frame.delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? QStringLiteral(")") : QStringLiteral(".");
            frame.number = cmark_node_get_list_start(node);
            m_frames.push_back(frame);
        } else if (type == CMARK_NODE_ITEM) {
            enterItem(node);
        } else if (type == CMARK_NODE_TABLE) {
            addTable(node);
            return true;
        }
        return false;
    }

    void exit(cmark_node *node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_ITEM && m_pending)  // an empty item still shows its marker
            addBlock(MarkdownBlock{});
        if (type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST || type == CMARK_NODE_ITEM) {
            if (!m_frames.empty())
                m_frames.pop_back();
        }
    }

    static QString bulletFor(int depth)
    {
        static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
        return bullets[(depth - 1) % 3];
    }

    void enterItem(cmark_node *item)
    {
        if (m_frames.empty())
            return;
        Frame &list = m_frames.back();
        PendingMarker marker;
        marker.text = list.ordered ? QString::number(list.number++) + list.delimiter : bulletFor(list.context.listDepth);
        marker.isTask = hasTypeName(item, "tasklist");
        marker.isChecked = marker.isTask && cmark_gfm_extensions_get_tasklist_item_checked(item);
        // Items of a tight list sit close together, and so does a list nested in one.
        marker.continuesList = list.context.tightList && (!list.firstItem || list.outerTight);
        list.firstItem = false;
        m_pending = marker;
        m_frames.push_back(Frame{list.context});
    }

    void addBlock(MarkdownBlock block)
    {
        const Context here = context();
        block.listDepth = qMin(here.listDepth, maxShownDepth);
        block.quoteDepth = qMin(here.quoteDepth, maxShownDepth);
        if (m_pending && !block.continuesPrevious) {
            block.marker = m_pending->text;
            block.isTask = m_pending->isTask;
            block.isChecked = m_pending->isChecked;
            block.continuesList = m_pending->continuesList;
            m_pending.reset();
        }
        m_blocks.append(block);
    }

    void addTextPieces(const MarkdownBlock &shape, const QList<InlineText> &pieces)
    {
        for (qsizetype piece = 0; piece < pieces.size(); ++piece) {
            MarkdownBlock block = shape;
            block.html = pieces.at(piece).html;
            block.plainText = pieces.at(piece).plain;
            block.continuesPrevious = piece > 0;
            addBlock(block);
        }
    }

    // Text shown as it is, in pieces of at most `maxParagraphPieceChars` characters and
    // `maxParagraphPieceLines` lines (a line break that ends a piece is in its plain text only).
    void addPlainPieces(const QString &text)
    {
        QList<InlineText> pieces;
        for (qsizetype start = 0; start < text.size() || pieces.isEmpty();) {
            qsizetype end = qMin(text.size(), start + maxParagraphPieceChars);
            qsizetype lineBreak = start - 1;
            for (int lines = 0; lines < maxParagraphPieceLines; ++lines) {
                lineBreak = text.indexOf(u'\n', lineBreak + 1);
                if (lineBreak < 0 || lineBreak >= end)
                    break;
                if (lines + 1 == maxParagraphPieceLines)
                    end = lineBreak + 1;
            }
            InlineText piece;
            piece.plain = text.mid(start, end - start);
            piece.html = QStringView(piece.plain).chopped(piece.plain.endsWith(u'\n') ? 1 : 0).toString().toHtmlEscaped();
            piece.html.replace(u'\n', QStringLiteral("<br>"));
            pieces.append(piece);
            start = end;
        }
        addTextPieces(MarkdownBlock{}, pieces);
    }

    void addCodeBlock(cmark_node *node)
    {
        MarkdownBlock shape;
        shape.kind = MarkdownBlock::Kind::CodeBlock;
        const char *info = cmark_node_get_fence_info(node);
        shape.language = firstWord(info ? QString::fromUtf8(info) : QString());
        QString code = literalOf(node);
        if (code.endsWith(u'\n'))
            code.chop(1);
        const QList<QStringView> pieces = CodeText::pieces(code, maxCodePieceLines, maxCodePieceChars);
        for (qsizetype piece = 0; piece < pieces.size(); ++piece) {
            MarkdownBlock block = shape;
            block.code = pieces.at(piece).toString();
            block.plainText = block.code;
            block.continuesPrevious = piece > 0;
            if (piece == 0)
                block.copyText = code;
            addBlock(block);
        }
    }

    // The info string's first word: up to the first white space, as Markdown counts it.
    static QString firstWord(const QString &info)
    {
        const auto isWhiteSpace = [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
        const qsizetype start = std::find_if_not(info.cbegin(), info.cend(), isWhiteSpace) - info.cbegin();
        const qsizetype end = std::find_if(info.cbegin() + start, info.cend(), isWhiteSpace) - info.cbegin();
        return info.mid(start, end - start);
    }

    void addTable(cmark_node *node)
    {
        MarkdownBlock shape;
        shape.kind = MarkdownBlock::Kind::Table;
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
        for (int column = 0; column < columns; ++column) {
            const char align = alignments ? char(alignments[column]) : 0;
            shape.tableAlignments.append(align == 'c'   ? MarkdownBlock::Alignment::Center
                                         : align == 'r' ? MarkdownBlock::Alignment::Trailing
                                                        : MarkdownBlock::Alignment::Leading);
        }
        // The cells first, so every piece knows how wide each column of the whole table is.
        QList<QList<QString>> rows;
        QList<QString> rowTexts;
        shape.tableColumnTextWidths = QList<double>(columns, 0);
        for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
            QList<QString> cells;
            QString rowText;
            for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
                // A cell's text is one piece at most; the rest of a huge cell is not shown.
                const InlineText text = m_inline.render(cell).value(0);
                if (cells.size() < columns) {
                    double &width = shape.tableColumnTextWidths[cells.size()];
                    width = MarkdownLayoutRules::widenedTableColumn(width, text.plain, text.html,
                                                                    row == cmark_node_first_child(node));
                }
                cells.append(text.html);
                rowText += (cells.size() > 1 ? QStringLiteral(" | ") : QString()) + text.plain;
            }
            while (cells.size() < columns)
                cells.append(QString());
            rows.append(cells);
            rowTexts.append(rowText);
        }
        const int rowsPerPiece = qMax(1, maxTablePieceCells / qMax(1, columns));
        MarkdownBlock block = shape;
        block.tableHasHeader = true;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            if (block.tableCells.size() >= rowsPerPiece) {
                addTablePiece(block);
                block = shape;
                block.continuesPrevious = true;
                block.tableFirstRow = int(row);
            }
            block.plainText += rowTexts.at(row) + u'\n';
            block.tableCells.append(rows.at(row));
        }
        addTablePiece(block);
        if (columns >= maxTableColumns && wasCut(node))
            addTableCutNote();
    }

    // A cut table's lines hold the delimiter row that was cut. (A table's start line is not its
    // header's when a paragraph runs into it, but its lines always hold its delimiter row.)
    bool wasCut(cmark_node *table) const
    {
        const auto line = std::lower_bound(m_cutTableLines.begin(), m_cutTableLines.end(), cmark_node_get_start_line(table));
        return line != m_cutTableLines.end() && *line <= cmark_node_get_end_line(table);
    }

    void addTablePiece(MarkdownBlock block)
    {
        block.plainText.chop(1);
        addBlock(block);
    }

    void addTableCutNote() { addNote(QStringLiteral("This table is wider than %1 columns; only the first %1 are shown.").arg(maxTableColumns)); }

    void addNote(const QString &text)
    {
        MarkdownBlock note;
        note.plainText = text;
        note.html = QStringLiteral("<i>") + note.plainText.toHtmlEscaped() + QStringLiteral("</i>");
        addBlock(note);
    }

    // The paragraph that stands where table rows past the cell bounds were taken out gives way
    // to them: a note, then the rows as plain text.
    bool addRestIfMarker(cmark_node *node)
    {
        if (m_nextRest >= m_rests.size() || cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH
            || cmark_node_get_start_line(node) != m_rests.at(m_nextRest).markerLine)
            return false;
        cmark_node *text = cmark_node_first_child(node);
        if (!text || cmark_node_next(text) || literalOf(text) != MarkdownTableBounds::restMarker())
            return false;
        addRest(m_rests.at(m_nextRest++));
        return true;
    }

    void addRest(const MarkdownTableBounds::Rest &rest)
    {
        if (!rest.note.isEmpty())
            addNote(rest.note);
        addPlainPieces(rest.text);
    }

    InlineRenderer m_inline;  // for paragraphs, headings and table cells alike
    QList<int> m_cutTableLines;  // ascending
    QList<MarkdownTableBounds::Rest> m_rests;  // in the order of their markers
    qsizetype m_nextRest = 0;
    QList<MarkdownBlock> m_blocks;
    std::vector<Frame> m_frames;
    std::optional<PendingMarker> m_pending;
};

MarkdownTableBounds::Limits tableLimits()
{
    MarkdownTableBounds::Limits limits;
    limits.columns = maxTableColumns;
    return limits;
}

void attachExtension(cmark_parser *parser, const char *name)
{
    if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
}

} // namespace

QList<MarkdownBlock> MarkdownParser::parse(const QString &markdown, const Style &style)
{
    // Registered once, whichever thread parses first (a function-local static starts safely).
    [[maybe_unused]] static const bool registered = (cmark_gfm_core_extensions_ensure_registered(), true);
    // Default options: raw HTML stays inert text; the unsafe option is never set.
    CmarkParser parser(cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8));
    attachExtension(parser.get(), "table");
    attachExtension(parser.get(), "tasklist");
    attachExtension(parser.get(), "strikethrough");
    MarkdownTableBounds::Result bounded = MarkdownTableBounds::apply(markdown.toUtf8(), tableLimits());
    cmark_parser_feed(parser.get(), bounded.text.constData(), size_t(bounded.text.size()));
    bounded.text.clear();
    CmarkDocument document(cmark_parser_finish(parser.get()));
    if (!document)
        return {};
    return BlockBuilder(style, std::move(bounded.cutTableLines), std::move(bounded.rests)).build(document.get());
}

qint64 MarkdownParser::estimatedWork(QStringView markdown, qint64 enough)
{
    if (markdown.size() >= enough)
        return enough;
    // A table's rows have its header's cells, so that a table of short lines has many more
    // cells than bars: every line is taken for a row as wide as the widest line.
    // A block quote or list item costs more than a character: it is a block of its own.
    qint64 lines = 1;
    qint64 bars = 0;
    qint64 widest = 0;
    qint64 barsInLine = 0;
    qint64 quoteMarks = 0;
    qint64 listMarks = 0;
    for (qsizetype i = 0; i < markdown.size(); ++i) {
        const QChar c = markdown[i];
        if (c == u'|') {
            ++barsInLine;
        } else if (c == u'\n' || c == u'\r') {
            ++lines;
            bars += barsInLine;
            widest = std::max(widest, barsInLine);
            barsInLine = 0;
        } else if (c == u'>') {
            ++quoteMarks;
        } else if ((c == u'-' || c == u'+' || c == u'*') && i + 1 < markdown.size() && markdown[i + 1] == u' ') {
            ++listMarks;
        }
    }
    bars += barsInLine;
    widest = std::max(widest, barsInLine);
    const qint64 cells = bars == 0 ? 0 : std::min(lines * (std::min<qint64>(widest, maxTableColumns) + 1), tableLimits().answerCells);
    return std::min(enough, markdown.size() + quoteWork * quoteMarks + listItemWork * listMarks + cellWork * cells);
}
