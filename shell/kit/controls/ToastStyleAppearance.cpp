/*
 * Maps each toast style to a fixed symbol name and a system colour that depends on the appearance.
 */
#include "ToastStyleAppearance.h"

#include "Theme.h"

ToastStyleAppearance::Look ToastStyleAppearance::look(ToastStyle style, bool dark)
{
    switch (style) {
    case Toast::Error: return {QStringLiteral("exclamationmark.circle.fill"), Theme::systemColor(Theme::System::Pink, dark)};
    case Toast::Warning: return {QStringLiteral("exclamationmark.triangle.fill"), Theme::systemColor(Theme::System::Yellow, dark)};
    case Toast::Success: return {QStringLiteral("checkmark.circle.fill"), Theme::systemColor(Theme::System::Green, dark)};
    // Info leaves the switch for the shared return, which also catches integers from QML that
    // match no style.
    case Toast::Info: break;
    }
    return {QStringLiteral("info.circle.fill"), Theme::systemColor(Theme::System::Cyan, dark)};
}
