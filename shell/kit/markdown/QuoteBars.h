#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The bars of the quotes around one block of an answer, drawn as one item whatever the depth.
// Bars of quotes that the block before is also in run through the gap above the block; the
// others start at `barTop`.
class QuoteBars : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY changed)
    Q_PROPERTY(int joinedDepth READ joinedDepth WRITE setJoinedDepth NOTIFY changed)
    Q_PROPERTY(qreal barTop READ barTop WRITE setBarTop NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit QuoteBars(QQuickItem *parent = nullptr);

    int depth() const { return m_depth; }
    void setDepth(int depth);
    int joinedDepth() const { return m_joinedDepth; }
    void setJoinedDepth(int depth);
    qreal barTop() const { return m_barTop; }
    void setBarTop(qreal top);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // Where bar `index` (0 outermost) is drawn in an item of the given height.
    QRectF barRect(int index, qreal height) const;

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    template <typename T> void changeTo(T &field, const T &value);

    int m_depth = 0;
    int m_joinedDepth = 0;
    qreal m_barTop = 0;
    QColor m_color;
};
