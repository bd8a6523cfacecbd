/*
 * Keeps the value it was given for reading back, and beside it the QImage taken from it, which
 * supplies the implicit size and is what gets painted.
 */
#include "SnapshotImage.h"

#include <QPainter>

SnapshotImage::SnapshotImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SnapshotImage::setImage(const QVariant &image)
{
    m_variant = image;
    // Only a value that holds exactly a QImage is accepted; no conversion is tried, and other
    // types clear the picture.
    m_image = image.metaType() == QMetaType::fromType<QImage>() ? image.value<QImage>() : QImage();
    const double ratio = m_image.isNull() ? 1.0 : m_image.devicePixelRatio();
    // 600 by 400 pixels at ratio 2 give 300 by 200.
    setImplicitSize(m_image.width() / ratio, m_image.height() / ratio);
    emit imageChanged();
    update();
}

void SnapshotImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}
