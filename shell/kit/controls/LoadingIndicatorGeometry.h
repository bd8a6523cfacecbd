#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The loading indicator's ring for the area it is given: the side of the largest square, a line
// 0.15 of that side wide and a diameter that keeps the stroke inside the square.
class LoadingIndicatorGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static double side(double width, double height);
    Q_INVOKABLE static double lineWidth(double width, double height);
    Q_INVOKABLE static double diameter(double width, double height);
    // One full turn of the arc, in milliseconds.
    static constexpr int turnMilliseconds = 600;
};
