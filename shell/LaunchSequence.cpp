/*
 * Starts three independent timers in one go and lets each advance the launch state when it fires.
 * The phase property can also be set from outside, and a later timer overwrites it. Completion is
 * a separate flag: m_phase stays at 2, while phaseAt() reports 3.
 */
#include "LaunchSequence.h"

#include <algorithm>
#include <cmath>

LaunchSequence::LaunchSequence(QObject *parent) : QObject(parent) {}

int LaunchSequence::phaseAt(double seconds)
{
    if (seconds >= completeSeconds)
        return 3;
    if (seconds >= phaseTwoSeconds)
        return 2;
    if (seconds >= phaseOneSeconds)
        return 1;
    return 0;
}

QPair<double, double> LaunchSequence::spacerLengths(int phase, double available, double contentHeight)
{
    const double minimumAbove = phase < 2 ? 0 : 40;
    const double minimumBelow = phase < 2 ? 40 : 0;
    const double free = std::max(0.0, available - contentHeight);
    const double half = free / 2;
    // With 100 available and 50 of content the half is 25, below the minimum of 40, so phase 0
    // gives {10, 40} and phase 2 gives {40, 10}.
    if (half >= minimumAbove && half >= minimumBelow)
        return {half, half};
    // Too little room for an even share: the spacer with the larger minimum keeps it and the
    // other takes what is left (at least its own minimum; the stack overflows past that).
    if (minimumAbove > minimumBelow)
        return {minimumAbove, std::max(minimumBelow, free - minimumAbove)};
    return {std::max(minimumAbove, free - minimumBelow), minimumBelow};
}

void LaunchSequence::setAnimationPhase(int phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit animationPhaseChanged();
}

void LaunchSequence::setTimeScale(double scale)
{
    if (m_timeScale == scale || scale < 0)
        return;
    m_timeScale = scale;
    emit timeScaleChanged();
}

void LaunchSequence::startLaunchSequence()
{
    // The flag is not reset, so a second call adds no timers.
    if (m_started)
        return;
    m_started = true;
    schedule(phaseOneSeconds, &LaunchSequence::enterPhaseOne);
    schedule(phaseTwoSeconds, &LaunchSequence::enterPhaseTwo);
    schedule(completeSeconds, &LaunchSequence::complete);
}

void LaunchSequence::schedule(double seconds, void (LaunchSequence::*step)())
{
    // The scale is read here, so changing it after the start does not move running timers. At 0.1,
    // phase 2 comes after 180 ms.
    const int ms = int(std::lround(seconds * m_timeScale * 1000));
    QTimer::singleShot(ms, Qt::PreciseTimer, this, step);
}

void LaunchSequence::complete()
{
    if (m_complete)
        return;
    m_complete = true;
    emit launchCompleted();
}
