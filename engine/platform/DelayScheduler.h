#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Runs an action on the main thread after a delay (toast dismissal, the duplicate-scan
// auto-completion, the follow-up alert). An action whose context object is gone never runs.
// Tests swap in a fake that advances time by hand.
class DelayScheduler {
public:
    using Ticket = quint64;

    virtual ~DelayScheduler() = default;

    // Schedules `action` to run once after `delay`; returns a ticket for cancel().
    virtual Ticket schedule(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> action) = 0;

    // Cancels a pending action; a ticket that already ran or was cancelled is ignored.
    virtual void cancel(Ticket ticket) = 0;

    // The real scheduler, backed by single-shot timers on the main thread. Actions still
    // pending when the application object is destroyed are dropped with it.
    static DelayScheduler &mainThread();
};
