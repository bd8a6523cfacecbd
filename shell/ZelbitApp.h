#pragma once

#include "ChatStateViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MenuBarExtra;
class QWindow;

// The application: its start-up (the app-level conversation state, analytics and crash
// reporting, the "app_launched" event) and its scenes: the main window with MainView, an empty
// settings window and the menu-bar panel in the system tray. Views reach its actions through
// the ShellActions singleton.
class ZelbitApp : public QObject
{
    Q_OBJECT

public:
    // Runs the start-up steps; there is one ZelbitApp per process.
    explicit ZelbitApp(QObject *parent = nullptr);
    ~ZelbitApp() override;

    static ZelbitApp *instance();

    // The parameters of "app_launched": the real operating system and the bundle's version.
    static QVariantMap launchParameters();

    ChatStateViewModel *chatState() { return &m_chatState; }

    // Declares the scenes: loads the main window and the menu-bar panel.
    bool showScenes();
    // With a tray the app stays there when its last window closes ("Open Kelvane" shows the
    // window again, the tray's "Quit" ends it); without one it quits.
    static bool quitsWhenLastWindowCloses(bool hasTray) { return !hasTray; }
    QQmlApplicationEngine &engine() { return m_engine; }

    static QUrl helpPageUrl();
    static QUrl termsPageUrl();
    static QUrl privacyPolicyPageUrl();

    // Brings the app and its windows to the front.
    void activateApp();
    void openSettings();
    MenuBarExtra *menuBarExtra() { return m_menuBarExtra.get(); }

    // Makes the bundle's fonts (Manrope, JECK, the icon font) known to the app.
    static void loadBundleFonts();
    // Hands the engine its desktop services: the sound player, the URL opener and the alerts.
    static void installDesktopServices();
    // SIGINT, SIGTERM and SIGHUP quit the app the ordinary way, so everything that ends with
    // the app (the agents and the commands they run) ends with it; should the event loop not get
    // there in time, the app ends all the same within 3 s (see TerminationWatchdog). Call once,
    // after the application object exists.
    static void quitOnTerminationSignals();

private:
    QList<QWindow *> mainWindows() const;

    ChatStateViewModel m_chatState;
    QQmlApplicationEngine m_engine;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
    QPointer<QObject> m_settingsWindow;
};
