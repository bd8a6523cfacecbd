/*
 * Picks the sidebar's width in strict steps, so a window of exactly 700 gets 250, and limits what
 * is drawn to the allowed range.
 */
#include "LayoutRules.h"

#include <algorithm>

double LayoutRules::sidebarWidthFor(double windowWidth)
{
    if (windowWidth > 700)
        return 300;
    if (windowWidth > 600)
        return 250;
    return 200;
}

double LayoutRules::toggledSidebarWidth(double currentWidth, double windowWidth)
{
    return currentWidth > 0 ? 0 : sidebarWidthFor(windowWidth);
}

double LayoutRules::drawnSidebarWidth(double sidebarWidth)
{
    return std::clamp(sidebarWidth, 0.0, maximumSidebarWidth);
}
