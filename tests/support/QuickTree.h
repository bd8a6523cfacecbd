#pragma once

// Items of a Qt Quick tree, for tests that find views by their object names (items made by
// loaders and views included).

#include <QList>
#include <QQuickItem>
#include <QString>

namespace QuickTree {

// `root` and every item below it, parents before their children.
inline QList<QQuickItem *> allItems(QQuickItem *root)
{
    QList<QQuickItem *> items;
    if (root)
        items << root;
    for (qsizetype at = 0; at < items.size(); ++at)
        items << items[at]->childItems();
    return items;
}

// The items called `name`; with `visibleOnly`, those that are visible.
inline QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name, bool visibleOnly = false)
{
    QList<QQuickItem *> found;
    for (QQuickItem *item : allItems(root)) {
        if (item->objectName() == name && (!visibleOnly || item->isVisible()))
            found << item;
    }
    return found;
}

} // namespace QuickTree
