#pragma once

#include "MarkdownBlockModel.h"
#include "MarkdownShownBlocks.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A long answer's blocks one under another, of which only those the window shows (and some room
// around them) are built: a Repeater inside it builds the delegates of `shownBlocks`, each giving
// its row as `blockRow`, and the column places them.
//
// Every block has a height: estimated from its text until its delegate is built, then the height
// the delegate takes, kept after the delegate goes (until the width changes). So the column's
// height only changes as blocks are first built, and settles: it never depends on which blocks
// happen to be built, as a list view's estimate does.
//
// It follows where the window shows it on every frame, before items are polished, and builds the
// blocks in sight in that same frame, so a scroll shows text at once. The blocks around them are
// built within a time budget per frame, the rest on the next frames.
class MarkdownBlockColumn : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(MarkdownBlockModel *blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
    Q_PROPERTY(QAbstractItemModel *shownBlocks READ shownBlocks CONSTANT)

public:
    // Blocks this far above and below the shown part are built too (before they scroll in).
    static constexpr qreal buildMargin = 500;
    // Built blocks farther than this from the shown part are let go.
    static constexpr qreal keepMargin = 1500;
    // How long one frame may spend building blocks that are not in sight.
    static constexpr qint64 marginBudgetNanoseconds = 6'000'000;

    explicit MarkdownBlockColumn(QQuickItem *parent = nullptr);

    MarkdownBlockModel *blocks() const { return m_blocks; }
    void setBlocks(MarkdownBlockModel *blocks);
    QAbstractItemModel *shownBlocks() { return &m_shown; }

signals:
    void blocksChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void followWindow(QQuickWindow *window);
    void onFrame();
    std::pair<qreal, qreal> shownSpan() const;
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void reset();
    void estimateAll();
    bool measureBuilt();
    void updateTops();
    // Where the row's block is placed (the row after the last: the column's height).
    qreal rowTop(int row);
    int rowAt(qreal y);
    bool moveBuiltRows(qreal top, qreal bottom, const QElapsedTimer &spent);
    void placeBuilt();

    QPointer<MarkdownBlockModel> m_blocks;
    MarkdownShownBlocks m_shown;
    QList<qreal> m_heights;
    QList<bool> m_measured;
    QList<qreal> m_tops;  // m_tops[row] is the row's top; one more entry: the total height
    bool m_topsStale = true;
    bool m_moreToBuild = false;
    std::pair<qreal, qreal> m_builtFor{-1, -1};
    QMetaObject::Connection m_frames;
};
