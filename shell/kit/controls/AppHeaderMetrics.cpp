/*
 * Works the header's sizes out anew on each read from three stored inputs, so there is no cached
 * result to refresh. The setters signal only real changes.
 */
#include "AppHeaderMetrics.h"

#include <algorithm>

AppHeaderMetrics::Metrics AppHeaderMetrics::metrics(AppHeaderSize::Value size, std::optional<double> width)
{
    switch (size) {
    case AppHeaderSize::Launch:
        return {120, 16, 32, 64, 18, true};
    case AppHeaderSize::Welcome:
        if (!width)
            return {80, 16, 24, 48, 16, true};
        // A width of 200 gives logo 30, title 24 and tagline 8.
        return {std::min(*width * 0.15, 80.0), 16, 24, std::min(*width * 0.12, 48.0),
                std::min(*width * 0.04, 16.0), true};
    case AppHeaderSize::Compact:
        return {28, 6, 0, 0, 0, false};
    }
    // Reached when the plain int size matches no layout; it then gets the Launch sizes.
    return {120, 16, 32, 64, 18, true};
}

AppHeaderMetrics::Metrics AppHeaderMetrics::current() const
{
    // The flag decides, not the width: without geometry a width of 0 would shrink everything to
    // nothing.
    return metrics(static_cast<AppHeaderSize::Value>(m_size),
                   m_hasGeometry ? std::optional<double>(m_width) : std::nullopt);
}

void AppHeaderMetrics::setSize(int size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit changed();
}

void AppHeaderMetrics::setHasGeometry(bool has)
{
    if (m_hasGeometry == has)
        return;
    m_hasGeometry = has;
    emit changed();
}

void AppHeaderMetrics::setGeometryWidth(double width)
{
    if (m_width == width)
        return;
    m_width = width;
    emit changed();
}
