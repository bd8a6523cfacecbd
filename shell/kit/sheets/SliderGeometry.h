#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The slider's geometry: a knob of diameter h travels L = w - h along the track and its offset
// maps linearly onto the value range. A slider whose travel is 0 or less, or whose range is
// empty (upper not above lower, or not finite), is not usable: it keeps its knob where it is
// and writes no value, so no NaN or out-of-range value ever reaches its owner.
class SliderGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static double travel(double width, double height) { return width - height; }
    Q_INVOKABLE static bool isUsable(double width, double height, double lower, double upper);
    // The knob offset for `value`, within [0, L]. Only meaningful for a usable slider.
    Q_INVOKABLE static double offsetForValue(double value, double travel, double lower, double upper);
    // The knob offset during a drag: the resting offset plus the translation, pinned to [0, L].
    Q_INVOKABLE static double dragOffset(double restingOffset, double translation, double travel);
    // The value the knob at `offset` writes.
    Q_INVOKABLE static double valueForOffset(double offset, double travel, double lower, double upper);
};
