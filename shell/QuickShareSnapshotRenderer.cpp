/*
 * Turns a share card into an image by laying out its QML view in a window that is never shown.
 * render() builds the view, waits on a timer for it to settle, then grabs the window twice: once
 * to learn the height, once for the picture. The result reaches the caller through the done
 * callback, and a null image means the view could not be created.
 */
#include "QuickShareSnapshotRenderer.h"

#include "Theme.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cmath>

QuickShareSnapshotRenderer::QuickShareSnapshotRenderer(QObject *parent) : QObject(parent) {}

QQmlEngine &QuickShareSnapshotRenderer::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    return *m_engine;
}

double QuickShareSnapshotRenderer::pictureScale(const QScreen *screen)
{
    return screen ? screen->devicePixelRatio() : 2.0;
}

void QuickShareSnapshotRenderer::render(const ShareCard &card, std::function<void(const QImage &)> done)
{
    // Failure is reported from the event loop, as success is, so done does not run before render()
    // has returned.
    auto fail = [this, done] { QTimer::singleShot(0, this, [done] { done(QImage()); }); };

    QQmlComponent component(&engine(), QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Shell/ShareMessagesView.qml")));
    QVariantList messages;
    for (const ChatMessage &message : card.messages)
        messages.append(QVariant::fromValue(message));
    auto *window = new QQuickWindow;
    window->setColor(Qt::transparent);
    QObject *created = component.createWithInitialProperties(
        {{QStringLiteral("title"), card.title}, {QStringLiteral("prompt"), card.prompt},
         {QStringLiteral("messages"), messages}});
    auto *item = qobject_cast<QQuickItem *>(created);
    // Catches a component that did not load as well as a root that is not an item. Neither object
    // has an owner yet, so both are deleted here.
    if (!item) {
        qWarning().noquote() << "📸 ShareSnapshotRenderer:" << component.errorString();
        delete created;
        delete window;
        return fail();
    }
    // The picture always has the dark look: this engine's theme is forced dark.
    if (auto *theme = engine().singletonInstance<Theme *>(qmlTypeId("Tovik.Kit", 1, 0, "Theme")))
        theme->setDark(true);
    // The QObject parent makes the window delete the item; the parent item on the next line is
    // what puts it in the scene.
    item->setParent(window);
    item->setParentItem(window->contentItem());
    item->setWidth(card.width);
    // The height is not known yet, so one pixel stands in until the first grab.
    window->resize(int(std::ceil(card.width)), 1);

    const double scale = pictureScale(QGuiApplication::primaryScreen());
    QTimer::singleShot(settleMilliseconds, this, [window, item, scale, done] {
        window->grabWindow(); // lays the card out (polish) so its height is known
        const double height = std::ceil(item->implicitHeight());
        item->setHeight(height);
        // Makes up the difference between the wanted ratio and the window's own. With scale 2 and
        // a window ratio of 1 the factor is 2, so a 400 by 300 card fills an 800 by 600 window.
        const double factor = scale / window->effectiveDevicePixelRatio();
        item->setTransformOrigin(QQuickItem::TopLeft);
        item->setScale(factor);
        window->resize(int(std::ceil(item->width() * factor)), int(height * factor));
        QImage image = window->grabWindow();
        // Changes no pixels; it only marks the image so that 800 by 600 pixels count as 400 by 300
        // points at scale 2.
        image.setDevicePixelRatio(scale);
        window->deleteLater();
        done(image);
    });
}
