#pragma once

#include <QAbstractListModel>
#include <QPointer>

// A run of consecutive rows of an answer's block model, [first, end): what a long answer's view
// builds. Moving the run takes rows away and adds rows at its edges only, so the blocks that stay
// keep their delegates; a run that does not meet the old one replaces it.
class MarkdownShownBlocks : public QAbstractListModel {
    Q_OBJECT

public:
    explicit MarkdownShownBlocks(QObject *parent = nullptr);

    void setSource(QAbstractItemModel *source);
    int first() const { return m_first; }
    int end() const { return m_end; }
    // Shows the source's rows [first, end), clamped to its rows.
    void show(int first, int end);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void forwardDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void sourceRowsAboutToBeRemoved(int first, int last);
    void sourceRowsInserted(int first);
    void clear();

    QPointer<QAbstractItemModel> m_source;
    int m_first = 0;
    int m_end = 0;
};
