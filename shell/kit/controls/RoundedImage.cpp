/*
 * Decodes the source once for the item's current size and keeps the result, so painting only clips
 * and draws. A new source or a new size decodes again, while a new radius only repaints.
 */
#include "RoundedImage.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

RoundedImage::RoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedImage::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    // Decoding comes before the signal because sourceChanged also announces ready, which depends
    // on the decoded image.
    reload();
    emit sourceChanged();
}

void RoundedImage::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    update();
    emit radiusChanged();
}

void RoundedImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        reload();
}

void RoundedImage::reload()
{
    // The old picture goes first, so a source that cannot be read draws nothing.
    m_image = QImage();
    // QImageReader takes file paths, not URLs: "qrc:/a.svg" becomes ":/a.svg".
    const QString path = m_source.isLocalFile() ? m_source.toLocalFile()
                         : m_source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + m_source.path()
                                                                     : m_source.toString();
    if (!path.isEmpty() && width() > 0 && height() > 0) {
        QImageReader reader(path);
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 2.0;
        const QSize natural = reader.size().isValid() ? reader.size() : QSize(1, 1);
        // Decodes straight to device pixels: a 100 by 50 image in a 40 by 40 item at ratio 2 is
        // fitted into 80 by 80 and read as 80 by 40.
        reader.setScaledSize(natural.scaled((QSizeF(width(), height()) * ratio).toSize(), Qt::KeepAspectRatio));
        m_image = reader.read();
        if (m_image.isNull())
            qWarning().noquote() << "🖼️ RoundedImage: cannot read" << path << reader.errorString();
    }
    update();
}

void RoundedImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSizeF drawn = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}
