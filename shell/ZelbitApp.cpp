#include "ZelbitApp.h"

#include "AnalyticsClient.h"
#include "AppBundle.h"
#include "CrashReporter.h"
#include "DesktopAlertPresenter.h"
#include "DesktopUrlOpener.h"
#include "MediaSoundPlayer.h"
#include "MenuBarExtra.h"
#include "SoundManager.h"
#include "UrlOpener.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QWindow>

#include <cstdio>

namespace {
ZelbitApp *theApp = nullptr;
}

ZelbitApp::ZelbitApp(QObject *parent) : QObject(parent)
{
    Q_ASSERT_X(!theApp, "ZelbitApp", "one application per process");
    theApp = this;
    // 1. The app-level conversation state is m_chatState, built before this body runs.
    AnalyticsClient &analytics = AnalyticsClient::shared();
    analytics.configure();                                      // 2
    CrashReporter::shared().configure();
    CrashReporter::shared().setCrashCollectionEnabled(true);    // 3
    analytics.setAnalyticsCollectionEnabled(true);              // 4
    analytics.logEvent(QStringLiteral("app_launched"), launchParameters()); // 5, 6
    std::printf("🔥 ZelbitApp: analytics and crash reporting initialised and enabled (events: %s)\n",
                qPrintable(analytics.eventFilePath()));        // 7
    std::fflush(stdout);
}

ZelbitApp::~ZelbitApp()
{
    if (theApp == this)
        theApp = nullptr;
}

ZelbitApp *ZelbitApp::instance()
{
    return theApp;
}

QVariantMap ZelbitApp::launchParameters()
{
    return {{QStringLiteral("platform"), AnalyticsClient::platformName()},
            {QStringLiteral("version"), AppBundle::shortVersion()}};
}

QUrl ZelbitApp::helpPageUrl()
{
    return QUrl(QStringLiteral("https://help.openai.com/en/collections/3742473-chatgpt"));
}

QUrl ZelbitApp::termsPageUrl()
{
    return QUrl(QStringLiteral("https://tovik.app/terms"));
}

QUrl ZelbitApp::privacyPolicyPageUrl()
{
    return QUrl(QStringLiteral("https://tovik.app/privacy"));
}

void ZelbitApp::loadBundleFonts()
{
    const QDir fonts(AppBundle::resourcePath(QStringLiteral("Fonts")));
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    if (files.isEmpty())
        std::printf("🔤 ZelbitApp: no fonts in %s\n", qPrintable(fonts.path()));
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            std::printf("🔤 ZelbitApp: cannot load font %s\n", qPrintable(file));
    }
}

void ZelbitApp::installDesktopServices()
{
    SoundManager::setSharedPlayerFactory(MediaSoundPlayer::factory());
    static DesktopUrlOpener urlOpener;
    UrlOpener::setShared(&urlOpener);
    static DesktopAlertPresenter alertPresenter;
    AlertPresenter::setShared(&alertPresenter);
}

bool ZelbitApp::showScenes()
{
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/Main.qml")));
    if (m_engine.rootObjects().isEmpty())
        return false;
    m_menuBarExtra = std::make_unique<MenuBarExtra>(&m_engine, this);
    QGuiApplication::setQuitOnLastWindowClosed(quitsWhenLastWindowCloses(m_menuBarExtra->hasTray()));
    return true;
}

QList<QWindow *> ZelbitApp::mainWindows() const
{
    QList<QWindow *> windows;
    for (QObject *root : m_engine.rootObjects()) {
        if (auto *window = qobject_cast<QWindow *>(root); window && root != m_settingsWindow)
            windows.append(window);
    }
    return windows;
}

void ZelbitApp::activateApp()
{
    if (m_menuBarExtra)
        m_menuBarExtra->hidePanel();
    for (QWindow *window : mainWindows()) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void ZelbitApp::openSettings()
{
    if (!m_settingsWindow) {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/SettingsWindow.qml")));
        m_settingsWindow = component.create();
        if (!m_settingsWindow) {
            std::printf("⚙️ ZelbitApp: settings window failed: %s\n", qPrintable(component.errorString()));
            return;
        }
        m_settingsWindow->setParent(this);
    }
    if (auto *window = qobject_cast<QWindow *>(m_settingsWindow.data())) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}
