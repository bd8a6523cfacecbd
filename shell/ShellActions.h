#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the shell's views ask of the application: bring it to the front, open the settings
// window, open a web page in the default browser, quit. Without a running ZelbitApp (tests,
// screenshots) activating and settings do nothing.
class ShellActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl helpPageUrl READ helpPageUrl CONSTANT)
    Q_PROPERTY(QUrl termsPageUrl READ termsPageUrl CONSTANT)
    Q_PROPERTY(QUrl privacyPolicyPageUrl READ privacyPolicyPageUrl CONSTANT)

public:
    using QObject::QObject;

    static QUrl helpPageUrl();
    static QUrl termsPageUrl();
    static QUrl privacyPolicyPageUrl();

    Q_INVOKABLE static void activateApp();
    // Quits the app the ordinary way, once the event loop turns again (the tray menu's "Quit"
    // and the Quit shortcut).
    Q_INVOKABLE static void quit();
    Q_INVOKABLE static void openSettings();
    // Opens an absolute URL with the desktop's default handler; false when it is not one or
    // the desktop refused it.
    Q_INVOKABLE static bool openUrl(const QUrl &url);
};
