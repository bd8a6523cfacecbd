#include "MarkdownBlockColumn.h"

#include "MarkdownBlockModel.h"

#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>

MarkdownBlockColumn::MarkdownBlockColumn(QQuickItem *parent) : QQuickItem(parent) {}

void MarkdownBlockColumn::setBlocks(MarkdownBlockModel *blocks)
{
    if (blocks == m_blocks)
        return;
    if (m_blocks)
        disconnect(m_blocks, nullptr, this, nullptr);
    // The shown run follows the model's changes before the column does.
    m_shown.setSource(blocks);
    m_blocks = blocks;
    if (blocks) {
        connect(blocks, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
        connect(blocks, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) { rowsRemoved(first, last); });
        connect(blocks, &QAbstractItemModel::modelReset, this, &MarkdownBlockColumn::reset);
        connect(blocks, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            // A block not built now that changed (it grows as the answer streams) is estimated
            // again; a built one tells its new height itself.
            for (int row = topLeft.row(); row <= bottomRight.row() && row < m_heights.size(); ++row) {
                if (row < m_shown.first() || row >= m_shown.end()) {
                    m_measured[row] = false;
                    m_heights[row] = m_blocks->estimatedHeight(row, width());
                    m_topsStale = true;
                }
            }
            polish();
        });
    }
    reset();
    emit blocksChanged();
}

void MarkdownBlockColumn::reset()
{
    m_heights.clear();
    m_measured.clear();
    const int rows = m_blocks ? m_blocks->rowCount() : 0;
    m_heights.resize(rows);
    m_measured.resize(rows);
    estimateAll();
}

void MarkdownBlockColumn::estimateAll()
{
    for (int row = 0; row < m_heights.size(); ++row) {
        m_measured[row] = false;
        m_heights[row] = m_blocks->estimatedHeight(row, width());
    }
    m_topsStale = true;
    polish();
}

void MarkdownBlockColumn::rowsInserted(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        m_heights.insert(row, m_blocks->estimatedHeight(row, width()));
        m_measured.insert(row, false);
    }
    m_topsStale = true;
    polish();
}

void MarkdownBlockColumn::rowsRemoved(int first, int last)
{
    m_heights.remove(first, last - first + 1);
    m_measured.remove(first, last - first + 1);
    m_topsStale = true;
    polish();
}

qreal MarkdownBlockColumn::rowTop(int row)
{
    updateTops();
    return m_tops.value(qBound(0, row, int(m_tops.size()) - 1));
}

void MarkdownBlockColumn::updateTops()
{
    if (!m_topsStale)
        return;
    m_topsStale = false;
    m_tops.resize(m_heights.size() + 1);
    qreal top = 0;
    for (qsizetype row = 0; row < m_heights.size(); ++row) {
        m_tops[row] = top;
        top += m_heights.at(row);
    }
    m_tops.last() = top;
}

// The row whose block covers `y` (the first or last row outside the column).
int MarkdownBlockColumn::rowAt(qreal y)
{
    updateTops();
    if (m_heights.isEmpty())
        return 0;
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, y);
    return qBound(0, int(after - m_tops.cbegin()) - 1, int(m_heights.size()) - 1);
}

// The part of the column between the window's top and bottom, in its own coordinates; it may
// reach past the column's ends, or lie wholly beyond them.
std::pair<qreal, qreal> MarkdownBlockColumn::shownSpan() const
{
    if (!window())
        return {0, 0};
    const qreal sceneTop = mapToScene(QPointF(0, 0)).y();
    return {-sceneTop, window()->height() - sceneTop};
}

void MarkdownBlockColumn::followWindow(QQuickWindow *window)
{
    disconnect(m_frames);
    if (window)
        m_frames = connect(window, &QQuickWindow::afterAnimating, this, &MarkdownBlockColumn::onFrame);
    polish();
}

// Every frame, before items are polished: a scroll (or blocks left to build) has the column
// build in the frame that shows it.
void MarkdownBlockColumn::onFrame()
{
    const auto [top, bottom] = shownSpan();
    if (m_moreToBuild || qAbs(top - m_builtFor.first) > 0.5 || qAbs(bottom - m_builtFor.second) > 0.5)
        polish();
}

