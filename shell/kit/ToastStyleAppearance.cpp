/*
 * Picks a symbol name and a system colour for a toast style, with the colour following the dark
 * setting.
 */
#include "ToastStyleAppearance.h"

#include "Palette.h"

ToastStyleAppearance::Look ToastStyleAppearance::look(ToastStyle style, bool dark)
{
    switch (style) {
    case Toast::Error: return {QStringLiteral("exclamationmark.circle.fill"), Palette::systemColor(Palette::System::Pink, dark)};
    case Toast::Warning: return {QStringLiteral("exclamationmark.triangle.fill"), Palette::systemColor(Palette::System::Yellow, dark)};
    case Toast::Success: return {QStringLiteral("checkmark.circle.fill"), Palette::systemColor(Palette::System::Green, dark)};
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case Toast::Info: break;
    }
    return {QStringLiteral("info.circle.fill"), Palette::systemColor(Palette::System::Cyan, dark)};
}
