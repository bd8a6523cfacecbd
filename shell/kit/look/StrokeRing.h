#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The outline of a rounded rectangle as a ring that a Shape fills (so the fill's gradient paints
// the stroke): an outer and an inner rounded rectangle as one SVG path for the odd-even fill rule.
// A radius of half the shorter side makes a capsule.
class StrokeRing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The ring of a line `lineWidth` wide centred on the edge of a rounded rectangle of corner
    // `radius`, within a box of `width` x `height` that is one line width larger than that
    // rectangle (half a line on every side); empty when the box has no size. A line width of 0
    // gives the whole rounded rectangle (the box) instead, to be filled.
    Q_INVOKABLE static QString path(double width, double height, double radius, double lineWidth);
    // One closed rounded rectangle at (x, y), w x h, its radius clamped to half the shorter side.
    static QString roundedRect(double x, double y, double width, double height, double radius);
};
