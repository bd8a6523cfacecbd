/*
 * Supplies the two page addresses and passes them through one shared check to the installed
 * UrlOpener.
 */
#include "ProductPages.h"

#include "UrlOpener.h"

namespace {

void openPage(const QUrl &url)
{
    // A relative address such as "terms" can be valid to QUrl, so the missing scheme is tested
    // separately.
    if (!url.isValid() || url.isRelative())
        return;
    if (UrlOpener *opener = UrlOpener::shared())
        opener->openUrl(url);
}

} // namespace

QUrl ProductPages::termsOfUseUrl()
{
    return QUrl(QStringLiteral("https://tovik.app/terms"));
}

QUrl ProductPages::privacyPolicyUrl()
{
    return QUrl(QStringLiteral("https://tovik.app/privacy"));
}

void ProductPages::openTermsOfUsePage()
{
    openPage(termsOfUseUrl());
}

void ProductPages::openPrivacyPolicyPage()
{
    openPage(privacyPolicyUrl());
}
