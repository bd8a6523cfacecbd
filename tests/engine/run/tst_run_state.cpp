// The run's phase and the facts that outlive a run, through each way a run opens and ends.
#include <QtTest>

#include "RunState.h"

#include <functional>

namespace {

using Phase = RunState::Phase;
using Opening = RunState::Opening;
using Step = std::function<void(RunState &)>;

// Each step wraps one call on RunState, so a row can spell out a whole run as a list. The result
// of beginAnswer() is dropped here; onlyTheFirstAnswerBeginsIt() checks it.
const Step openOrdinary = [](RunState &s) { s.open(Opening::ordinary); };
const Step openLimited = [](RunState &s) { s.open(Opening::limited); };
const Step waitForKey = [](RunState &s) { s.waitForKey(); };
const Step keyAnswered = [](RunState &s) { s.keyAnswered(); };
const Step agentNotStarted = [](RunState &s) { s.agentNotStarted(); };
const Step beginAnswer = [](RunState &s) { s.beginAnswer(); };
const Step complete = [](RunState &s) { s.complete(); };
const Step end = [](RunState &s) { s.end(); };

} // namespace

// Registers the step list for the QVariant behind QFETCH. The macro must stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class RunStateTest : public QObject {
    Q_OBJECT

private slots:
    // The steps of a row are replayed on a fresh RunState, and the columns give the state after
    // the last one. Checks between the steps would need a row of their own.
    void transitions_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("endsWithAgent");
        QTest::addColumn<bool>("answerBegun");
        QTest::addColumn<bool>("completed");
        QTest::newRow("constructed") << QList<Step>{} << Phase::idle << false << false << false;
        QTest::newRow("request sent") << QList<Step>{openOrdinary} << Phase::running << true << false << false;
        // The run is open but endsWithAgent turns false, and it turns true again as soon as the
        // key is answered.
        QTest::newRow("waiting for the key") << QList<Step>{openOrdinary, waitForKey} << Phase::waitingForKey << false
                                             << false << false;
        QTest::newRow("key came") << QList<Step>{openOrdinary, waitForKey, keyAnswered} << Phase::running << true
                                  << false << false;
        // A run whose agent never started is still open: the phase is withoutAgent, not idle, and
        // endsWithAgent is true.
        QTest::newRow("no key") << QList<Step>{openOrdinary, waitForKey, agentNotStarted} << Phase::withoutAgent
                                << true << false << false;
        QTest::newRow("answering") << QList<Step>{openOrdinary, beginAnswer} << Phase::running << true << true << false;
        // Completing closes the run but keeps both facts: the answer has begun and the run is
        // completed.
        QTest::newRow("completed") << QList<Step>{openOrdinary, beginAnswer, complete} << Phase::idle << false << true
                                   << true;
        // end() also leads to idle but leaves completed false, which is how it differs from
        // complete().
        QTest::newRow("ended otherwise") << QList<Step>{openOrdinary, end} << Phase::idle << false << false << false;
        // An answer after the run's end still begins it once.
        QTest::newRow("answer after the end") << QList<Step>{openOrdinary, complete, beginAnswer} << Phase::idle
                                              << false << true << true;
        // An ordinary opening resets both facts left by the run before it.
        QTest::newRow("next request") << QList<Step>{openOrdinary, beginAnswer, complete, openOrdinary}
                                      << Phase::running << true << false << false;
        // The limited-mode request keeps the completion of the run before it.
        QTest::newRow("limited after a completed run") << QList<Step>{openOrdinary, complete, openLimited}
                                                       << Phase::running << true << false << true;
        // Nothing waits for a key, and no agent is missing, once the run has ended.
        QTest::newRow("key after the end") << QList<Step>{openOrdinary, waitForKey, end, keyAnswered} << Phase::idle
                                           << false << false << false;
        // agentNotStarted() must not move an ended run to withoutAgent, which would make it count
        // as open again.
        QTest::newRow("no key after the end") << QList<Step>{openOrdinary, end, agentNotStarted} << Phase::idle
                                              << false << false << false;
    }

    void transitions()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(Phase, phase);
        QFETCH(bool, endsWithAgent);
        QFETCH(bool, answerBegun);
        QFETCH(bool, completed);
        RunState state;
        for (const Step &step : steps)
            step(state);
        QCOMPARE(state.phase(), phase);
        // isOpen() has no column of its own because it follows from the phase: every phase but
        // idle counts as open, waitingForKey and withoutAgent included.
        QCOMPARE(state.isOpen(), phase != Phase::idle);
        QCOMPARE(state.endsWithAgent(), endsWithAgent);
        QCOMPARE(state.hasAnswerBegun(), answerBegun);
        QCOMPARE(state.isCompleted(), completed);
    }

    void onlyTheFirstAnswerBeginsIt()
    {
        RunState state;
        state.open(Opening::ordinary);
        // True tells the caller that this call began the answer. A repeat in the same run gives
        // false, and opening the next run makes it true once more.
        QVERIFY(state.beginAnswer());
        QVERIFY(!state.beginAnswer());
        state.open(Opening::ordinary);
        QVERIFY(state.beginAnswer());
    }

    // Each opened or superseded run is a new generation; ending one is not.
    void generations()
    {
        RunState state;
        // The number itself is not fixed; the test only asks whether it changed. Someone who keeps
        // it can tell later whether the same run is still the current one.
        const quint64 first = state.generation();
        state.open(Opening::ordinary);
        const quint64 opened = state.generation();
        QVERIFY(opened != first);
        state.end();
        // A number taken during the run still matches after its end, until another run is opened
        // or this one is superseded.
        QCOMPARE(state.generation(), opened);
        // Called while no run is open, so superseding changes the number without opening one.
        state.supersede();
        QVERIFY(state.generation() != opened);
        state.open(Opening::limited);
        QVERIFY(state.generation() != opened);
    }
};

QTEST_GUILESS_MAIN(RunStateTest)
#include "tst_run_state.moc"
