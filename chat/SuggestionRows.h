#pragma once

#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Lays its children (the welcome view's suggestion capsules) out in centred rows, in child order:
// as many per row as `maximumPerRow` allows while every row fits the width at the capsules' own
// widths, else fewer per row and so more rows, so that no label is cut. Only a capsule too wide
// for the width on its own is narrowed (and its label cut). Invisible children take no place.
class SuggestionRows : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY layoutChanged)
    Q_PROPERTY(double rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY layoutChanged)
    Q_PROPERTY(int maximumPerRow READ maximumPerRow WRITE setMaximumPerRow NOTIFY layoutChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)

public:
    explicit SuggestionRows(QQuickItem *parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    double rowSpacing() const { return m_rowSpacing; }
    void setRowSpacing(double spacing);
    int maximumPerRow() const { return m_maximumPerRow; }
    void setMaximumPerRow(int count);
    int rowCount() const { return m_rowCount; }

    // How many capsules of these widths go in a row of `available` width: the most, up to
    // `maximumPerRow`, for which every row of that many, taken in order, fits; at least one.
    static int perRow(const QList<double> &widths, double available, double spacing, int maximumPerRow);

signals:
    void layoutChanged();
    void rowCountChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem *> laidOutChildren() const;

    double m_spacing = 12;
    double m_rowSpacing = 16;
    int m_maximumPerRow = 3;
    int m_rowCount = 0;
};
