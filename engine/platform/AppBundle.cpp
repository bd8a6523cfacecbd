/*
 * Builds resource paths from the executable's place or an override, without checking that they
 * exist.
 */
#include "AppBundle.h"

#include <QCoreApplication>
#include <QDir>

namespace AppBundle {

QString resourcesPath()
{
    const QString overridden = qEnvironmentVariable("TOVIK_RESOURCES_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    // applicationDirPath needs an application object; before there is one, the current directory
    // is used.
    const QString executableDir = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QDir::currentPath();
    // For example, /x/Tovik.app/Contents/MacOS gives /x/Tovik.app/Contents/Resources.
    return QDir::cleanPath(executableDir + QStringLiteral("/../Resources"));
}

QString resourcePath(const QString &relativePath)
{
    return resourcesPath() + QLatin1Char('/') + relativePath;
}

QString shortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

} // namespace AppBundle
