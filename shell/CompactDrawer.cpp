/*
 * Keeps the drawer's offset and the timing the view should animate it with. Drag updates move only
 * the live offset; a release, a direct set or a close goes through moveTo, which also settles the
 * resting offset that the next drag starts from.
 */
#include "CompactDrawer.h"

#include <algorithm>

void CompactDrawer::onDrawerDragChanged(double dragWidth)
{
    // From rest at 300, a drag of -100 gives 200, and one of -400 is held at 0.
    const double followed = std::max(std::min(m_lastTranslationX + dragWidth, openOffset), 0.0);
    if (followed == m_translationX)
        return; // no move (e.g. the drag's return to 0 after its end): keep the running animation
    m_translationX = followed;
    m_animationSeconds = 0;
    m_easeInOut = false;
    emit translationChanged();
}

void CompactDrawer::onDrawerDragEnded(double fling)
{
    // Released at 225 the share is 0.75: opening takes 0.05 s, closing 0.15 s.
    const double share = m_translationX / openOffset;
    const double openSeconds = openDuration * (1 - share);
    const double closeSeconds = openDuration * share;
    bool open;
    if (fling > flingThreshold)
        open = true;
    else if (fling < -flingThreshold)
        open = false;
    else
        open = m_translationX >= openOffset / 2;
    moveTo(open ? openOffset : 0, open ? openSeconds : closeSeconds, false);
}

void CompactDrawer::setDrawerOffset(double offset)
{
    moveTo(offset, 0, false);
}

void CompactDrawer::closeAfterSelection()
{
    moveTo(0, openDuration, true);
}

void CompactDrawer::moveTo(double offset, double seconds, bool easeInOut)
{
    m_animationSeconds = seconds;
    m_easeInOut = easeInOut;
    m_translationX = offset;
    m_lastTranslationX = offset;
    emit translationChanged();
}

// For example, 1000 points per second gives 1 * 0.998 / 0.002, about 499 points.
double CompactDrawer::projectedFling(double velocityX)
{
    // The distance a motion decelerating by `decelerationRate` per millisecond still covers.
    return velocityX / 1000.0 * decelerationRate / (1 - decelerationRate);
}
