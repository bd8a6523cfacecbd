#pragma once

#include <QtGlobal>

// A clock that only moves forward, for measuring intervals (sound throttle, silence watchdog).
// Setting the wall clock back never makes an interval negative. Tests swap in a fake.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;

    // Milliseconds since an arbitrary fixed start; never decreases.
    virtual qint64 nowMs() const = 0;

    // The process-wide steady clock.
    static MonotonicClock &system();
};
