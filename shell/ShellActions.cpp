/*
 * Forwards requests from the QML views to the running ZelbitApp, the shared URL opener or Qt
 * itself.
 */
#include "ShellActions.h"

#include "UrlOpener.h"
#include "ZelbitApp.h"

#include <QCoreApplication>
#include <QDesktopServices>

QUrl ShellActions::helpPageUrl()
{
    return ZelbitApp::helpPageUrl();
}

QUrl ShellActions::termsPageUrl()
{
    return ZelbitApp::termsPageUrl();
}

QUrl ShellActions::privacyPolicyPageUrl()
{
    return ZelbitApp::privacyPolicyPageUrl();
}

void ShellActions::activateApp()
{
    if (ZelbitApp *app = ZelbitApp::instance())
        app->activateApp();
}

void ShellActions::quit()
{
    // Queued, so the caller, such as a menu handler, finishes before the quit begins.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void ShellActions::openSettings()
{
    if (ZelbitApp *app = ZelbitApp::instance())
        app->openSettings();
}

bool ShellActions::openUrl(const QUrl &url)
{
    // Text without a scheme, such as "docs/page", is a valid URL but a relative one.
    if (!url.isValid() || url.isRelative())
        return false;
    // An installed opener has the last word: its refusal does not fall through to the desktop.
    if (UrlOpener *opener = UrlOpener::shared())
        return opener->openUrl(url);
    return QDesktopServices::openUrl(url);
}
