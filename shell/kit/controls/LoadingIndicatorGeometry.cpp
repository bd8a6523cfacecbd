#include "LoadingIndicatorGeometry.h"

#include <algorithm>

double LoadingIndicatorGeometry::side(double width, double height)
{
    // A negative width or height counts as 0.
    return std::max(0.0, std::min(width, height));
}

double LoadingIndicatorGeometry::lineWidth(double width, double height)
{
    return 0.15 * side(width, height);
}

double LoadingIndicatorGeometry::diameter(double width, double height)
{
    return side(width, height) - lineWidth(width, height);
}
