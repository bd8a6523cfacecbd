#pragma once

#include "ChatMessage.h"
#include "ConversationViewModel.h"
#include "DelayScheduler.h"
#include "TovikManager.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

// When the chat timeline scrolls to its bottom, and after which delay:
// - the newest message changed (appended, replaced by a longer copy, deleted): 0.1 s later;
//   a change of conversation (the first message belongs to another one, or exactly one of the
//   two lists is empty): 0.15 s later; a change that leaves the newest message as it was: never;
// - the agent stopped thinking: 0.2 s later;
// - the input field gained the focus: on the next turn of the main loop, animated.
// Nothing runs for the values found when a store or manager is attached. Scrolls already queued
// are not cancelled by later changes.
class TimelineScrollRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConversationViewModel *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(TovikManager *manager READ manager WRITE setManager NOTIFY managerChanged)

public:
    static constexpr int sameConversationDelayMs = 100;
    static constexpr int otherConversationDelayMs = 150;
    static constexpr int thinkingEndedDelayMs = 200;

    explicit TimelineScrollRules(QObject *parent = nullptr);
    explicit TimelineScrollRules(DelayScheduler &scheduler, QObject *parent = nullptr);

    ConversationViewModel *store() const { return m_store; }
    void setStore(ConversationViewModel *store);
    TovikManager *manager() const { return m_manager; }
    void setManager(TovikManager *manager);

    // The three change handlers.
    void handleMessagesChange();
    void handleThinkingChange(bool isThinking);
    Q_INVOKABLE void handleFocusChange(bool isFocused);

signals:
    void storeChanged();
    void managerChanged();
    // Scroll so that the bottom anchor is in sight; `animated` with the default animation.
    void scrollToBottomRequested(bool animated);

private:
    void rememberMessages();
    void scrollAfter(int delayMs, bool animated);

    DelayScheduler &m_scheduler;
    QPointer<ConversationViewModel> m_store;
    QPointer<TovikManager> m_manager;
    QMetaObject::Connection m_storeConnection;
    QMetaObject::Connection m_managerConnection;
    std::optional<ChatMessage> m_lastMessage;
    std::optional<QString> m_firstConversationId;
};
