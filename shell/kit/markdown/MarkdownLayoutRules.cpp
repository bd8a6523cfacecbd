#include "MarkdownLayoutRules.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtGlobal>

#include <array>

double MarkdownLayoutRules::spaceAbove(const MarkdownBlock &block, bool isFirst)
{
    if (isFirst || block.continuesPrevious)
        return 0;
    const bool heading = block.kind == MarkdownBlock::Kind::Heading;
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

namespace {

QFontMetricsF cellMetrics(bool header)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(MarkdownLayoutRules::bodyPixelSize));
    font.setWeight(header ? QFont::DemiBold : QFont::Normal);
    return QFontMetricsF(font);
}

QFontMetricsF codeMetrics()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(int(MarkdownLayoutRules::bodyPixelSize));
    return QFontMetricsF(font);
}

// No character of the fonts in use (fallback glyphs such as emoji included) is wider than this.
constexpr double widestCharacter = 2 * MarkdownLayoutRules::bodyPixelSize;

} // namespace

double MarkdownLayoutRules::tableCellTextWidth(const QString &plainText, const QString &html, bool header)
{
    // A pixel or two to spare: the text's layout rounds differently from this sum.
    constexpr double rounding = 2;
    // Fonts are measured only where there is a GUI application (the parser also runs in tools
    // without one): elsewhere, about the advance of an average character.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return qMin(plainText.size() * 0.66 * bodyPixelSize + rounding, tableTextCap);
    // Measured in the thread that parses (the main one or the background parse).
    thread_local const QFontMetricsF body = cellMetrics(false);
    thread_local const QFontMetricsF bold = cellMetrics(true);
    thread_local const QFontMetricsF code = codeMetrics();
    // Measured as if all of it were in each font the cell uses (bold and code are wider).
    const bool hasBold = header || html.contains(QLatin1String("<b>"));
    double line = (hasBold ? bold : body).horizontalAdvance(plainText);
    // Inline code is drawn in the code font with a space on either side.
    if (html.contains(QLatin1String("<code")))
        line = qMax(line, code.horizontalAdvance(QStringLiteral("  ") + plainText));
    // On one line up to the cap, else wrapped within it: a line holds every word no wider than
    // the cap, so no such word breaks inside.
    return qMin(line + rounding, tableTextCap);
}

double MarkdownLayoutRules::widenedTableColumn(double textWidth, const QString &plainText, const QString &html, bool header)
{
    // A text too short to be wider is not measured (a huge table of short cells stays cheap).
    if (textWidth >= tableTextCap || plainText.size() * widestCharacter <= textWidth)
        return textWidth;
    return qMax(textWidth, tableCellTextWidth(plainText, html, header));
}

double MarkdownLayoutRules::tableColumnWidth(double textWidth)
{
    return qBound(1.0, textWidth, tableTextCap) + tableCellPadding;
}
