#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QImage;
class QMenu;
class QQmlEngine;
class QQuickWindow;
class QSystemTrayIcon;
class ZelbitApp;

// The menu-bar panel: a tray icon ("menu-icon") whose click opens a small popup window with
// CompactMenuView, which works on the app-level conversation state, and whose menu offers
// "Open Kelvane" and "Quit" (with a tray, closing the main window keeps the app running there).
// Where the desktop has no tray, there is no panel and the app runs with its windows alone.
class MenuBarExtra : public QObject
{
    Q_OBJECT

public:
    MenuBarExtra(QQmlEngine *engine, ZelbitApp *app);
    ~MenuBarExtra() override;

    bool hasTray() const { return m_tray != nullptr; }
    void showPanel();
    void hidePanel();
    void togglePanel();
    // The panel's window, built on first use (also used to render it without a tray).
    QQuickWindow *panelWindow();
    // The tray icon's menu: "Open Kelvane" shows the main window, "Quit" quits the app the
    // ordinary way (which ends the agent and its commands).
    QMenu *trayMenu() { return m_menu.get(); }

    // The tray icon at one size: the "menu-icon" shape in a light ink ringed by a dark edge, so it
    // reads on light and dark panels alike, whatever the app's own colour scheme.
    static QImage trayIconImage(int side);

private:
    QQmlEngine *m_engine;
    ZelbitApp *m_app;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QQuickWindow> m_panel;
};
