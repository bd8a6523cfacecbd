#pragma once

#include <QList>
#include <QString>

// One block of a chat answer as the Markdown view draws it. Lists and quotes do not appear as
// blocks of their own: the blocks inside them carry their nesting depth and list marker.
struct MarkdownBlock {
    enum class Kind { Paragraph, Heading, CodeBlock, Rule, Table };
    enum class Alignment { Leading, Center, Trailing };

    Kind kind = Kind::Paragraph;
    QString html;          // escaped rich text of a paragraph or heading
    QString plainText;     // the same text without markup
    int headingLevel = 0;  // 1 to 6 for a heading

    int listDepth = 0;     // 0 outside lists, 1 in a top-level list item, ...
    int quoteDepth = 0;    // number of block quotes around the block
    int previousQuoteDepth = 0;  // the block before's, so quote bars join across the gap
    bool followsCodeBlock = false;  // the block before is a code block, which keeps 16 below it
    QString marker;        // "•", "1." ... on the first block of a list item, else empty
    bool isTask = false;   // the list item has a task box
    bool isChecked = false;
    bool continuesList = false;  // follows a block of the same tight list: drawn closer to it

    QString language;      // a code block's info word, empty when the fence has none
    QString code;          // a code block's text, without the final line break

    QList<QList<QString>> tableCells;  // escaped rich text per row and column; row 0 is the header
    QList<Alignment> tableAlignments;

    friend bool operator==(const MarkdownBlock &, const MarkdownBlock &) = default;
};
