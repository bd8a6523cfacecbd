/*
 * Applies the run's transitions; waitForKey, keyAnswered and agentNotStarted change nothing in a
 * phase they do not fit.
 */
#include "RunState.h"

void RunState::open(Opening opening)
{
    m_phase = Phase::running;
    m_hasAnswerBegun = false;
    if (opening == Opening::ordinary)
        m_isCompleted = false;
    // Reopening an open run counts too, which outdates its deferred steps; complete and end leave
    // the number alone.
    ++m_generation;
}

void RunState::waitForKey()
{
    if (m_phase == Phase::running)
        m_phase = Phase::waitingForKey;
}

void RunState::keyAnswered()
{
    if (m_phase == Phase::waitingForKey)
        m_phase = Phase::running;
}

void RunState::agentNotStarted()
{
    if (isOpen())
        m_phase = Phase::withoutAgent;
}

bool RunState::beginAnswer()
{
    const bool first = !m_hasAnswerBegun;
    m_hasAnswerBegun = true;
    return first;
}

void RunState::complete()
{
    m_phase = Phase::idle;
    m_isCompleted = true;
}

void RunState::end()
{
    m_phase = Phase::idle;
}
