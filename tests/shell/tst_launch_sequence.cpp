/*
 * Pins down the launch's timetable, how free height is split around the header, and one real run.
 * The first two are static functions checked against rows of numbers; the last drives an object on
 * timers at 4 % of full length and records its signals. The end of the launch is phase 3 for
 * phaseAt(), but the running object stays at phase 2 and reports the end through launchCompleted
 * and isLaunchComplete().
 */
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "LaunchSequence.h"

class TestLaunchSequence : public QObject
{
    Q_OBJECT

private slots:
    void phasesByTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("phase");
        QTest::newRow("start") << 0.0 << 0;
        // The pairs of rows around each limit show that the limit itself belongs to the later
        // phase: 0.99 s is still phase 0, 1.0 s is phase 1.
        QTest::newRow("0.99") << 0.99 << 0;
        QTest::newRow("1.0") << 1.0 << 1;
        QTest::newRow("1.79") << 1.79 << 1;
        QTest::newRow("1.8") << 1.8 << 2;
        QTest::newRow("2.49") << 2.49 << 2;
        QTest::newRow("2.5 complete") << 2.5 << 3;
    }
    void phasesByTime()
    {
        QFETCH(double, seconds);
        QFETCH(int, phase);
        QCOMPARE(LaunchSequence::phaseAt(seconds), phase);
    }

    void spacersShareTheFreeHeight_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("above");
        QTest::addColumn<double>("below");
        // Room enough: the header is centred in what the loading group leaves.
        QTest::newRow("phase 0, roomy") << 0 << 500.0 << 290.0 << 105.0 << 105.0;
        // 500 - 400 leaves 100, shared as 50 and 50; both halves are above the minimum of 40.
        QTest::newRow("phase 1, roomy") << 1 << 500.0 << 400.0 << 50.0 << 50.0;
        QTest::newRow("phase 2 keeps the header in place") << 2 << 500.0 << 400.0 << 50.0 << 50.0;
        // Tight: the minimums hold (40 below before phase 2, 40 above from phase 2).
        QTest::newRow("phase 1, tight") << 1 << 500.0 << 440.0 << 20.0 << 40.0;
        // 500 - 440 leaves 60, and half of it, 30, is under the minimum: the side above takes 40
        // and the other gets the remaining 20.
        QTest::newRow("phase 2, tight") << 2 << 500.0 << 440.0 << 40.0 << 20.0;
        // Only 20 is free, so the side below keeps its 40 and the other stops at 0 instead of
        // going negative; the total of 520 then exceeds the height.
        QTest::newRow("phase 1, overflowing") << 1 << 500.0 << 480.0 << 0.0 << 40.0;
        QTest::newRow("phase 2, overflowing") << 2 << 500.0 << 520.0 << 40.0 << 0.0;
    }
    void spacersShareTheFreeHeight()
    {
        QFETCH(int, phase);
        QFETCH(double, available);
        QFETCH(double, content);
        QFETCH(double, above);
        QFETCH(double, below);
        const auto lengths = LaunchSequence::spacerLengths(phase, available, content);
        QCOMPARE(lengths.first, above);
        QCOMPARE(lengths.second, below);
    }

    void runsItsStepsInOrderAndCompletesOnce()
    {
        LaunchSequence sequence;
        sequence.setTimeScale(0.04); // 40, 72 and 100 ms
        QList<int> seen;
        connect(&sequence, &LaunchSequence::animationPhaseChanged, this,
                [&] { seen.append(sequence.animationPhase()); });
        QSignalSpy completed(&sequence, &LaunchSequence::launchCompleted);
        sequence.startLaunchSequence();
        sequence.startLaunchSequence(); // a second start schedules nothing more
        // Timers of one interval fire in the order they were started: once this one has, every
        // step either start scheduled has run.
        bool allStepsDue = false;
        // The precise type matters: a coarse timer may be off by 5 % and could fire before the
        // steps it has to follow.
        QTimer::singleShot(int(std::lround(LaunchSequence::completeSeconds * 0.04 * 1000)), Qt::PreciseTimer, this,
                           [&] { allStepsDue = true; });
        // No event has been processed since the start, so no timer can have fired yet.
        QCOMPARE(sequence.animationPhase(), 0);
        QTRY_VERIFY(allStepsDue);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(seen, QList<int>({1, 2}));
        QVERIFY(sequence.isLaunchComplete());
    }
};

QTEST_MAIN(TestLaunchSequence)
#include "tst_launch_sequence.moc"
