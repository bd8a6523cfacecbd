#include "MarkdownLayoutRules.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QtGlobal>

#include <array>
#include <cmath>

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

QList<MarkdownLayoutRules::ListPlace> MarkdownLayoutRules::listPlaces(const QList<MarkdownBlock> &blocks,
                                                                     const std::function<double(const QString &)> &markerTextWidth)
{
    // Each block's lists, outermost first, as numbers; then each list's indent.
    QList<QList<int>> listsOf;
    listsOf.reserve(blocks.size());
    QList<int> open;
    QList<double> indents;
    QHash<QString, double> measured;
    for (const MarkdownBlock &block : blocks) {
        const int depth = qMax(0, block.listDepth);
        open.resize(qMin(open.size(), qsizetype(depth)));
        while (open.size() < depth) {
            open.append(int(indents.size()));
            indents.append(listIndent);
        }
        if (depth > 0 && !block.marker.isEmpty() && !block.isTask) {
            auto width = measured.constFind(block.marker);
            if (width == measured.constEnd())
                width = measured.insert(block.marker, markerTextWidth(block.marker));
            double &indent = indents[open.last()];
            indent = qMax(indent, std::ceil(*width) + markerGap);
        }
        listsOf.append(open);
    }
    QList<ListPlace> places;
    places.reserve(blocks.size());
    for (qsizetype row = 0; row < blocks.size(); ++row) {
        ListPlace place;
        place.contentIndent = blocks.at(row).quoteDepth * quoteIndent;
        for (int list : listsOf.at(row))
            place.contentIndent += indents.at(list);
        if (!listsOf.at(row).isEmpty()) {
            const double indent = indents.at(listsOf.at(row).last());
            place.markerX = place.contentIndent - indent;
            place.markerWidth = indent - markerGap;
        }
        places.append(place);
    }
    return places;
}

double MarkdownLayoutRules::markerTextWidth(const QString &marker)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return marker.size() * 0.6 * bodyPixelSize;
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(bodyPixelSize));
    return QFontMetricsF(font).horizontalAdvance(marker);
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

namespace {

// The line height and average character width of text at `pixelSize` (the app's font).
struct TextMetrics {
    double lineHeight;
    double averageCharacter;
};

TextMetrics textMetrics(double pixelSize, bool code)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {pixelSize * 1.2, pixelSize * 0.55};
    QFont font = code ? QFont(QStringLiteral("monospace")) : QGuiApplication::font();
    if (code)
        font.setStyleHint(QFont::Monospace);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    const QFontMetricsF metrics(font);
    return {metrics.height(), metrics.averageCharWidth()};
}

// The lines of `text` wrapped at `width`, each line break starting a new one.
double wrappedLines(const QString &text, double averageCharacter, double width)
{
    const double perLine = qMax(1.0, std::floor(width / averageCharacter));
    double lines = 0;
    qsizetype lineStart = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text.at(at) == u'\n') {
            lines += qMax(1.0, std::ceil(double(at - lineStart) / perLine));
            lineStart = at + 1;
        }
    }
    return lines;
}

} // namespace

double MarkdownLayoutRules::estimatedContentHeight(const MarkdownBlock &block, double contentWidth)
{
    static const TextMetrics body = textMetrics(bodyPixelSize, false);
    static const TextMetrics code = textMetrics(bodyPixelSize, true);
    switch (block.kind) {
    case MarkdownBlock::Kind::Rule:
        return 20;
    case MarkdownBlock::Kind::CodeBlock:
        return (block.code.count(u'\n') + 1) * code.lineHeight + codeTopPadding(block) + codeBottomPadding(block);
    case MarkdownBlock::Kind::Table:
        // Rows of one line with their padding, neighbours sharing a border.
        return block.tableCells.size() * (body.lineHeight + 11) + 1;
    case MarkdownBlock::Kind::Paragraph:
    case MarkdownBlock::Kind::Heading:
        break;
    }
    const double pixelSize = textPixelSize(block, bodyPixelSize);
    const TextMetrics text = pixelSize == bodyPixelSize ? body : textMetrics(pixelSize, false);
    const double width = contentWidth > 0 ? contentWidth : 600;
    return wrappedLines(block.plainText, text.averageCharacter, width) * text.lineHeight + (hasHeadingRule(block) ? 7 : 0);
}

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
