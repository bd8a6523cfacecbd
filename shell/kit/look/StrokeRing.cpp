/*
 * Writes SVG path text for a stroke that is drawn as a fill: path() joins two roundedRect()
 * outlines, and the odd-even rule leaves the inner one as a hole.
 */
#include "StrokeRing.h"

#include <algorithm>

namespace {
// QString::number ignores the locale, so the decimal separator is a dot, as SVG needs.
QString number(double value) { return QString::number(value, 'f', 3); }
}

QString StrokeRing::roundedRect(double x, double y, double width, double height, double radius)
{
    // A 20 x 10 box caps the radius at 5. Negative sizes would break std::clamp, whose upper bound
    // may not lie below the lower.
    const double r = std::clamp(radius, 0.0, std::min(width, height) / 2);
    const QString arc = QStringLiteral(" A %1 %1 0 0 1 ").arg(number(r));
    return QStringLiteral("M %1 %2").arg(number(x + r), number(y))
           + QStringLiteral(" L %1 %2").arg(number(x + width - r), number(y))
           + arc + QStringLiteral("%1 %2").arg(number(x + width), number(y + r))
           + QStringLiteral(" L %1 %2").arg(number(x + width), number(y + height - r))
           + arc + QStringLiteral("%1 %2").arg(number(x + width - r), number(y + height))
           + QStringLiteral(" L %1 %2").arg(number(x + r), number(y + height))
           + arc + QStringLiteral("%1 %2").arg(number(x), number(y + height - r))
           + QStringLiteral(" L %1 %2").arg(number(x), number(y + r))
           + arc + QStringLiteral("%1 %2 Z").arg(number(x + r), number(y));
}

QString StrokeRing::path(double width, double height, double radius, double lineWidth)
{
    if (width <= 0 || height <= 0)
        return {};
    if (lineWidth <= 0)
        return roundedRect(0, 0, width, height, radius);
    const double half = lineWidth / 2;
    // Centred on the radius, the line curves wider outside and tighter inside: radius 10 with line
    // width 4 gives 12 and 8.
    QString ring = roundedRect(0, 0, width, height, radius + half);
    const double innerWidth = width - 2 * lineWidth;
    const double innerHeight = height - 2 * lineWidth;
    // A line at least half the shorter side leaves no hole, so the outer outline alone fills
    // solid.
    if (innerWidth > 0 && innerHeight > 0)
        ring += QLatin1Char(' ') + roundedRect(lineWidth, lineWidth, innerWidth, innerHeight, std::max(0.0, radius - half));
    return ring;
}
