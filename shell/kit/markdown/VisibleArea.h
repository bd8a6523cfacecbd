#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The part of an item that its window shows, in the item's own coordinates, followed frame by
// frame (as the list around the item scrolls). A long answer builds only the blocks in it.
class VisibleArea : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(qreal top READ top NOTIFY areaChanged)
    Q_PROPERTY(qreal bottom READ bottom NOTIFY areaChanged)

public:
    explicit VisibleArea(QObject *parent = nullptr);

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    qreal top() const { return m_top; }
    qreal bottom() const { return m_bottom; }

    // The shown span of an item of `height` whose top is at `sceneTop` in a window `windowHeight`
    // tall; empty (top == bottom) when none of it is shown.
    static std::pair<qreal, qreal> shownSpan(qreal sceneTop, qreal height, qreal windowHeight);

signals:
    void itemChanged();
    void areaChanged();

private:
    void follow(QQuickWindow *window);
    void update();

    QPointer<QQuickItem> m_item;
    QMetaObject::Connection m_frames;
    qreal m_top = 0;
    qreal m_bottom = 0;
};
