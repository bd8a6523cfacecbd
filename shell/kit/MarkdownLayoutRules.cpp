/*
 * Works out gaps, indents and sizes from a block's own fields alone, so the same block gives the
 * same geometry on every call.
 */
#include "MarkdownLayoutRules.h"

#include <QtGlobal>

#include <array>

double MarkdownLayoutRules::spaceAbove(const MarkdownBlock &block, bool isFirst)
{
    if (isFirst || block.continuesPrevious)
        return 0;
    const bool heading = block.kind == MarkdownBlock::Kind::Heading;
    // continuesList is tested first, so a heading that opens a tight list item gets 4, not 24.
    // After code, that item still gets max(16, 4) = 16, while a level 1 heading gets max(16, 24) =
    // 24.
    const double margin = block.continuesList ? 4 : heading ? (block.headingLevel <= 2 ? 24 : 16) : 12;
    return qMax(block.followsCodeBlock ? 16.0 : 0.0, margin);
}

double MarkdownLayoutRules::contentIndent(const MarkdownBlock &block)
{
    return block.quoteDepth * quoteIndent + block.listDepth * listIndent;
}

double MarkdownLayoutRules::textPixelSize(const MarkdownBlock &block, double bodySize)
{
    static constexpr std::array<double, 6> headingSizes = {32, 24, 20, 16, 14, 13.6};
    if (block.kind != MarkdownBlock::Kind::Heading)
        return bodySize;
    // The clamp keeps the index inside the table: level 0 reads 32 and level 9 reads 13.6.
    return headingSizes[qBound(1, block.headingLevel, 6) - 1];
}

bool MarkdownLayoutRules::hasHeadingRule(const MarkdownBlock &block)
{
    return block.kind == MarkdownBlock::Kind::Heading && block.headingLevel <= 2 && !block.continuesAfter;
}

double MarkdownLayoutRules::codeTopPadding(const MarkdownBlock &block)
{
    return block.continuesPrevious ? 0 : 16 + 20;
}

double MarkdownLayoutRules::codeBottomPadding(const MarkdownBlock &block)
{
    return block.continuesAfter ? 0 : 16;
}

double MarkdownLayoutRules::markerX(const MarkdownBlock &block)
{
    return contentIndent(block) - listIndent;
}

double MarkdownLayoutRules::tableColumnWidth(int chars, double fontSize)
{
    // About the advance of an average character of the body font, a little more for bold headers.
    const double averageAdvance = 0.66 * fontSize;
    // At size 16, 10 characters give 105.6 + 2 + 26 = 133.6; from 31 characters on the cap holds
    // the column at 346.
    return qBound(1.0, chars * averageAdvance + 2, 320.0) + 26;
}
