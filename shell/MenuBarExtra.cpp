#include "MenuBarExtra.h"

#include "AppBundle.h"
#include "Palette.h"
#include "ZelbitApp.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cstdio>

namespace {

// The "menu-icon" image used as a template: its shape drawn in the scheme's primary colour.
QIcon templateIcon()
{
    QIcon icon;
    const QIcon source(AppBundle::resourcePath(QStringLiteral("Images/menu-icon.svg")));
    const QColor ink = Palette::systemColor(Palette::System::Label, Palette::applicationIsDark());
    for (int side : {16, 22, 32, 44, 64}) {
        QPixmap pixmap = source.pixmap(side, side);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), QColor(ink.red(), ink.green(), ink.blue()));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

MenuBarExtra::MenuBarExtra(QQmlEngine *engine, ZelbitApp *app) : QObject(app), m_engine(engine), m_app(app)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::printf("🧭 MenuBarExtra: no system tray here; the app runs without its menu-bar panel\n");
        return;
    }
    m_tray = std::make_unique<QSystemTrayIcon>(templateIcon());
    m_tray->setToolTip(QStringLiteral("Tovik"));
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePanel();
    });
    m_tray->show();
}

MenuBarExtra::~MenuBarExtra()
{
    delete m_panel;
}

QQuickWindow *MenuBarExtra::panelWindow()
{
    if (m_panel)
        return m_panel;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/MenuBarPanel.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("chatState"), QVariant::fromValue(m_app->chatState())}});
    m_panel = qobject_cast<QQuickWindow *>(object);
    if (!m_panel) {
        std::printf("🧭 MenuBarExtra: panel failed: %s\n", qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    return m_panel;
}

void MenuBarExtra::showPanel()
{
    QQuickWindow *panel = panelWindow();
    if (!panel)
        return;
    // Below the tray icon when the desktop tells where it is, else at the pointer.
    QPoint anchor = QCursor::pos();
    if (m_tray && m_tray->geometry().isValid())
        anchor = m_tray->geometry().bottomLeft();
    if (QScreen *screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        anchor.setX(std::clamp(anchor.x(), area.left(), area.right() - panel->width()));
        anchor.setY(std::clamp(anchor.y(), area.top(), area.bottom() - panel->height()));
    }
    panel->setPosition(anchor);
    panel->show();
    panel->raise();
    panel->requestActivate();
}

void MenuBarExtra::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

void MenuBarExtra::togglePanel()
{
    if (m_panel && m_panel->isVisible())
        hidePanel();
    else
        showPanel();
}