void MarkdownBlockColumn::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange)
        followWindow(value.window);
    else if (change == ItemChildAddedChange)
        connect(value.item, &QQuickItem::heightChanged, this, [this] { polish(); });
    else if (change == ItemChildRemovedChange)
        disconnect(value.item, nullptr, this, nullptr);
    QQuickItem::itemChange(change, value);
}

void MarkdownBlockColumn::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Heights taken at another width no longer hold.
    if (m_blocks && !qFuzzyCompare(newGeometry.width() + 1, oldGeometry.width() + 1))
        estimateAll();
}

// Takes the height of every built block; true when one differs from what the column had.
bool MarkdownBlockColumn::measureBuilt()
{
    bool changed = false;
    for (QQuickItem *child : childItems()) {
        const QVariant row = child->property("blockRow");
        if (!row.isValid() || row.toInt() < 0 || row.toInt() >= m_heights.size())
            continue;
        const int at = row.toInt();
        if (m_measured.at(at) && qAbs(m_heights.at(at) - child->height()) < 0.01)
            continue;
        m_heights[at] = child->height();
        m_measured[at] = true;
        m_topsStale = true;
        changed = true;
    }
    return changed;
}

// Builds the blocks in sight, lets go of those far from it, and builds the blocks around it while
// the frame's budget lasts. True when the built rows changed.
bool MarkdownBlockColumn::moveBuiltRows(qreal top, qreal bottom, const QElapsedTimer &spent)
{
    const qreal height = rowTop(int(m_heights.size()));
    const auto rowsWithin = [&](qreal from, qreal to) -> std::pair<int, int> {
        from = qMax<qreal>(from, 0);
        to = qMin(to, height);
        if (from >= to)
            return {0, 0};
        return {rowAt(from), rowAt(to) + 1};
    };
    const auto [shownFirst, shownEnd] = rowsWithin(top, bottom);
    const auto [keptFirst, keptEnd] = rowsWithin(top - keepMargin, bottom + keepMargin);
    const auto [wantedFirst, wantedEnd] = rowsWithin(top - buildMargin, bottom + buildMargin);
    const int oldFirst = m_shown.first();
    const int oldEnd = m_shown.end();

    int first = qMax(oldFirst, keptFirst);
    int end = qMin(oldEnd, keptEnd);
    if (shownFirst < shownEnd) {
        if (first >= end || shownEnd < first || shownFirst > end) {
            // A jump: the blocks in sight replace those built.
            first = shownFirst;
            end = shownEnd;
        } else {
            first = qMin(first, shownFirst);
            end = qMax(end, shownEnd);
        }
    } else if (first >= end) {
        first = end = wantedFirst;
    }
    m_shown.show(first, end);
    // Then the blocks around, one at a time, below first (where a following list goes).
    while (spent.nsecsElapsed() < marginBudgetNanoseconds && (end < wantedEnd || first > wantedFirst)) {
        if (end < wantedEnd)
            ++end;
        else
            --first;
        m_shown.show(first, end);
    }
    m_moreToBuild = end < wantedEnd || first > wantedFirst;
    return first != oldFirst || end != oldEnd;
}

void MarkdownBlockColumn::placeBuilt()
{
    for (QQuickItem *child : childItems()) {
        const QVariant row = child->property("blockRow");
        if (row.isValid() && row.toInt() >= 0 && row.toInt() < m_heights.size())
            child->setY(m_tops.at(row.toInt()));
    }
}

void MarkdownBlockColumn::updatePolish()
{
    if (!m_blocks)
        return;
    QElapsedTimer spent;
    spent.start();
    // Blocks built now take their heights, which moves what is in sight: a few rounds settle it.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        measureBuilt();
        updateTops();
        setImplicitHeight(m_tops.last());
        m_builtFor = shownSpan();
        if (!moveBuiltRows(m_builtFor.first, m_builtFor.second, spent))
            break;
        if (round + 1 == rounds) {
            measureBuilt();
            updateTops();
            setImplicitHeight(m_tops.last());
        }
    }
    placeBuilt();
}
