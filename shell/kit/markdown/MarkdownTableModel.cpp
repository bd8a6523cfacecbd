/*
 * Serves a flat, row-by-row list of cells to a Qt table view, with the number of rows worked out
 * from the cell count and the column count. New cells and new column counts both go through one
 * update step, which either resets the model or reports just the rows that were added, removed or
 * changed. Measured cell heights sit in a second flat list with the same indexing, where -1 means
 * not measured yet, so both lists must change together when rows go or the columns change. Until
 * heights are measured, a view can use the estimate made from the line height.
 */
#include "MarkdownTableModel.h"

namespace {
// Neighbouring cells overlap by their border, so every line is drawn once.
constexpr qreal sharedBorder = 1;
} // namespace

MarkdownTableModel::MarkdownTableModel(QObject *parent) : QAbstractTableModel(parent) {}

MarkdownTableModel::Cell MarkdownTableModel::cellFrom(const QVariant &value)
{
    // A missing key gives an empty text or false, so a partial map still makes a cell.
    const QVariantMap map = value.toMap();
    return {map.value(QStringLiteral("text")).toString(), map.value(QStringLiteral("rich")).toBool(),
            map.value(QStringLiteral("header")).toBool(), map.value(QStringLiteral("striped")).toBool()};
}

void MarkdownTableModel::setCells(const QVariantList &cells)
{
    QList<Cell> fresh;
    fresh.reserve(cells.size());
    for (const QVariant &cell : cells)
        fresh.append(cellFrom(cell));
    m_cellList = cells;
    update(std::move(fresh), m_columns);
    emit cellsChanged();
}

void MarkdownTableModel::setColumns(int columns)
{
    columns = qMax(0, columns);
    if (columns == m_columns)
        return;
    update(m_cells, columns);
    emit columnsChanged();
}

void MarkdownTableModel::setColumnWidths(const QVariantList &widths)
{
    if (widths == m_columnWidths)
        return;
    m_columnWidths = widths;
    // Without rows there is no valid index to report; with rows there is at least one column, so
    // the last index is valid too.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, m_columns - 1), {ColumnWidthRole});
    emit columnWidthsChanged();
    emit cellsReshaped();
}

bool MarkdownTableModel::noteCellHeight(int row, int column, qreal height)
{
    if (row < 0 || column < 0 || column >= m_columns || row >= rowCount())
        return false;
    const qsizetype at = qsizetype(row) * m_columns + column;
    // The list grows to the whole table on first need. With 3 columns, row 2, column 1 is entry 2
    // * 3 + 1 = 7.
    if (m_cellHeights.size() <= at)
        m_cellHeights.resize(qsizetype(rowCount()) * m_columns, -1);
    if (m_cellHeights.at(at) == height)
        return false;
    // True is returned only if the row's tallest cell changes: with heights 20 and 34, raising the
    // 20 to 30 gives false, to 40 gives true.
    const qreal before = rowHeight(row);
    m_cellHeights[at] = height;
    return rowHeight(row) != before;
}

qreal MarkdownTableModel::rowHeight(int row) const
{
    // Stays -1 when no cell of the row has been measured.
    qreal tallest = -1;
    const qsizetype first = qsizetype(row) * m_columns;
    for (qsizetype at = first; at >= 0 && at < first + m_columns && at < m_cellHeights.size(); ++at)
        tallest = qMax(tallest, m_cellHeights.at(at));
    return tallest;
}

qreal MarkdownTableModel::columnWidth(int column) const
{
    if (m_columnWidths.isEmpty() || column < 0)
        return 0;
    // Columns past the end of the list take its last width: with widths 80 and 120, column 5 is
    // 120 wide.
    return qMax(0.0, m_columnWidths.value(qMin(column, int(m_columnWidths.size()) - 1)).toDouble());
}

qreal MarkdownTableModel::totalWidth() const
{
    qreal total = 0;
    // Three columns of 100 give 100 + 99 + 99 = 298.
    for (int column = 0; column < m_columns; ++column)
        total += columnWidth(column) - (column > 0 ? sharedBorder : 0);
    return total;
}

void MarkdownTableModel::setLineHeight(qreal height)
{
    if (qFuzzyCompare(height, m_lineHeight))
        return;
    m_lineHeight = height;
    emit lineHeightChanged();
    emit estimatedHeightChanged();
}

