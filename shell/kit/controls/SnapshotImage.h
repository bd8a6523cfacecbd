#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Draws a picture held as a QImage (the share snapshot), scaled to fit its size with its aspect
// kept and centred. Its implicit size is the picture's size in points (pixels over the
// picture's device pixel ratio). An empty or missing picture draws nothing.
class SnapshotImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    explicit SnapshotImage(QQuickItem *parent = nullptr);

    QVariant image() const { return m_variant; }
    void setImage(const QVariant &image);
    bool hasImage() const { return !m_image.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void imageChanged();

private:
    QVariant m_variant;
    QImage m_image;
};
