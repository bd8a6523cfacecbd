/*
 * Runs each delayed action from its own single-shot timer, kept in a table by ticket so that it
 * can be cancelled. An entry leaves the table when its timer fires, is cancelled or is destroyed,
 * whichever comes first.
 */
#include "DelayScheduler.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace {

class TimerScheduler final : public DelayScheduler {
public:
    Ticket schedule(std::chrono::milliseconds delay, QObject *context,
                    std::function<void()> action) override
    {
        // Counts up from 1 without reuse, so an old ticket cannot cancel a newer action.
        const Ticket ticket = ++m_lastTicket;
        // Owned by the application, so a timer still pending when it ends is freed with it
        // (and the action it holds, with whatever that captured).
        auto *timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QObject::destroyed, [this, ticket] { m_timers.remove(ticket); });
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // Turns null when the context is destroyed; an action scheduled with a null context does
        // not run either.
        QPointer<QObject> guard(context);
        QObject::connect(timer, &QTimer::timeout, timer, [this, ticket, timer, guard, action = std::move(action)] {
            // Removed before the action runs, so an action that cancels its own ticket finds
            // nothing. The timer is freed later because its own signal is still being delivered.
            m_timers.remove(ticket);
            timer->deleteLater();
            if (guard)
                action();
        });
        m_timers.insert(ticket, timer);
        timer->start(delay);
        return ticket;
    }

    void cancel(Ticket ticket) override
    {
        if (QTimer *timer = m_timers.take(ticket)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    Ticket m_lastTicket = 0;
    QHash<Ticket, QTimer *> m_timers;
};

} // namespace

DelayScheduler &DelayScheduler::mainThread()
{
    static TimerScheduler scheduler;
    return scheduler;
}
