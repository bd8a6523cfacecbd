/*
 * Turns changes in the attached store and manager, and focus reported by the caller, into delayed
 * scroll requests. A message change is judged against a remembered copy of the newest message and
 * the first message's conversation id, which is renewed on each change. Every request ends in
 * scrollAfter, which emits the signal from the scheduler's callback.
 */
#include "TimelineScrollRules.h"

#include "ConversationViewModel.h"
#include "TovikManager.h"

TimelineScrollRules::TimelineScrollRules(QObject *parent)
    : TimelineScrollRules(DelayScheduler::mainThread(), parent)
{
}

TimelineScrollRules::TimelineScrollRules(DelayScheduler &scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

void TimelineScrollRules::setStore(ConversationViewModel *store)
{
    if (m_store == store)
        return;
    disconnect(m_storeConnection);
    m_store = store;
    if (m_store)
        m_storeConnection = connect(m_store, &ConversationViewModel::messagesChanged, this,
                                    &TimelineScrollRules::handleMessagesChange);
    // Taken at attachment, so the first change signal is compared with the messages already there.
    rememberMessages();
    emit storeChanged();
}

void TimelineScrollRules::setManager(TovikManager *manager)
{
    if (m_manager == manager)
        return;
    // The slot reads m_manager when the signal arrives, so the old connection must go before the
    // pointer changes.
    disconnect(m_managerConnection);
    m_manager = manager;
    if (m_manager)
        m_managerConnection = connect(m_manager, &TovikManager::isThinkingChanged, this,
                                      [this] { handleThinkingChange(m_manager->isThinking()); });
    emit managerChanged();
}

void TimelineScrollRules::rememberMessages()
{
    m_lastMessage.reset();
    m_firstConversationId.reset();
    if (!m_store || m_store->messages().isEmpty())
        return;
    m_lastMessage = m_store->messages().constLast();
    m_firstConversationId = m_store->messages().constFirst().conversationId;
}

void TimelineScrollRules::handleMessagesChange()
{
    // Copied first, because rememberMessages overwrites both members.
    const std::optional<ChatMessage> previousLast = m_lastMessage;
    const std::optional<QString> previousFirstConversation = m_firstConversationId;
    rememberMessages();
    if (previousLast == m_lastMessage)
        return;
    // An empty list has no id: going from no messages to a first one waits 150 ms, appending to
    // that chat 100 ms.
    if (previousFirstConversation != m_firstConversationId)
        scrollAfter(otherConversationDelayMs, false);
    else
        scrollAfter(sameConversationDelayMs, false);
}

void TimelineScrollRules::handleThinkingChange(bool isThinking)
{
    if (!isThinking)
        scrollAfter(thinkingEndedDelayMs, false);
}

void TimelineScrollRules::handleFocusChange(bool isFocused)
{
    if (isFocused)
        scrollAfter(0, true);
}

void TimelineScrollRules::scrollAfter(int delayMs, bool animated)
{
    m_scheduler.schedule(std::chrono::milliseconds(delayMs), this,
                         [this, animated] { emit scrollToBottomRequested(animated); });
}
