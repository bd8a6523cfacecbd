/*
 * Starts the application, owns its QML engine and windows, and connects it to the desktop and to
 * termination signals. The constructor sets up analytics and crash reporting and registers the
 * object that instance() returns. showScenes() then loads the main window and, only if that
 * worked, creates the tray part. Signals travel from a handler through a socket pair to the event
 * loop, while TerminationWatchdog covers a loop that no longer responds.
 */
#include "ZelbitApp.h"

#include "AnalyticsClient.h"
#include "AppBundle.h"
#include "CrashReporter.h"
#include "DesktopAlertPresenter.h"
#include "DesktopSavePanel.h"
#include "QuickShareSnapshotRenderer.h"
#include "DesktopUrlOpener.h"
#include "MediaSoundPlayer.h"
#include "MenuBarExtra.h"
#include "ProductPages.h"
#include "SoundManager.h"
#include "TerminationWatchdog.h"
#include "UrlOpener.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
ZelbitApp *theApp = nullptr;

// The signal handler only writes a byte, which the event loop reads to quit, and starts the
// watchdog's grace, should the loop not get there.
int terminationSignalPipe[2] = {-1, -1};

void onTerminationSignal(int signalNumber)
{
    // The handler can interrupt code that is about to read errno, and write() may change it, so
    // the old value is put back at the end.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationSignalPipe[0], &byte, 1);
    TerminationWatchdog::signalReceived(signalNumber);
    errno = savedErrno;
}
}

ZelbitApp::ZelbitApp(QObject *parent) : QObject(parent)
{
    // Checked only in builds with assertions enabled.
    Q_ASSERT_X(!theApp, "ZelbitApp", "one application per process");
    theApp = this;
    // 1. The app-level conversation state is m_chatState, built before this body runs.
    AnalyticsClient &analytics = AnalyticsClient::shared();
    // The numbers give the start-up order: both services are configured and collection is enabled
    // before the launch event is logged.
    analytics.configure();                                      // 2
    CrashReporter::shared().configure();
    CrashReporter::shared().setCrashCollectionEnabled(true);    // 3
    analytics.setAnalyticsCollectionEnabled(true);              // 4
    analytics.logEvent(QStringLiteral("app_launched"), launchParameters()); // 5, 6
    std::printf("🔥 ZelbitApp: analytics and crash reporting initialised and enabled (events: %s)\n",
                qPrintable(analytics.eventFilePath()));        // 7
    // Output to a pipe or file is buffered; flushing makes the line appear now, not at exit.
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
    return ProductPages::termsOfUseUrl();
}

QUrl ZelbitApp::privacyPolicyPageUrl()
{
    return ProductPages::privacyPolicyUrl();
}

void ZelbitApp::loadBundleFonts()
{
    const QDir fonts(AppBundle::resourcePath(QStringLiteral("Fonts")));
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    if (files.isEmpty())
        std::printf("🔤 ZelbitApp: no fonts in %s\n", qPrintable(fonts.path()));
    for (const QString &file : files) {
        // A negative id means the font was rejected. The loop goes on, so one bad file does not
        // cost the others.
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
            std::printf("🔤 ZelbitApp: cannot load font %s\n", qPrintable(file));
    }
}

void ZelbitApp::installDesktopServices()
{
    SoundManager::setSharedPlayerFactory(MediaSoundPlayer::factory());
    UrlOpener::setShared(&DesktopUrlOpener::shared());
    AlertPresenter::setShared(&DesktopAlertPresenter::shared());
    // Static because only its address is handed over; the object has to outlive this function.
    static DesktopSavePanel savePanel;
    SavePanel::setShared(&savePanel);
    // Owned by the application: its QML engine must go before the application does.
    ShareSnapshotRenderer::setShared(new QuickShareSnapshotRenderer(QCoreApplication::instance()));
}

void ZelbitApp::quitOnTerminationSignals()
{
    // A descriptor of 0 or more means an earlier call already did the work. If the pair cannot be
    // made, the signals keep their present handling.
    if (terminationSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationSignalPipe) != 0)
        return;
    // The handler writes to end 0 and the event loop watches end 1. Quitting happens in the
    // notifier's slot because very little may be called from a signal handler.
    auto *notifier = new QSocketNotifier(terminationSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        // Takes the byte out; left unread, it would make the notifier fire again.
        [[maybe_unused]] const ssize_t read = ::read(terminationSignalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    // Must come before the handlers are installed, since it initialises the semaphore that
    // signalReceived() posts.
    TerminationWatchdog::start();
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume, where they would otherwise fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

bool ZelbitApp::showScenes()
{
    // Set before loading, because Main.qml's imports are resolved during load().
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/Main.qml")));
    // load() returns nothing; an empty list of roots is how a failure shows. No tray icon is
    // created then.
    if (m_engine.rootObjects().isEmpty())
        return false;
    m_menuBarExtra = std::make_unique<MenuBarExtra>(&m_engine, this);
    // Has to follow the tray's creation: hasTray() true turns quitting off, false leaves it on, so
    // an app without a tray cannot linger with no window.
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
    // Closes the popup before the main windows come forward. The pointer is null until
    // showScenes() has succeeded.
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
    // The QPointer becomes null if the window is destroyed, so a later call builds a new one; a
    // failed creation is also tried again. Otherwise the same window is shown once more.
    if (!m_settingsWindow) {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/SettingsWindow.qml")));
        m_settingsWindow = component.create();
        if (!m_settingsWindow) {
            std::printf("⚙️ ZelbitApp: settings window failed: %s\n", qPrintable(component.errorString()));
            return;
        }
        // An object from create() belongs to the caller; the parent hands it to the application
        // object.
        m_settingsWindow->setParent(this);
    }
    if (auto *window = qobject_cast<QWindow *>(m_settingsWindow.data())) {
        window->show();
        window->raise();
        window->requestActivate();
    }
}
