/*
 * Coordinates the conversation list, the sidebar's store and the open chat's store: each change is
 * written to the list here first and then pushed to both stores. Reloads and deletions are queued
 * on the event loop, then apply a new list with the main conversation current, and queue the
 * clearing of the open chat for a further turn. A snapshot taken at the time of the request
 * travels through both turns, so the clear can tell old content from new.
 */
#include "ChatStateViewModel.h"

#include "Diagnostics.h"
#include "UserDefaults.h"

#include <QSet>

ChatStateViewModel::ChatStateViewModel(QObject *parent)
    : QObject(parent), m_mainChat(defaultMainConversation())
{
}

QVariantList ChatStateViewModel::conversationsVariant() const
{
    QVariantList list;
    for (const Conversation &conversation : m_conversations)
        list.append(QVariant::fromValue(conversation));
    return list;
}

QList<Conversation> ChatStateViewModel::allConversations() const
{
    QList<Conversation> all{m_mainChat};
    all.append(m_conversations);
    return all;
}

void ChatStateViewModel::reloadMainConversation()
{
    // The snapshot is taken in the capture, when the reload is asked for, not when the queued call
    // runs. Taken later, it would count text typed in between as old and the clear would drop it.
    QMetaObject::invokeMethod(this, [this, askedAt = snapshotOfOpenChat()] {
        applyConversations(defaultMainConversation(), {}, askedAt);
    }, Qt::QueuedConnection);
}

void ChatStateViewModel::applyConversations(const Conversation &main, const QList<Conversation> &conversations)
{
    applyConversations(main, conversations, snapshotOfOpenChat());
}

void ChatStateViewModel::applyConversations(const Conversation &main, const QList<Conversation> &conversations,
                                            const ChatSnapshot &askedAt)
{
    QList<Conversation> all{main};
    all.append(conversations);
    m_mainChat = main;
    emit mainChatChanged();
    setConversations(conversations);
    m_chatListStore.setChats(all);
    // The prompts come from the user's conversations alone, while the sidebar's rows also include
    // the main one.
    m_conversationStore.setPrompts(conversations);
    rememberCurrentChat(main.id);
    m_chatListStore.setSelectedChat(main);
    m_conversationStore.setConversation(main);
    // Queued once more, with the snapshot copied into the call, so the new selection is in place
    // before the chat is emptied.
    QMetaObject::invokeMethod(this, [this, askedAt] { clearConversationStore(askedAt); }, Qt::QueuedConnection);
}

ChatStateViewModel::ChatSnapshot ChatStateViewModel::snapshotOfOpenChat() const
{
    ChatSnapshot snapshot{m_conversationStore.inputText(), {}};
    for (const ChatMessage &message : m_conversationStore.messages())
        snapshot.messageIds.insert(message.id);
    return snapshot;
}

// The clear runs turns after it was asked for (a window's layout asks as it appears). Keys typed
// and messages sent in those turns are newer than the request: they stay, with the sending flag
// of a message that went out.
void ChatStateViewModel::clearConversationStore(const ChatSnapshot &askedAt)
{
    QList<ChatMessage> newer;
    for (const ChatMessage &message : m_conversationStore.messages()) {
        // With a and b in the snapshot and a, b, c in the chat now, only c is kept.
        if (!askedAt.messageIds.contains(message.id))
            newer.append(message);
    }
    m_conversationStore.setMessages(newer);
    // Any edit since the request keeps the whole text: "hel" in the snapshot and "hello" now
    // leaves "hello" in the field.
    if (m_conversationStore.inputText() == askedAt.inputText)
        m_conversationStore.setInputText(QString());
    if (newer.isEmpty())
        m_conversationStore.setIsSending(false);
    m_conversationStore.setErrorText(std::nullopt);
    // Counted last, because the count depends on both the remaining messages and the sending flag,
    // and setting the messages does not update it.
    m_conversationStore.setCurrentContextCount(m_conversationStore.messagesInContextCount());
    Diagnostics::print(QStringLiteral("🔍 DEBUG: Cleared chat history on fresh app launch"));
}

void ChatStateViewModel::addConversation(const Conversation &conversation)
{
    rememberCurrentChat(conversation.id);
    QList<Conversation> updated = m_conversations;
    // New conversations go to the front, which keeps the list newest first.
    updated.prepend(conversation);
    setConversations(updated);
    m_chatListStore.setChats(allConversations());
    m_conversationStore.setPrompts(m_conversations);
    m_chatListStore.setSelectedChat(conversation);
    m_conversationStore.setConversation(conversation);
}

void ChatStateViewModel::updateConversation(const Conversation &conversation)
{
    // The main conversation is held apart from the list, so it is matched first. An id found in
    // neither place changes no stored conversation, yet the given one still becomes the selection.
    if (conversation.id == m_mainChat.id) {
        m_mainChat = conversation;
        emit mainChatChanged();
    } else {
        QList<Conversation> updated = m_conversations;
        const auto found = std::find_if(updated.begin(), updated.end(),
                                        [&](const Conversation &c) { return c.id == conversation.id; });
        if (found != updated.end()) {
            *found = conversation;
            setConversations(updated);
        }
    }
    m_chatListStore.setSelectedChat(conversation);
    m_chatListStore.setChats(allConversations());
    m_conversationStore.setPrompts(m_conversations);
    m_conversationStore.setConversation(conversation);
}

void ChatStateViewModel::selectConversation(const Conversation &conversation)
{
    rememberCurrentChat(conversation.id);
    m_chatListStore.setSelectedChat(conversation);
    m_conversationStore.setConversation(conversation);
}

void ChatStateViewModel::addAndSelectConversation(const Conversation &conversation)
{
    // The addition runs in one turn and the selection in the next. Both calls hold their own copy
    // of the conversation, so the caller's may be gone by then.
    QMetaObject::invokeMethod(this, [this, conversation] {
        addConversation(conversation);
        QMetaObject::invokeMethod(this, [this, conversation] { selectConversation(conversation); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void ChatStateViewModel::deleteConversations(const QList<Conversation> &conversations)
{
    QSet<QString> ids;
    for (const Conversation &conversation : conversations)
        ids.insert(conversation.id);
    // The ids are fixed at the call, but the list is filtered when the queued call runs, so a
    // conversation added in between survives. The main conversation is not in the filtered list
    // and is passed on unchanged, even if its id was given.
    QMetaObject::invokeMethod(this, [this, ids, askedAt = snapshotOfOpenChat()] {
        QList<Conversation> kept;
        for (const Conversation &conversation : m_conversations) {
            if (!ids.contains(conversation.id))
                kept.append(conversation);
        }
        applyConversations(m_mainChat, kept, askedAt);
    }, Qt::QueuedConnection);
}

QList<Conversation> ChatStateViewModel::userConversations(const QList<Conversation> &listed)
{
    QList<Conversation> users;
    for (const Conversation &conversation : listed) {
        if (!conversation.isMain())
            users.append(conversation);
    }
    return users;
}

void ChatStateViewModel::clearConversations()
{
    // The sidebar's rows start with the main conversation, so it is filtered out before the
    // deletion.
    deleteConversations(userConversations(chatListStore()->chats()));
}

void ChatStateViewModel::deleteConversation(const Conversation &conversation)
{
    deleteConversations({conversation});
}

void ChatStateViewModel::setConversations(const QList<Conversation> &conversations)
{
    m_conversations = conversations;
    emit conversationsChanged();
}

void ChatStateViewModel::rememberCurrentChat(const QString &id)
{
    sharedUserDefaults().setValue(QStringLiteral("currentChat.id"), id);
}
