#include <QtTest>

#include "DelayScheduler.h"

#include <cstdio>
#include <memory>

class DelaySchedulerTest : public QObject {
    Q_OBJECT

public:
    // What the action left pending at the end holds; it must go with the application.
    static inline std::weak_ptr<int> pendingCapture;

private slots:
    void actionsRunOnceUnlessCancelledOrTheirContextIsGone()
    {
        DelayScheduler &scheduler = DelayScheduler::mainThread();
        QStringList ran;
        auto context = std::make_unique<QObject>();
        scheduler.schedule(std::chrono::milliseconds(1), this, [&] { ran.append("runs"); });
        const auto cancelled = scheduler.schedule(std::chrono::milliseconds(1), this, [&] { ran.append("cancelled"); });
        scheduler.schedule(std::chrono::milliseconds(1), context.get(), [&] { ran.append("context gone"); });
        scheduler.schedule(std::chrono::milliseconds(5), this, [&] { ran.append("last"); });
        scheduler.cancel(cancelled);
        scheduler.cancel(cancelled);
        context.reset();
        QTRY_COMPARE(ran, (QStringList{"runs", "last"}));
    }

    void anActionPendingAtTheEndIsLeftPending()
    {
        auto capture = std::make_shared<int>(1);
        pendingCapture = capture;
        DelayScheduler::mainThread().schedule(std::chrono::hours(1), this, [capture] {});
    }
};

int main(int argc, char *argv[])
{
    int status = 0;
    {
        QCoreApplication application(argc, argv);
        DelaySchedulerTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    // The application has ended: a timer still pending then was freed with it, and so was the
    // action it held.
    if (!DelaySchedulerTest::pendingCapture.expired()) {
        std::fprintf(stderr, "FAIL: an action pending at the end outlived the application\n");
        return 1;
    }
    return status;
}

#include "tst_delay_scheduler.moc"
