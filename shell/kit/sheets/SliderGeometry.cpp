/*
 * Converts between slider values and knob offsets in both directions and limits offsets to the
 * track. Callers check isUsable first, since both conversions divide by the travel or the range.
 */
#include "SliderGeometry.h"

#include <algorithm>
#include <cmath>

bool SliderGeometry::isUsable(double width, double height, double lower, double upper)
{
    const double length = travel(width, height);
    return std::isfinite(length) && length > 0 && std::isfinite(lower) && std::isfinite(upper) && upper > lower;
}

double SliderGeometry::offsetForValue(double value, double travel, double lower, double upper)
{
    // With travel 200 and range 0 to 2, value 0.5 gives offset 50.
    const double offset = (value - lower) * travel / (upper - lower);
    if (!(offset >= 0)) // also NaN
        return 0;
    return std::min(offset, travel);
}

double SliderGeometry::dragOffset(double restingOffset, double translation, double travel)
{
    double offset = restingOffset + translation;
    // Written as a negation because comparisons with NaN are false, so NaN becomes 0 too.
    if (!(offset >= 0))
        offset = 0;
    return std::min(offset, travel);
}

double SliderGeometry::valueForOffset(double offset, double travel, double lower, double upper)
{
    return lower + (upper - lower) * (offset / travel);
}
