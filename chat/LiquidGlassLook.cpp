/*
 * Builds the button's colours by taking theme colours and replacing their opacity, which rises
 * linearly with hover through the header's `between`. The functions are static and share no state.
 * Styles arrive as plain ints: one that is neither Primary nor Danger gets the secondary fill and
 * rim and no glow.
 */
#include "LiquidGlassLook.h"

#include "Theme.h"

#include <algorithm>

namespace {

QColor withAlpha(QColor color, double alpha)
{
    // `between` does not bound its result, so a hover outside 0 to 1 could carry the opacity out
    // of the range setAlphaF accepts.
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor red(bool dark)
{
    return Theme::systemColor(Theme::System::Red, dark);
}

QColor secondary(bool dark)
{
    return Theme::systemColor(Theme::System::SecondaryLabel, dark);
}

} // namespace

QColor LiquidGlassLook::labelColor(int style, bool dark)
{
    if (style == Secondary)
        return withAlpha(Theme::systemColor(Theme::System::Label, dark), 0.9);
    return Qt::white;
}

QVariantList LiquidGlassLook::fillColors(int style, double hover, bool dark)
{
    // At hover 0.5 the lift is 0.05, so the stops go from 0.8, 0.7 and 0.6 to 0.85, 0.75 and 0.65.
    const double lift = between(0.0, 0.1, hover);
    switch (style) {
    case Primary:
        return {withAlpha(Theme::brandOrangeDeepColor(), 0.8 + lift), withAlpha(Theme::brandOrangeColor(), 0.7 + lift),
                withAlpha(Theme::brandOrangeDeepColor(), 0.6 + lift)};
    case Danger:
        return {withAlpha(red(dark), 0.8 + lift), withAlpha(red(dark), 0.7 + lift), withAlpha(red(dark), 0.6 + lift)};
    default:
        return {withAlpha(secondary(dark), between(0.08, 0.15, hover)), withAlpha(secondary(dark), between(0.05, 0.1, hover)),
                QColor(Qt::transparent)};
    }
}

QVariantList LiquidGlassLook::rimColors(int style, double hover, bool dark)
{
    const QColor styleColor = style == Primary ? Theme::brandOrangeDeepColor() : style == Danger ? red(dark) : secondary(dark);
    return {withAlpha(Qt::white, between(0.3, 0.5, hover)), withAlpha(Qt::white, between(0.1, 0.2, hover)),
            withAlpha(styleColor, between(0.1, 0.3, hover))};
}

QColor LiquidGlassLook::glowColor(int style)
{
    if (style == Primary)
        return withAlpha(Theme::brandOrangeDeepColor(), 0.3);
    // The glow is told no scheme, so its red is the light one in both.
    if (style == Danger)
        return withAlpha(red(false), 0.3);
    return Qt::transparent;
}
