/*
 * Turns the text of a host setting into a base URL, or into a message that quotes the setting and
 * gives the reason for refusing it. The text is checked first, for emptiness, spaces, scheme, user
 * information and path, so that what reaches QUrl is meant to be a bare authority. The parsed URL
 * then settles the host, the port and whether plain http is allowed, which needs the host that
 * QUrl found.
 */
#include "ApiHostRules.h"

#include <QHostAddress>

namespace {

ApiEndpoint refused(const QString &hostSetting, const QString &reason)
{
    // Both values go into one arg call, so a setting that itself contains "%2" is quoted as it was
    // typed.
    return {QUrl(), QStringLiteral("The API host \"%1\" cannot be used: %2. Give a host name, "
                                   "optionally with a port, such as api.openai.com.")
                        .arg(hostSetting, reason)};
}

bool hasSpace(const QString &text)
{
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

bool ApiHostRules::isLoopbackHost(const QString &host)
{
    // Accepts an IPv6 address with or without brackets: "[::1]" becomes "::1", which QHostAddress
    // can parse.
    const QString plain = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))
                              ? host.mid(1, host.size() - 2)
                              : host;
    if (plain.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // No name is looked up. Text that is not an address gives a null QHostAddress, which equals
    // neither constant, and neither does another address such as 127.0.0.2.
    const QHostAddress address(plain);
    return address == QHostAddress(QHostAddress::LocalHost) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

ApiEndpoint ApiHostRules::endpoint(const QString &hostSetting)
{
    if (hostSetting.isEmpty())
        return refused(hostSetting, QStringLiteral("it is empty"));
    if (hasSpace(hostSetting))
        return refused(hostSetting, QStringLiteral("it holds spaces"));

    QString rest = hostSetting;
    QString scheme = QStringLiteral("https");
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        scheme = rest.left(schemeEnd).toLower();
        rest = rest.mid(schemeEnd + 3);
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
            return refused(hostSetting, QStringLiteral("only https is allowed"));
    }
    // One trailing slash is what a copied address often ends with; anything after it is a path.
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.contains(QLatin1Char('@')))
        return refused(hostSetting, QStringLiteral("it holds user information"));
    if (rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#'))
        || rest.contains(QLatin1Char('\\')))
        return refused(hostSetting, QStringLiteral("it holds a path"));

    QUrl url;
    url.setScheme(scheme);
    url.setAuthority(rest, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return refused(hostSetting, QStringLiteral("it is not a host name or a host and port"));
    // An explicit port must be a number from 1 to 65535 (QUrl reads a bad one as "no port").
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    // The colons in a bare "[::1]" belong to the address. "[::1]:8080" does not end with a
    // bracket, so its port is still checked.
    const bool bracketedV6 = rest.startsWith(QLatin1Char('[')) && rest.endsWith(QLatin1Char(']'));
    if (colon >= 0 && !bracketedV6 && url.port() <= 0)
        return refused(hostSetting, QStringLiteral("its port is not a number from 1 to 65535"));
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        return refused(hostSetting, QStringLiteral("only https is allowed for a host other than this computer"));
    return {url, QString()};
}
