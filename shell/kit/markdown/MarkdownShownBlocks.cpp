/*
 * Maps a window of a source model's top-level rows onto a flat list model, holding only two source
 * row numbers and no data of its own. A view calls setSource() and then show(); until show() the
 * window is empty. Reads go through to the source with the window's start added, and the source's
 * signals come back with it subtracted. Changes in the source that would shift the window's rows
 * shrink or empty it, and it stays so until the next show().
 */
#include "MarkdownShownBlocks.h"

MarkdownShownBlocks::MarkdownShownBlocks(QObject *parent) : QAbstractListModel(parent) {}

void MarkdownShownBlocks::setSource(QAbstractItemModel *source)
{
    if (source == m_source)
        return;
    // The reset covers the switch of source, the emptied run and the role names, which come from
    // the source too.
    beginResetModel();
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_first = m_end = 0;
    if (source) {
        connect(source, &QAbstractItemModel::dataChanged, this, &MarkdownShownBlocks::forwardDataChanged);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) { sourceRowsAboutToBeRemoved(first, last); });
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int) { sourceRowsInserted(first); });
        // These come before the source changes, so the run is emptied while its row numbers still
        // hold.
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &MarkdownShownBlocks::clear);
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, &MarkdownShownBlocks::clear);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &MarkdownShownBlocks::clear);
    }
    endResetModel();
}

void MarkdownShownBlocks::show(int first, int end)
{
    const int rows = m_source ? m_source->rowCount() : 0;
    first = qBound(0, first, rows);
    end = qBound(first, end, rows);
    if (first == m_first && end == m_end)
        return;
    if (first >= m_end || end <= m_first || m_first == m_end) {
        // Nothing in common: the old run goes, the new one comes.
        if (m_end > m_first) {
            beginRemoveRows({}, 0, m_end - m_first - 1);
            m_first = m_end = first;
            endRemoveRows();
        }
        m_first = m_end = first;
        if (end > first) {
            beginInsertRows({}, 0, end - first - 1);
            m_end = end;
            endInsertRows();
        }
        return;
    }
    // Row numbers given to the view count from m_first as it is at that step, so each step updates
    // its bound before the next one uses it. From [10, 20) to [15, 25): rows 0 to 4 go, m_first
    // becomes 15, then rows 5 to 9 are added.
    if (end < m_end) {
        beginRemoveRows({}, end - m_first, m_end - m_first - 1);
        m_end = end;
        endRemoveRows();
    }
    if (first > m_first) {
        beginRemoveRows({}, 0, first - m_first - 1);
        m_first = first;
        endRemoveRows();
    }
    if (first < m_first) {
        beginInsertRows({}, 0, m_first - first - 1);
        m_first = first;
        endInsertRows();
    }
    if (end > m_end) {
        beginInsertRows({}, m_end - m_first, end - m_first - 1);
        m_end = end;
        endInsertRows();
    }
}

int MarkdownShownBlocks::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_end - m_first;
}

QVariant MarkdownShownBlocks::data(const QModelIndex &index, int role) const
{
    if (!m_source || !index.isValid() || index.row() >= m_end - m_first)
        return {};
    return m_source->data(m_source->index(m_first + index.row(), 0), role);
}

QHash<int, QByteArray> MarkdownShownBlocks::roleNames() const
{
    return m_source ? m_source->roleNames() : QHash<int, QByteArray>{};
}

void MarkdownShownBlocks::forwardDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    const int first = qMax(topLeft.row(), m_first);
    // An empty run makes last smaller than first, so nothing is emitted.
    const int last = qMin(bottomRight.row(), m_end - 1);
    if (first <= last)
        emit dataChanged(index(first - m_first), index(last - m_first), roles);
}

// The source's rows after a removed one move up: the shown rows from the first removed one on
// go (the view asks for what it needs again).
void MarkdownShownBlocks::sourceRowsAboutToBeRemoved(int first, int last)
{
    if (first >= m_end)
        return;
    if (last < m_first) {
        clear();
        return;
    }
    // With [10, 20) shown and source rows 14 to 16 going, rows 4 to 9 leave and [10, 14) stays.
    const int from = qMax(first, m_first);
    beginRemoveRows({}, from - m_first, m_end - m_first - 1);
    m_end = from;
    endRemoveRows();
}

// Rows added before the end of the run would shift it: the run is let go.
void MarkdownShownBlocks::sourceRowsInserted(int first)
{
    if (first < m_end)
        clear();
}

void MarkdownShownBlocks::clear()
{
    // An empty run must not announce a removal, whose last row would be -1.
    if (m_end == m_first)
        return;
    beginRemoveRows({}, 0, m_end - m_first - 1);
    m_first = m_end = 0;
    endRemoveRows();
}