qreal MarkdownTableModel::estimatedHeight() const
{
    constexpr qreal cellPadding = 12;  // the borders lie inside it
    const int rows = rowCount();
    // Three rows at a line height of 20 give 3 * 32 - 2 = 94.
    return rows > 0 ? rows * (m_lineHeight + cellPadding) - (rows - 1) * sharedBorder : 0;
}

// Rows that stay keep their cells (and the view its delegates); a different number of columns
// makes a new table, and so do the first rows of an empty one (a table view that has laid out
// an empty model does not take inserted rows).
void MarkdownTableModel::update(QList<Cell> cells, int columns)
{
    if (columns != m_columns || rowCount() == 0) {
        beginResetModel();
        m_cells = std::move(cells);
        m_columns = columns;
        m_cellHeights.clear();
        endResetModel();
        emit columnWidthsChanged();  // the total width counts the columns
        emit estimatedHeightChanged();
        return;
    }
    const int rowsBefore = rowCount();
    const int rowsAfter = rowsOf(cells.size(), m_columns);
    QList<int> changedRows;
    for (int row = 0; row < qMin(rowsBefore, rowsAfter); ++row) {
        const qsizetype first = qsizetype(row) * m_columns;
        for (qsizetype at = first; at < first + m_columns; ++at) {
            // Reading past the end gives a default cell, so a short last row that gets filled up
            // counts as changed. Going from 5 to 7 cells in 3 columns compares entry 5 this way,
            // and row 2 is inserted.
            if (m_cells.value(at) != cells.value(at)) {
                changedRows.append(row);
                break;
            }
        }
    }
    if (rowsAfter > rowsBefore) {
        beginInsertRows({}, rowsBefore, rowsAfter - 1);
        // The row count follows from this list, so it may change only between the begin and end
        // calls.
        m_cells = std::move(cells);
        endInsertRows();
    } else if (rowsAfter < rowsBefore) {
        beginRemoveRows({}, rowsAfter, rowsBefore - 1);
        m_cells = std::move(cells);
        // Drops the heights of removed rows, without growing a list that is still shorter.
        m_cellHeights.resize(qMin(m_cellHeights.size(), qsizetype(rowsAfter) * m_columns));
        endRemoveRows();
    } else {
        m_cells = std::move(cells);
    }
    if (rowsAfter != rowsBefore)
        emit estimatedHeightChanged();
    // Sent after the rows were inserted or removed, so the indexes fit the new table.
    for (int row : std::as_const(changedRows))
        emit dataChanged(index(row, 0), index(row, m_columns - 1));
    if (!changedRows.isEmpty())
        emit cellsReshaped();
}

int MarkdownTableModel::rowsOf(qsizetype cells, int columns)
{
    // Rounds up, so a short last row counts: 5 cells in 2 columns give (5 + 1) / 2 = 3 rows.
    return columns > 0 ? int((cells + columns - 1) / columns) : 0;
}

const MarkdownTableModel::Cell *MarkdownTableModel::cellAt(int row, int column) const
{
    if (row < 0 || column < 0 || column >= m_columns)
        return nullptr;
    const qsizetype at = qsizetype(row) * m_columns + column;
    return at < m_cells.size() ? &m_cells.at(at) : nullptr;
}

int MarkdownTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowsOf(m_cells.size(), m_columns);
}

int MarkdownTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant MarkdownTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Answered before the cell lookup, so missing cells of a short row have a width too.
    if (role == ColumnWidthRole)
        return columnWidth(index.column());
    const Cell *cell = cellAt(index.row(), index.column());
    if (!cell) {
        // A short last row: its missing cells are empty, and striped like the row.
        const Cell *first = cellAt(index.row(), 0);
        if (role == StripedRole)
            return first && first->striped;
        if (role == HeaderRole)
            return first && first->header;
        if (role == RichRole)
            return false;
        return role == TextRole ? QVariant(QString()) : QVariant();
    }
    switch (role) {
    case TextRole: return cell->text;
    case RichRole: return cell->rich;
    case HeaderRole: return cell->header;
    case StripedRole: return cell->striped;
    default: return {};
    }
}

QHash<int, QByteArray> MarkdownTableModel::roleNames() const
{
    return {{TextRole, "text"},         {RichRole, "rich"},           {HeaderRole, "header"},   {StripedRole, "striped"},
            {ColumnWidthRole, "columnWidth"}};
}
