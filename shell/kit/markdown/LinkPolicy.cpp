#include "LinkPolicy.h"

#include <QDesktopServices>

bool LinkPolicy::isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool LinkPolicy::open(const QString &url) const
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!isOpenable(parsed))
        return false;
    return QDesktopServices::openUrl(parsed);
}
