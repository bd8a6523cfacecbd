/*
 * Turns link text into a strict QUrl, admits only web addresses with a host and mail addresses
 * with a recipient, and passes those to the shared opener or, without one, to QDesktopServices.
 * open() checks the very address it hands on.
 */
#include "LinkPolicy.h"

#include "UrlOpener.h"

#include <QDesktopServices>

namespace {

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

bool LinkPolicy::isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has its recipient in the path and no host, so the path is tested instead.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return isWebScheme(scheme) && !url.host().isEmpty();
}

QUrl LinkPolicy::browserUrl(const QString &url)
{
    QString text = url;
    const auto isControlOrSpace = [](QChar c) { return c <= u' '; };
    while (!text.isEmpty() && isControlOrSpace(text.back()))
        text.chop(1);
    qsizetype start = 0;
    while (start < text.size() && isControlOrSpace(text[start]))
        ++start;
    text.remove(0, start);
    text.removeIf([](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; });
    const qsizetype colon = text.indexOf(u':');
    if (colon > 0 && isWebScheme(text.left(colon).toLower())) {
        for (qsizetype i = colon; i < text.size() && text[i] != u'?' && text[i] != u'#'; ++i) {
            if (text[i] == u'\\')
                text[i] = u'/';
        }
    }
    // Tolerant reading percent-encodes what may not stand as it is; the encoded form then
    // reads strictly the same.
    const QUrl tolerant(text, QUrl::TolerantMode);
    // The encoded form is pure ASCII, so fromLatin1 loses nothing.
    return QUrl(QString::fromLatin1(tolerant.toEncoded()), QUrl::StrictMode);
}

bool LinkPolicy::open(const QString &url) const
{
    const QUrl address = browserUrl(url);
    if (!isOpenable(address))
        return false;
    if (UrlOpener *opener = UrlOpener::shared())
        return opener->openUrl(address);
    return QDesktopServices::openUrl(address);
}
