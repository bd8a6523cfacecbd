#pragma once

#include "ChatListViewModel.h"
#include "Conversation.h"
#include "ConversationViewModel.h"

#include <QList>
#include <QObject>
#include <QSet>

// The root of one window's conversation state: the main conversation and the user's other
// conversations (newest first). It owns the sidebar's store and the open conversation's store
// and keeps both in step when the list or the selection changes. Reloads and deletions make the
// main conversation current and clear the open chat one main-thread turn later; the clear drops
// what the chat held when the reload or deletion was asked for, never what the user typed or
// sent while it waited.
class ChatStateViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(ChatListViewModel *chatListStore READ chatListStore CONSTANT)
    Q_PROPERTY(ConversationViewModel *conversationStore READ conversationStore CONSTANT)
    Q_PROPERTY(Conversation mainChat READ mainChat NOTIFY mainChatChanged)
    Q_PROPERTY(QVariantList conversations READ conversationsVariant NOTIFY conversationsChanged)

public:
    explicit ChatStateViewModel(QObject *parent = nullptr);

    ChatListViewModel *chatListStore() { return &m_chatListStore; }
    ConversationViewModel *conversationStore() { return &m_conversationStore; }
    const Conversation &mainChat() const { return m_mainChat; }
    const QList<Conversation> &conversations() const { return m_conversations; }
    QVariantList conversationsVariant() const;

    // The main conversation followed by the user's conversations.
    QList<Conversation> allConversations() const;

    // Leaves only the main conversation, makes it current and then clears the open chat.
    Q_INVOKABLE void reloadMainConversation();
    void applyConversations(const Conversation &main, const QList<Conversation> &conversations);
    Q_INVOKABLE void addConversation(const Conversation &conversation);
    Q_INVOKABLE void updateConversation(const Conversation &conversation);
    Q_INVOKABLE void selectConversation(const Conversation &conversation);
    // The asynchronous operations run one main-thread turn after the call at the earliest.
    Q_INVOKABLE void addAndSelectConversation(const Conversation &conversation);
    void deleteConversations(const QList<Conversation> &conversations);
    // "Clear Conversations": deletes every listed conversation but the main one (which is never
    // deleted); the list is then applied again, as after any deletion.
    Q_INVOKABLE void clearConversations();
    // The listed conversations that a clear deletes: all but the main one, in list order.
    static QList<Conversation> userConversations(const QList<Conversation> &listed);
    Q_INVOKABLE void deleteConversation(const Conversation &conversation);

signals:
    void mainChatChanged();
    void conversationsChanged();

private:
    // What the open chat held when a reset was asked for: the clear drops exactly that.
    struct ChatSnapshot {
        QString inputText;
        QSet<QString> messageIds;
    };
    ChatSnapshot snapshotOfOpenChat() const;
    void applyConversations(const Conversation &main, const QList<Conversation> &conversations,
                            const ChatSnapshot &askedAt);
    void clearConversationStore(const ChatSnapshot &askedAt);
    void setConversations(const QList<Conversation> &conversations);
    static void rememberCurrentChat(const QString &id);

    ChatListViewModel m_chatListStore;
    ConversationViewModel m_conversationStore;
    Conversation m_mainChat;
    QList<Conversation> m_conversations;
};
