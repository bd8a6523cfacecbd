#include "DesktopUrlOpener.h"

#include "Diagnostics.h"

#include <QDesktopServices>

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        Diagnostics::print(QStringLiteral("⚠️ DesktopUrlOpener: No handler opened ") + url.toString());
    return opened;
}
