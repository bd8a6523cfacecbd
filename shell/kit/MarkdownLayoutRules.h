#pragma once

#include "MarkdownBlock.h"

// Where the blocks of an answer sit: the gap above each block, the indent of quotes and lists,
// the text size of headings and the padding of code pieces. The Markdown view draws by these.
namespace MarkdownLayoutRules {

inline constexpr double quoteIndent = 16;
inline constexpr double listIndent = 26;
inline constexpr double quoteBarWidth = 3;
inline constexpr double bodyPixelSize = 16;
// The list marker sits right-aligned in the list indent, 6 before the content.
inline constexpr double markerWidth = listIndent - 6;

// The gap above a block: none above the first block or a later piece of the same block; a code
// block keeps 16 below it; otherwise the larger of the two blocks' margins applies.
double spaceAbove(const MarkdownBlock &block, bool isFirst);

// How far the block's content is indented by the quotes and lists around it.
double contentIndent(const MarkdownBlock &block);

// Where the list marker's box starts.
double markerX(const MarkdownBlock &block);

// The text size of a paragraph (the body size) or of a heading (by its level).
double textPixelSize(const MarkdownBlock &block, double bodySize);

// A top-level heading is underlined by a thin rule (under its last piece).
bool hasHeadingRule(const MarkdownBlock &block);

// Room above and below the code of a code piece: the first piece leaves room for the header,
// the last keeps the block's bottom padding; pieces in between join without a gap.
double codeTopPadding(const MarkdownBlock &block);
double codeBottomPadding(const MarkdownBlock &block);

// The width of a table column whose longest text has `chars` characters: all pieces of a long
// table share it, so their columns line up; a long text wraps within 320 plus the cell padding.
double tableColumnWidth(int chars, double fontSize);

} // namespace MarkdownLayoutRules
