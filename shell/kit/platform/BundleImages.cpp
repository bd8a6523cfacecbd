/*
 * Maps an image name to its bundled SVG: "menu-icon" gives Images/menu-icon.svg, as path or file
 * URL.
 */
#include "BundleImages.h"

#include "AppBundle.h"

QString BundleImages::path(const QString &name)
{
    return AppBundle::resourcePath(QStringLiteral("Images/%1.svg").arg(name));
}

QUrl BundleImages::url(const QString &name)
{
    return QUrl::fromLocalFile(path(name));
}
