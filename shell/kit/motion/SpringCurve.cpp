/*
 * Converts a spring's response and damping fraction into per-step coefficients for an animation,
 * and evaluates the same spring in closed form. The angular frequency feeds both the coefficients
 * and the curve, and settleTime samples the curve.
 */
#include "SpringCurve.h"

#include <cmath>
#include <numbers>

double SpringCurve::angularFrequency(double response)
{
    return response > 0 ? 2 * std::numbers::pi / response : 0;
}

double SpringCurve::stiffness(double response)
{
    const double omega = angularFrequency(response);
    return omega * omega * stepSeconds;
}

double SpringCurve::damping(double response, double dampingFraction)
{
    return 2 * dampingFraction * angularFrequency(response) * stepSeconds;
}

double SpringCurve::position(double response, double dampingFraction, double t)
{
    // A response of zero or less means no spring: the position is 0 up to t = 0 and 1 after it.
    if (response <= 0 || t <= 0)
        return t <= 0 ? 0 : 1;
    const double omega = angularFrequency(response);
    const double zeta = dampingFraction;
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        const double envelope = std::exp(-zeta * omega * t);
        return 1 - envelope * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
    }
    if (zeta == 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    // Chosen so that c1 + c2 = -1 and c1 * r1 + c2 * r2 = 0, which makes position and velocity
    // zero at t = 0.
    const double c2 = r1 / (r2 - r1);
    const double c1 = -1 - c2;
    return 1 + c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
}

double SpringCurve::settleTime(double response, double dampingFraction, double tolerance)
{
    // An underdamped spring crosses its target repeatedly, so the last sample outside the
    // tolerance counts, not the first one inside. The scan covers ten seconds in 1 ms steps.
    double lastOutside = 0;
    for (double t = 0; t < 10; t += 0.001) {
        if (std::abs(1 - position(response, dampingFraction, t)) > tolerance)
            lastOutside = t;
    }
    return lastOutside;
}
