/*
 * Each setter goes through one helper that stores a changed value, schedules a repaint and emits
 * the shared signal. Painting then draws one rounded bar per quote level, outermost first, with
 * the geometry that barRect gives.
 */
#include "QuoteBars.h"

#include "MarkdownLayoutRules.h"

#include <QPainter>

QuoteBars::QuoteBars(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

template <typename T> void QuoteBars::changeTo(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    update();
    emit changed();
}

void QuoteBars::setDepth(int depth) { changeTo<int>(m_depth, qMax(0, depth)); }
void QuoteBars::setJoinedDepth(int depth) { changeTo<int>(m_joinedDepth, qMax(0, depth)); }
void QuoteBars::setBarTop(qreal top) { changeTo<qreal>(m_barTop, top); }
void QuoteBars::setColor(const QColor &color) { changeTo<QColor>(m_color, color); }

QRectF QuoteBars::barRect(int index, qreal height) const
{
    // With a joined depth of 1, a bar top of 8 and a height of 20, bar 0 runs from 0 to 20 and bar
    // 1 from 8 to 20. A bar top below the item's bottom gives height 0, not a negative one.
    const qreal top = index < m_joinedDepth ? 0 : m_barTop;
    return {index * MarkdownLayoutRules::quoteIndent, top, MarkdownLayoutRules::quoteBarWidth, qMax<qreal>(0, height - top)};
}

void QuoteBars::paint(QPainter *painter)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    const qreal radius = MarkdownLayoutRules::quoteBarWidth / 2;
    for (int index = 0; index < m_depth; ++index)
        painter->drawRoundedRect(barRect(index, height()), radius, radius);
}
