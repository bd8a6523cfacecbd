#pragma once

#include "MarkdownBlock.h"

#include <QList>
#include <QString>

#include <functional>

// Where the blocks of an answer sit: the gap above each block, the indent of quotes and lists,
// the text size of headings and the padding of code pieces. The Markdown view draws by these.
namespace MarkdownLayoutRules {

inline constexpr double quoteIndent = 16;
inline constexpr double listIndent = 26;
inline constexpr double quoteBarWidth = 3;
inline constexpr double bodyPixelSize = 16;
// The list marker sits right-aligned in the list indent, 6 before the content.
inline constexpr double markerGap = 6;
inline constexpr double markerWidth = listIndent - markerGap;

// The gap above a block: none above the first block or a later piece of the same block; a code
// block keeps 16 below it; otherwise the larger of the two blocks' margins applies.
double spaceAbove(const MarkdownBlock &block, bool isFirst);

// How far the block's content is indented by the quotes and lists around it.
double contentIndent(const MarkdownBlock &block);

// Where the list marker's box starts.
double markerX(const MarkdownBlock &block);

// Where a block sits among the lists around it. A list is indented by `listIndent`, or more where
// its widest marker ("10.", "123456789.") needs it: the marker box of every item of the list grows
// with it, so markers never reach out of the answer's column nor into the content.
struct ListPlace {
    double contentIndent = 0;
    double markerX = 0;
    double markerWidth = MarkdownLayoutRules::markerWidth;
    friend bool operator==(const ListPlace &, const ListPlace &) = default;
};
// The places of all blocks of an answer. A list runs on while the blocks that follow are inside
// it (as deep or deeper); `markerTextWidth` measures a marker as drawn.
QList<ListPlace> listPlaces(const QList<MarkdownBlock> &blocks, const std::function<double(const QString &)> &markerTextWidth);
// A marker's width in the body font.
double markerTextWidth(const QString &marker);

// The text size of a paragraph (the body size) or of a heading (by its level).
double textPixelSize(const MarkdownBlock &block, double bodySize);

// A top-level heading is underlined by a thin rule (under its last piece).
bool hasHeadingRule(const MarkdownBlock &block);

// Room above and below the code of a code piece: the first piece leaves room for the header,
// the last keeps the block's bottom padding; pieces in between join without a gap.
double codeTopPadding(const MarkdownBlock &block);
double codeBottomPadding(const MarkdownBlock &block);

// About how tall a block's content is at `contentWidth` before its view lays it out (text by an
// average character width): a long answer places the blocks it has not built by this.
double estimatedContentHeight(const MarkdownBlock &block, double contentWidth);

// Text in a table cell wraps at word boundaries within this width.
inline constexpr double tableTextCap = 320;
// Room around a cell's text: 13 on either side, the borders inside it.
inline constexpr double tableCellPadding = 26;

// How wide a cell's text is shown (body size; a header cell in its bolder weight): on one line
// up to the cap, else wrapped at word boundaries within the cap, so the column is at least as
// wide as its longest word (up to the cap) and no word breaks inside unless it alone is wider
// than the cap. `html` is the cell's rich text: bold and inline code in it are measured in their
// wider fonts.
double tableCellTextWidth(const QString &plainText, const QString &html, bool header);
// A column whose widest cell text so far is `textWidth`, with one more cell.
double widenedTableColumn(double textWidth, const QString &plainText, const QString &html, bool header);

// The width of a table column whose widest cell text is `textWidth`: all pieces of a long table
// share it, so their columns line up.
double tableColumnWidth(double textWidth);

} // namespace MarkdownLayoutRules
