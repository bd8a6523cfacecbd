#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The one place where a spring given as (response, damping fraction) becomes something Qt Quick
// can animate. Response is the period in seconds of the undamped oscillation, the damping
// fraction is the ratio to critical damping (1 = no overshoot). Qt Quick's SpringAnimation
// integrates in fixed 16 ms steps with `spring` and `damping` per step, so the continuous
// stiffness and damping coefficients are scaled by that step.
class SpringCurve : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double stepSeconds = 0.016;

    using QObject::QObject;

    // Angular frequency of the undamped spring, 2π / response.
    static double angularFrequency(double response);
    // SpringAnimation.spring for this response.
    Q_INVOKABLE static double stiffness(double response);
    // SpringAnimation.damping for this response and damping fraction.
    Q_INVOKABLE static double damping(double response, double dampingFraction);
    // The spring's position at time t (seconds) when moving from 0 to 1 from rest; used by tests
    // and by code that needs the curve without an animation.
    static double position(double response, double dampingFraction, double t);
    // Time after which the spring stays within `tolerance` of its target.
    static double settleTime(double response, double dampingFraction, double tolerance = 0.001);
};
