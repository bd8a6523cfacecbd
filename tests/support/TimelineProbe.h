#pragma once

// Where the chat timeline (the list named "timeline") is scrolled, and whether its rows have
// settled, for tests that check that the end of the chat is in sight once they have.

#include "MarkdownBlockModel.h"
#include "QuickTree.h"

#include <QInputEvent>
#include <QQuickItem>
#include <QString>
#include <QtMath>

#include <algorithm>

namespace TimelineProbe {

// Where the list's bottom anchor ends, in the viewport's coordinates.
inline double anchorBottom(QQuickItem *timeline)
{
    const QList<QQuickItem *> anchors = QuickTree::itemsNamed(timeline, QStringLiteral("Bottom"));
    if (anchors.isEmpty())
        return qInf();
    QQuickItem *anchor = anchors.first();
    return anchor->mapToItem(timeline, QPointF(0, anchor->height())).y();
}

inline double contentY(QQuickItem *timeline)
{
    return timeline->property("contentY").toDouble();
}

// The list lies still (no drag, flick, wheel or scroll animation), scrolled to its bottom
// anchor, or at its top while all of it fits.
inline bool restsAtEnd(QQuickItem *timeline)
{
    if (timeline->property("moving").toBool() || timeline->property("isAnimatingScroll").toBool())
        return false;
    if (timeline->property("contentHeight").toDouble() <= timeline->height())
        return qAbs(contentY(timeline) - timeline->property("originY").toDouble()) < 0.5;
    return qAbs(anchorBottom(timeline) - timeline->height()) < 0.5;
}

inline QString describe(QQuickItem *timeline)
{
    return QStringLiteral("contentY %1, originY %2, content height %3, viewport height %4, anchor ends at %5")
        .arg(contentY(timeline))
        .arg(timeline->property("originY").toDouble())
        .arg(timeline->property("contentHeight").toDouble())
        .arg(timeline->height())
        .arg(anchorBottom(timeline));
}

// The Markdown answers inside the item (each MarkdownView hands its model out as blockModel).
inline QList<MarkdownBlockModel *> markdownModels(QQuickItem *item)
{
    QList<MarkdownBlockModel *> models;
    for (QQuickItem *part : QuickTree::allItems(item)) {
        if (auto *model = qobject_cast<MarkdownBlockModel *>(part->property("blockModel").value<QObject *>()))
            models << model;
    }
    return models;
}

// Every part of the item is made: no Loader still loading (table cells make their text between
// frames), and every Markdown answer in it parsed and wholly handed to its view (a long answer
// is parsed in the background and shown a batch a frame).
inline bool hasSettled(QQuickItem *item)
{
    const QList<QQuickItem *> items = QuickTree::allItems(item);
    const bool loading = std::any_of(items.begin(), items.end(), [](QQuickItem *part) {
        constexpr int loading = 2;  // Loader.Loading
        return part->inherits("QQuickLoader") && part->property("status").toInt() == loading;
    });
    const QList<MarkdownBlockModel *> models = markdownModels(item);
    return !loading && std::all_of(models.begin(), models.end(), [](MarkdownBlockModel *model) { return model->isSettled(); });
}

// What the item's Markdown answers still wait for, for a failure message.
inline QString describeSettling(QQuickItem *item)
{
    QStringList parts;
    for (MarkdownBlockModel *model : markdownModels(item)) {
        parts << QStringLiteral("%1 blocks parsed, %2 shown, %3 pending%4")
                     .arg(model->blocks().size())
                     .arg(model->rowCount())
                     .arg(model->pendingRows())
                     .arg(model->isParsing() ? QStringLiteral(", parsing") : QString());
    }
    return parts.join(QStringLiteral("; "));
}

// A Flickable takes a wheel turn only when it comes later than the one before: each turn a
// test sends gets a time stamp past the last.
inline void stampWheel(QInputEvent &event)
{
    static ulong last = 1'000'000;
    last += 1000;
    event.setTimestamp(last);
}

} // namespace TimelineProbe
