#include <QSignalSpy>
#include <QTest>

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
        QCOMPARE(sequence.animationPhase(), 0);
        QTRY_COMPARE(completed.count(), 1);
        QCOMPARE(seen, QList<int>({1, 2}));
        QVERIFY(sequence.isLaunchComplete());
        QTest::qWait(150);
        QCOMPARE(completed.count(), 1);
    }
};

QTEST_MAIN(TestLaunchSequence)
#include "tst_launch_sequence.moc"
