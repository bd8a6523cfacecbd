#pragma once

#include "Conversation.h"
#include "ConversationListModel.h"

#include <QObject>

// The store behind the conversation list sidebar: its rows, the current conversation and the
// flags of its sheet and alert. The conversation state root is its only writer of the rows and
// the selection.
class ChatListViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Conversation selectedChat READ selectedChat WRITE setSelectedChat NOTIFY selectedChatChanged)
    Q_PROPERTY(QString selectedChatId READ selectedChatId NOTIFY selectedChatChanged)
    Q_PROPERTY(ConversationListModel *chatModel READ chatModel CONSTANT)
    Q_PROPERTY(bool showClearAllChatsAlert READ showClearAllChatsAlert WRITE setShowClearAllChatsAlert NOTIFY showClearAllChatsAlertChanged)
    Q_PROPERTY(bool showSettingsView READ showSettingsView WRITE setShowSettingsView NOTIFY showSettingsViewChanged)
    Q_PROPERTY(bool showAddConversation READ showAddConversation WRITE setShowAddConversation NOTIFY showAddConversationChanged)

public:
    explicit ChatListViewModel(QObject *parent = nullptr);

    const Conversation &selectedChat() const { return m_selectedChat; }
    void setSelectedChat(const Conversation &conversation);
    QString selectedChatId() const { return m_selectedChat.id; }

    const QList<Conversation> &chats() const { return m_chatModel.conversations(); }
    void setChats(const QList<Conversation> &chats);
    ConversationListModel *chatModel() { return &m_chatModel; }

    // True when the row equals the current conversation field by field.
    Q_INVOKABLE bool isSelected(int row) const;

    bool showClearAllChatsAlert() const { return m_showClearAllChatsAlert; }
    void setShowClearAllChatsAlert(bool show);
    bool showSettingsView() const { return m_showSettingsView; }
    void setShowSettingsView(bool show);
    bool showAddConversation() const { return m_showAddConversation; }
    void setShowAddConversation(bool show);

signals:
    void selectedChatChanged();
    void chatsChanged();
    void showClearAllChatsAlertChanged();
    void showSettingsViewChanged();
    void showAddConversationChanged();

private:
    Conversation m_selectedChat;
    ConversationListModel m_chatModel;
    bool m_showClearAllChatsAlert = false;
    bool m_showSettingsView = false;
    bool m_showAddConversation = false;
};
