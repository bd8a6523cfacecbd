/*
 * Turns an item's position in its window into the span of it that shows. Setting an item hooks its
 * window and height changes; a new window moves the per-frame connection over, and update emits
 * only when the span differs.
 */
#include "VisibleArea.h"

#include <QQuickWindow>

VisibleArea::VisibleArea(QObject *parent) : QObject(parent) {}

void VisibleArea::setItem(QQuickItem *item)
{
    if (item == m_item)
        return;
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    if (item) {
        connect(item, &QQuickItem::windowChanged, this, &VisibleArea::follow);
        connect(item, &QQuickItem::heightChanged, this, &VisibleArea::update);
        follow(item->window());
    }
    emit itemChanged();
}

void VisibleArea::follow(QQuickWindow *window)
{
    disconnect(m_frames);
    // Every frame, before items are polished, so a scroll shows the right blocks in that frame.
    if (window)
        m_frames = connect(window, &QQuickWindow::afterAnimating, this, &VisibleArea::update);
    update();
}

std::pair<qreal, qreal> VisibleArea::shownSpan(qreal sceneTop, qreal height, qreal windowHeight)
{
    // An item 1000 tall at scene top -300 in a window 600 tall gives 300 to 900. At scene top 700
    // it lies below the window, and both ends clamp to 0.
    const qreal top = qBound<qreal>(0, -sceneTop, height);
    const qreal bottom = qBound<qreal>(top, windowHeight - sceneTop, height);
    return {top, bottom};
}

void VisibleArea::update()
{
    if (!m_item || !m_item->window())
        return;
    const auto [top, bottom] = shownSpan(m_item->mapToScene(QPointF(0, 0)).y(), m_item->height(), m_item->window()->height());
    // qFuzzyCompare does not work against 0, a common value here, so both sides are shifted by 1.
    if (qFuzzyCompare(top + 1, m_top + 1) && qFuzzyCompare(bottom + 1, m_bottom + 1))
        return;
    m_top = top;
    m_bottom = bottom;
    emit areaChanged();
}
