/*
 * Holds the sidebar's selection, rows and view flags and announces their changes. The selection
 * and the rows are signalled each time they are set, the flags only when their value differs. The
 * rows live in the list model, which works out its own row-level changes.
 */
#include "ChatListViewModel.h"

ChatListViewModel::ChatListViewModel(QObject *parent)
    : QObject(parent), m_selectedChat(defaultMainConversation())
{
}

void ChatListViewModel::setSelectedChat(const Conversation &conversation)
{
    m_selectedChat = conversation;
    emit selectedChatChanged();
}

void ChatListViewModel::setChats(const QList<Conversation> &chats)
{
    m_chatModel.setConversations(chats);
    emit chatsChanged();
}

bool ChatListViewModel::isSelected(int row) const
{
    // The range test runs first, so -1 or a row past the end gives false and is never read.
    return row >= 0 && row < chats().size() && chats()[row] == m_selectedChat;
}

void ChatListViewModel::setShowClearAllChatsAlert(bool show)
{
    if (m_showClearAllChatsAlert == show)
        return;
    m_showClearAllChatsAlert = show;
    emit showClearAllChatsAlertChanged();
}

void ChatListViewModel::setShowSettingsView(bool show)
{
    if (m_showSettingsView == show)
        return;
    m_showSettingsView = show;
    emit showSettingsViewChanged();
}

void ChatListViewModel::setShowAddConversation(bool show)
{
    if (m_showAddConversation == show)
        return;
    m_showAddConversation = show;
    emit showAddConversationChanged();
}
