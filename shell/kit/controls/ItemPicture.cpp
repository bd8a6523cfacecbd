/*
 * Renders the item's whole window at once and cuts the item's rectangle out of that picture,
 * converting scene units to device pixels on the way.
 */
#include "ItemPicture.h"

#include <QQuickItem>
#include <QQuickWindow>

ItemPicture::ItemPicture(QObject *parent) : QObject(parent) {}

QImage ItemPicture::grab(QQuickItem *item) const
{
    if (!item || !item->window() || !item->window()->isExposed() || item->width() <= 0 || item->height() <= 0)
        return {};
    QQuickWindow *window = item->window();
    const QImage whole = window->grabWindow();
    if (whole.isNull())
        return {};
    const qreal ratio = window->effectiveDevicePixelRatio();
    const QRectF inScene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Rounds outwards to keep partly covered pixels: at ratio 1.5, x from 11 to 21 becomes 16.5 to
    // 31.5, so columns 16 to 31 are copied.
    const QRect inPixels = QRectF(inScene.topLeft() * ratio, inScene.size() * ratio).toAlignedRect()
                               .intersected(whole.rect());
    QImage picture = whole.copy(inPixels);
    picture.setDevicePixelRatio(ratio);
    return picture;
}
