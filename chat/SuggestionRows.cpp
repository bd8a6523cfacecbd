/*
 * Places the visible children in centred rows during Qt Quick's polish step, before the frame is
 * drawn. Setters, child changes and width changes only request a polish, so several of them
 * together cost one pass of updatePolish. That pass collects the children, asks perRow how many go
 * in a row, then sizes and places them. The width is its input; the implicit height and the row
 * count are its results.
 */
#include "SuggestionRows.h"

#include <algorithm>
#include <cmath>

SuggestionRows::SuggestionRows(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void SuggestionRows::setSpacing(double spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    polish();
    emit layoutChanged();
}

void SuggestionRows::setRowSpacing(double spacing)
{
    if (m_rowSpacing == spacing)
        return;
    m_rowSpacing = spacing;
    polish();
    emit layoutChanged();
}

void SuggestionRows::setMaximumPerRow(int count)
{
    // Clamped before the comparison, so 0 and -3 both mean 1 and setting either again signals
    // nothing.
    count = std::max(1, count);
    if (m_maximumPerRow == count)
        return;
    m_maximumPerRow = count;
    polish();
    emit layoutChanged();
}

int SuggestionRows::perRow(const QList<double> &widths, double available, double spacing, int maximumPerRow)
{
    // Tries the largest count first. Widths 100, 100, 200, 50 with spacing 12 in 300: three need
    // 424 and fail, two need 212 and 262 and fit. One per row is the fallback and is not tested,
    // so a capsule may still be too wide. With no widths the maximum is returned.
    for (int count = std::max(1, maximumPerRow); count > 1; --count) {
        bool fits = true;
        for (qsizetype first = 0; first < widths.size() && fits; first += count) {
            const qsizetype end = std::min(widths.size(), first + count);
            double rowWidth = spacing * double(end - first - 1);
            for (qsizetype i = first; i < end; ++i)
                rowWidth += widths[i];
            fits = rowWidth <= available;
        }
        if (fits)
            return count;
    }
    return 1;
}

// Children come and go with the Repeater that makes them; each one's own size and visibility
// shape the rows.
void SuggestionRows::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        QQuickItem *child = data.item;
        // Implicit sizes are watched, not the actual ones: updatePolish sets the actual size, and
        // watching that would make each pass ask for another.
        connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // A removed child may live on under another parent, and its changes must no longer polish
        // this item.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
}

void SuggestionRows::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A new height changes no row, and the height may itself follow the implicit height set by the
    // last pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

QList<QQuickItem *> SuggestionRows::laidOutChildren() const
{
    QList<QQuickItem *> children;
    for (QQuickItem *child : childItems()) {
        // The Repeater that makes the capsules is a child too, but has nothing to show.
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            children.append(child);
    }
    return children;
}

void SuggestionRows::updatePolish()
{
    const QList<QQuickItem *> children = laidOutChildren();
    QList<double> widths;
    for (QQuickItem *child : children)
        widths.append(child->implicitWidth());
    const double available = width();
    const int count = perRow(widths, available, m_spacing, m_maximumPerRow);
    double y = 0;
    int rows = 0;
    for (qsizetype first = 0; first < children.size(); first += count) {
        const qsizetype end = std::min(children.size(), first + count);
        double rowWidth = m_spacing * double(end - first - 1);
        double rowHeight = 0;
        for (qsizetype i = first; i < end; ++i) {
            rowWidth += std::min(widths[i], available);
            rowHeight = std::max(rowHeight, children[i]->implicitHeight());
        }
        // Two capsules of 100 with spacing 12 in 300 make a row of 212, so they start at 44 and
        // 156.
        double x = (available - rowWidth) / 2;
        for (qsizetype i = first; i < end; ++i) {
            QQuickItem *child = children[i];
            child->setSize(QSizeF(std::min(widths[i], available), child->implicitHeight()));
            // Only the position is rounded to whole units; x keeps its fraction, so rounding
            // errors don't add up along the row.
            child->setPosition(QPointF(std::round(x), std::round(y + (rowHeight - child->implicitHeight()) / 2)));
            x += child->width() + m_spacing;
        }
        y += rowHeight + m_rowSpacing;
        ++rows;
    }
    // The loop adds a row gap after the last row too. Two rows of 40 with a gap of 16 leave y at
    // 112, so the height is 96.
    setImplicitHeight(rows > 0 ? y - m_rowSpacing : 0);
    if (m_rowCount != rows) {
        m_rowCount = rows;
        emit rowCountChanged();
    }
}
