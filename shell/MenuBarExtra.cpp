/*
 * Puts an icon in the system tray and opens a small QML popup window from it. The constructor
 * builds the menu first and the tray second, and stops early where the process or desktop lacks
 * what they need, so either pointer may stay null. A click on the icon goes through togglePanel()
 * to showPanel(), which asks panelWindow() for the window; that is created on the first request
 * and then hidden and shown again. The icon is painted here from one SVG, at several sizes.
 */
#include "MenuBarExtra.h"

#include "AppBundle.h"
#include "ShellActions.h"
#include "ZelbitApp.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <cstdio>

namespace {

// The shape of the image in one colour.
QImage tinted(const QImage &shape, const QColor &ink)
{
    QImage image = shape;
    QPainter painter(&image);
    // SourceIn takes the colour from the ink and multiplies its alpha by the alpha already in the
    // image, so smooth edges stay smooth and transparent pixels stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ink);
    return image;
}

QIcon trayIcon()
{
    QIcon icon;
    for (int side : {16, 22, 32, 44, 64})
        icon.addPixmap(QPixmap::fromImage(MenuBarExtra::trayIconImage(side)));
    // A template: trays that recolour monochrome icons to their own scheme may do so.
    icon.setIsMask(true);
    return icon;
}

} // namespace

QImage MenuBarExtra::trayIconImage(int side)
{
    // The tray's colours are not the app's: the icon never follows the app's colour scheme.
    const QIcon source(AppBundle::resourcePath(QStringLiteral("Images/menu-icon.svg")));
    // The margin leaves room for the dark ring: side 16 gives 1 and a 14-pixel shape, side 64
    // gives 4 and a 56-pixel shape.
    const int inset = qMax(1, side / 16);
    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before anything is painted on it.
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        source.paint(&painter, QRect(inset, inset, side - 2 * inset, side - 2 * inset));
    }
    const QImage edge = tinted(shape, QColor(0x1c, 0x1c, 0x1e, 230));
    const QImage ink = tinted(shape, QColor(0xf2, 0xf2, 0xf7));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Stamps the dark copy at each offset in a square of 2 * inset + 1 positions a side, 9 for
    // inset 1 and 81 for inset 4. Together they widen the shape by inset pixels, which just fills
    // the margin; the light copy must come last to lie on top.
    for (int dx = -inset; dx <= inset; ++dx) {
        for (int dy = -inset; dy <= inset; ++dy)
            painter.drawImage(QPoint(dx, dy), edge);
    }
    painter.drawImage(QPoint(0, 0), ink);
    return image;
}

MenuBarExtra::MenuBarExtra(QQmlEngine *engine, ZelbitApp *app) : QObject(app), m_engine(engine), m_app(app)
{
    // A menu needs the widgets application that the app runs; without it there is neither menu
    // nor tray.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::printf("🧭 MenuBarExtra: no widgets application; the app runs without its menu-bar panel\n");
        return;
    }
    // Built before the tray check, so trayMenu() has a menu even on a desktop without a tray.
    m_menu = std::make_unique<QMenu>();
    QAction *open = m_menu->addAction(QStringLiteral("Open Kelvane"));
    open->setObjectName(QStringLiteral("openAction"));
    connect(open, &QAction::triggered, this, [this] { m_app->activateApp(); });
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("Quit"));
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(quit, &QAction::triggered, this, [] { ShellActions::quit(); });

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::printf("🧭 MenuBarExtra: no system tray here; the app runs without its menu-bar panel\n");
        return;
    }
    m_tray = std::make_unique<QSystemTrayIcon>(trayIcon());
    m_tray->setToolTip(QStringLiteral("Tovik"));
    // The tray icon does not take ownership of the menu. m_tray is declared after m_menu and is
    // therefore destroyed first.
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the request for the context menu, must not toggle the panel as
        // well.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            togglePanel();
    });
    m_tray->show();
}

MenuBarExtra::~MenuBarExtra()
{
    // The panel has no parent, so it is deleted by hand. The QPointer is null if the window was
    // never built or is already gone, and deleting null does nothing.
    delete m_panel;
}

QQuickWindow *MenuBarExtra::panelWindow()
{
    if (m_panel)
        return m_panel;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/MenuBarPanel.qml")));
    // Passed as an initial property so that the panel's bindings find chatState when they are
    // first evaluated.
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("chatState"), QVariant::fromValue(m_app->chatState())}});
    m_panel = qobject_cast<QQuickWindow *>(object);
    // The cast fails both when creation failed and when the root is not a window. m_panel then
    // stays null, so the next call tries again.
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
        // Keeps the whole panel within the usable area: with left 0, right 1919 and a panel 320
        // wide, an anchor at x 1800 moves to 1599.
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
