#pragma once

#include <QtGlobal>

// The state of the orchestrator's run: its phase, and two facts about the run that outlive its
// end. Every change goes through the transitions below.
//
//   idle ──open──▶ running ◀──keyAnswered(with key)── waitingForKey
//                  │  ▲ │                               ▲
//                  │  │ └──────────waitForKey───────────┘
//                  │  └─open (a new request while one is open)
//                  ├──agentNotStarted──▶ withoutAgent
//   any ──complete / end──▶ idle
class RunState {
public:
    enum class Phase {
        idle,           // no run is open
        running,        // open; its agent was started (or ran already) and got the request
        waitingForKey,  // open; its agent starts once the key store has answered
        withoutAgent,   // open; no agent was started for want of an API key
    };
    // The limited-mode request opens a run too, but leaves whether the last run completed.
    enum class Opening { ordinary, limited };

    Phase phase() const { return m_phase; }
    bool isOpen() const { return m_phase != Phase::idle; }
    // Whether the agent's exit ends the run: not while no agent was meant to start yet.
    bool endsWithAgent() const { return m_phase == Phase::running || m_phase == Phase::withoutAgent; }
    // The run's answer has begun (first answer text or an agent message). It outlives the run's
    // end, so the first text that comes after an auto-completion still counts as the answer.
    bool hasAnswerBegun() const { return m_hasAnswerBegun; }
    // The run was ended by the agent's task complete or the auto-completion. It outlives the
    // run's end and a limited-mode run, in which the pause button then stays hidden; the next
    // ordinary request clears it.
    bool isCompleted() const { return m_isCompleted; }
    // Counts opened (and superseded) runs, so a deferred step can tell whether its run is still
    // the current one.
    quint64 generation() const { return m_generation; }

    void open(Opening opening);
    void waitForKey();
    void keyAnswered();
    void agentNotStarted();
    // True when this is the run's first answer.
    bool beginAnswer();
    void complete();
    void end();
    // Deferred steps of the current run no longer apply; the run ends in a later step.
    void supersede() { ++m_generation; }

private:
    Phase m_phase = Phase::idle;
    bool m_hasAnswerBegun = false;
    bool m_isCompleted = false;
    quint64 m_generation = 0;
};
