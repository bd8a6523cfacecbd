#pragma once

#include <QAbstractTableModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One piece of a Markdown table as a table model, so that a table view builds only the cells in
// sight. The cells come as the answer's model gives them (row by row, each {text, rich, header,
// striped}); when they change while an answer streams, only the rows that differ change, and
// the cells already built stay.
class MarkdownTableModel : public QAbstractTableModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList cells READ cells WRITE setCells NOTIFY cellsChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(QVariantList columnWidths READ columnWidths WRITE setColumnWidths NOTIFY columnWidthsChanged)
    Q_PROPERTY(qreal totalWidth READ totalWidth NOTIFY columnWidthsChanged)
    // The height of one line of cell text; with it, the table's height before it is laid out.
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(qreal estimatedHeight READ estimatedHeight NOTIFY estimatedHeightChanged)

public:
    enum Role { TextRole = Qt::UserRole + 1, RichRole, HeaderRole, StripedRole, ColumnWidthRole };

    explicit MarkdownTableModel(QObject *parent = nullptr);

    QVariantList cells() const { return m_cellList; }
    void setCells(const QVariantList &cells);
    int columns() const { return m_columns; }
    void setColumns(int columns);
    QVariantList columnWidths() const { return m_columnWidths; }
    void setColumnWidths(const QVariantList &widths);

    // The view tells each cell's height as the cell is made or changes. A row is as tall as its
    // tallest cell seen so far, built or not, so that scrolling sideways past a tall cell does
    // not change the table's height. Returns whether the row's height changed.
    Q_INVOKABLE bool noteCellHeight(int row, int column, qreal height);
    // The row's height, or -1 while none of its cells has been seen (the view then measures).
    Q_INVOKABLE qreal rowHeight(int row) const;

    // A column's width; a column the widths do not name gets the last one named, or 0.
    Q_INVOKABLE qreal columnWidth(int column) const;
    // All columns side by side, neighbours sharing their border.
    qreal totalWidth() const;
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal height);
    // Every row one line high, with the cell padding, neighbours sharing their border. The view lays the cells out
    // only when it polishes; until then a list around it must not take it for empty, or the
    // list builds every block of the answer to fill the room.
    qreal estimatedHeight() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void cellsChanged();
    void columnsChanged();
    void columnWidthsChanged();
    void lineHeightChanged();
    void estimatedHeightChanged();
    // Cells took new text or width after the view had laid them out: their rows need new heights.
    void cellsReshaped();

private:
    struct Cell {
        QString text;
        bool rich = false;
        bool header = false;
        bool striped = false;
        bool operator==(const Cell &) const = default;
    };

    static Cell cellFrom(const QVariant &value);
    static int rowsOf(qsizetype cells, int columns);
    const Cell *cellAt(int row, int column) const;
    void update(QList<Cell> cells, int columns);

    QVariantList m_cellList;
    QList<Cell> m_cells;
    QList<qreal> m_cellHeights;  // row by row, as m_cells; -1 where not seen
    int m_columns = 0;
    QVariantList m_columnWidths;
    qreal m_lineHeight = 0;
};
