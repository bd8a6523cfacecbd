#include "LiquidGlassLook.h"

#include "Palette.h"

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor red(bool dark)
{
    return Palette::systemColor(Palette::System::Red, dark);
}

QColor secondary(bool dark)
{
    return Palette::systemColor(Palette::System::SecondaryLabel, dark);
}

} // namespace

QColor LiquidGlassLook::labelColor(int style, bool dark)
{
    if (style == Secondary)
        return withAlpha(Palette::systemColor(Palette::System::Label, dark), 0.9);
    return Qt::white;
}

QVariantList LiquidGlassLook::fillColors(int style, bool hovered, bool dark)
{
    const double lift = hovered ? 0.1 : 0.0;
    switch (style) {
    case Primary:
        return {withAlpha(Palette::brandOrangeDeepColor(), 0.8 + lift), withAlpha(Palette::brandOrangeColor(), 0.7 + lift),
                withAlpha(Palette::brandOrangeDeepColor(), 0.6 + lift)};
    case Danger:
        return {withAlpha(red(dark), 0.8 + lift), withAlpha(red(dark), 0.7 + lift), withAlpha(red(dark), 0.6 + lift)};
    default:
        return {withAlpha(secondary(dark), hovered ? 0.15 : 0.08), withAlpha(secondary(dark), hovered ? 0.1 : 0.05),
                QColor(Qt::transparent)};
    }
}

QVariantList LiquidGlassLook::rimColors(int style, bool hovered, bool dark)
{
    const QColor styleColor = style == Primary ? Palette::brandOrangeDeepColor() : style == Danger ? red(dark) : secondary(dark);
    return {withAlpha(Qt::white, hovered ? 0.5 : 0.3), withAlpha(Qt::white, hovered ? 0.2 : 0.1),
            withAlpha(styleColor, hovered ? 0.3 : 0.1)};
}

QColor LiquidGlassLook::glowColor(int style)
{
    if (style == Primary)
        return withAlpha(Palette::brandOrangeDeepColor(), 0.3);
    if (style == Danger)
        return withAlpha(red(false), 0.3);
    return Qt::transparent;
}
