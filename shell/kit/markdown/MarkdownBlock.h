#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a block is; QML reads it as MarkdownBlockKind.Paragraph ... Table, to pick the block's
// delegate.
namespace MarkdownBlockKind {
Q_NAMESPACE
QML_ELEMENT
enum class Value { Paragraph, Heading, CodeBlock, Rule, Table };
Q_ENUM_NS(Value)
} // namespace MarkdownBlockKind

// One block of a chat answer as the Markdown view draws it. Lists and quotes do not appear as
// blocks of their own: the blocks inside them carry their nesting depth and list marker.
// A very long paragraph, code block or table is cut into pieces of bounded size, each a block of
// its own that continues the one before, so that no single piece costs much to lay out.
struct MarkdownBlock {
    using Kind = MarkdownBlockKind::Value;
    enum class Alignment { Leading, Center, Trailing };

    Kind kind = Kind::Paragraph;
    QString html;          // escaped rich text of a paragraph or heading
    QString plainText;     // the same text without markup
    int headingLevel = 0;  // 1 to 6 for a heading

    int listDepth = 0;     // 0 outside lists, 1 in a top-level list item, ... (at most the shown depth)
    int quoteDepth = 0;    // number of block quotes around the block (at most the shown depth)
    int previousQuoteDepth = 0;  // the block before's, so quote bars join across the gap
    bool followsCodeBlock = false;  // the block before is a code block, which keeps 16 below it
    QString marker;        // "•", "1." ... on the first block of a list item, else empty
    bool isTask = false;   // the list item has a task box
    bool isChecked = false;
    bool continuesList = false;  // follows a block of the same tight list: drawn closer to it
    bool continuesPrevious = false;  // a later piece of the same paragraph, code block or table
    bool continuesAfter = false;     // the next block is a later piece of this one

    QString language;      // a code block's info word, empty when the fence has none
    QString code;          // the code this piece shows, without the final line break
    QString copyText;      // on a code block's first piece: the whole code, what "Copy" copies

    QList<QList<QString>> tableCells;  // escaped rich text per row and column
    bool tableHasHeader = false;       // row 0 is the header (the table's first piece)
    int tableFirstRow = 0;             // the row of the whole table this piece starts with
    QList<Alignment> tableAlignments;
    QList<double> tableColumnTextWidths;  // per column over the whole table: the widest cell text as shown (px)

    friend bool operator==(const MarkdownBlock &, const MarkdownBlock &) = default;
};
