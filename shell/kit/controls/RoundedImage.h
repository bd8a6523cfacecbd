#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// An image (SVG or bitmap) fitted into the item with its aspect ratio kept and clipped to a
// rounded rectangle of `radius`, drawn without any shader so every renderer shows it.
class RoundedImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY sourceChanged)

public:
    explicit RoundedImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool isReady() const { return !m_image.isNull() || m_source.isEmpty(); }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void radiusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void reload();

    QUrl m_source;
    double m_radius = 0;
    QImage m_image;
};
