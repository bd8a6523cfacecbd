#pragma once

// Where the chat timeline (the list named "timeline") is scrolled, for tests that check that
// the end of the chat is in sight once its rows have settled.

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

// Every part of the item is made (table cells make their text between frames).
inline bool hasSettled(QQuickItem *item)
{
    const QList<QQuickItem *> items = QuickTree::allItems(item);
    return std::none_of(items.begin(), items.end(), [](QQuickItem *part) {
        constexpr int loading = 2;  // Loader.Loading
        return part->inherits("QQuickLoader") && part->property("status").toInt() == loading;
    });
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
