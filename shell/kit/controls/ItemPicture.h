#pragma once

#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A picture of an item as its window shows it right now, drawn at once (not on the next frame):
// a view that is about to lose its content keeps this picture for its exit. It costs a render of
// the window, so it is for rare moments, never for every frame.
class ItemPicture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ItemPicture(QObject *parent = nullptr);

    // The item's part of its window, at the window's pixel density; a null picture for an item
    // that is not in a shown window or has no size.
    Q_INVOKABLE QImage grab(QQuickItem *item) const;
};
