/*
 * Implements the process-wide clock as a function-local static whose timer starts at the first
 * system() call, so readings count from there.
 */
#include "MonotonicClock.h"

#include <QElapsedTimer>

namespace {

class SteadyClock final : public MonotonicClock {
public:
    SteadyClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

} // namespace

MonotonicClock &MonotonicClock::system()
{
    static SteadyClock clock;
    return clock;
}
