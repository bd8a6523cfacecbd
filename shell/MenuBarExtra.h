#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QQmlEngine;
class QQuickWindow;
class QSystemTrayIcon;
class ZelbitApp;

// The menu-bar panel: a tray icon ("menu-icon") whose click opens a small popup window with
// CompactMenuView, which works on the app-level conversation state. Where the desktop has no
// tray, there is no panel and the app runs with its windows alone.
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

private:
    QQmlEngine *m_engine;
    ZelbitApp *m_app;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QQuickWindow> m_panel;
};
