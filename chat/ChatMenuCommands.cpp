/*
 * Carries out the chat menu's commands, mostly by passing them on to the screen, its manager, the
 * chat state or the current store. The store is looked up anew for each command, and without one
 * the sheet and alert commands change no flag. Of its own it keeps only the hover flag and the
 * try-hard mode, which is read from the settings at construction and written back at each toggle.
 * Commands that leave a conversation combine emptying the messages, resetting the manager's
 * session and selecting the main chat, and the order of these steps differs between them.
 */
#include "ChatMenuCommands.h"

#include "ChatScreen.h"
#include "ConversationViewModel.h"

#include <QSettings>

#include <algorithm>

namespace {

// Shared by the read in the constructor and the write in toggleTryHardMode(); changing it would
// lose the stored choice.
const QString tryHardModeKey = QStringLiteral("tryHardMode");

} // namespace

// The settings are read here, so the screen must be able to provide them by the time it creates
// this object. A missing value means off.
ChatMenuCommands::ChatMenuCommands(ChatScreen &screen)
    : m_screen(screen), m_tryHardMode(screen.settings().value(tryHardModeKey, false).toBool())
{
}

// Names what a click will do, not the current state: while the mode is on, the title offers to
// disable it.
QString ChatMenuCommands::tryHardMenuTitle() const
{
    return m_tryHardMode ? QStringLiteral("Disable Try Hard Mode") : QStringLiteral("Enable Try Hard Mode");
}

QString ChatMenuCommands::tryHardMenuSymbol() const
{
    return m_tryHardMode ? QStringLiteral("bolt.slash.fill") : QStringLiteral("bolt.fill");
}

void ChatMenuCommands::setMenuHovered(bool hovered)
{
    if (m_isMenuHovered == hovered)
        return;
    m_isMenuHovered = hovered;
    emit isMenuHoveredChanged();
}

void ChatMenuCommands::handleLogoTap()
{
    ChatStateViewModel *chatState = m_screen.chatState();
    // The main chat is selected before the messages are cleared, the reverse of clearChat(), which
    // clears first and switches last.
    if (!m_screen.isMainConversation() && chatState)
        chatState->selectConversation(chatState->mainChat());
    m_screen.clearMessages();
    m_screen.tovikManager()->resetSession();
}

void ChatMenuCommands::toggleTryHardMode()
{
    m_tryHardMode = !m_tryHardMode;
    // Written after the flip, so the settings and the event below both carry the new value.
    m_screen.settings().setValue(tryHardModeKey, m_tryHardMode);
    m_screen.logEvent(QStringLiteral("try_hard_mode_toggled"), {{QStringLiteral("enabled"), m_tryHardMode}});
    emit tryHardModeChanged();
}

void ChatMenuCommands::clearChat()
{
    ConversationViewModel *store = m_screen.viewStore();
    // Counted before clearMessages(), otherwise the event would report the emptied chat. The
    // conversation type is likewise logged before the switch to the main chat.
    const qsizetype count = store ? store->messages().size() : 0;
    m_screen.logEvent(QStringLiteral("clear_chat_used"), {{QStringLiteral("message_count"), qlonglong(count)},
                                                          {QStringLiteral("conversation_type"), m_screen.conversationType()}});
    m_screen.clearMessages();
    m_screen.tovikManager()->resetSession();
    ChatStateViewModel *chatState = m_screen.chatState();
    if (!m_screen.isMainConversation() && chatState)
        chatState->selectConversation(chatState->mainChat());
}

// A plain substring search in lower-cased text, over the messages of either side: "Dangerous"
// matches through "danger", and "antivirus" through "virus". An empty list gives false.
bool ChatMenuCommands::chatMentionsThreats(const QList<ChatMessage> &messages)
{
    static const QStringList threatWords{QStringLiteral("threat"),     QStringLiteral("malware"),
                                         QStringLiteral("virus"),      QStringLiteral("suspicious"),
                                         QStringLiteral("danger"),     QStringLiteral("infected")};
    return std::any_of(messages.begin(), messages.end(), [](const ChatMessage &message) {
        const QString lowered = message.content.toLower();
        return std::any_of(threatWords.begin(), threatWords.end(),
                           [&](const QString &word) { return lowered.contains(word); });
    });
}

QString ChatMenuCommands::quarantineRequest(bool threatsFound)
{
    return threatsFound
               ? QStringLiteral("Please quarantine all threats and suspicious items that were found in our conversation.")
               : QStringLiteral("User requested quarantine but no threats were found in this conversation.");
}

// A request goes to the agent in both cases; the search only picks its wording. With no store the
// list is empty, so the wording for no threats is sent. Unlike ChatComposer::sendMessage(), this
// adds no user message to the store itself.
void ChatMenuCommands::requestQuarantine()
{
    ConversationViewModel *store = m_screen.viewStore();
    const QList<ChatMessage> messages = store ? store->messages() : QList<ChatMessage>();
    const bool threatsFound = chatMentionsThreats(messages);
    m_screen.logEvent(QStringLiteral("quarantine_requested"),
                      {{QStringLiteral("threats_found"), threatsFound},
                       {QStringLiteral("message_count"), qlonglong(messages.size())}});
    m_screen.tovikManager()->sendToAgent(quarantineRequest(threatsFound));
}

void ChatMenuCommands::editPrompt()
{
    // Only raises a flag on the store; nothing about the prompt is changed here.
    if (ConversationViewModel *store = m_screen.viewStore())
        store->setShowAddConversation(true);
}

void ChatMenuCommands::editModel()
{
    if (ConversationViewModel *store = m_screen.viewStore())
        store->setShowParamEditSheetView(true);
}

// Written atomically; a failed save shows an error toast.
void ChatMenuCommands::exportMarkdown()
{
    m_screen.exportActions()->exportMarkdown();
}

// The ordinary quit, so the agent and its commands end as they do at any quit.
void ChatMenuCommands::killSwitch()
{
    m_screen.services().quitApplication();
}

// Empties the messages and then lowers the alert's flag. Unlike clearChat(), it makes no
// resetSession() call of its own and stays in the current conversation.
void ChatMenuCommands::confirmClearMessages()
{
    m_screen.clearMessages();
    if (ConversationViewModel *store = m_screen.viewStore())
        store->setShowClearMessageAlert(false);
}

// Lowers the same flag and leaves the messages alone.
void ChatMenuCommands::cancelClearMessages()
{
    if (ConversationViewModel *store = m_screen.viewStore())
        store->setShowClearMessageAlert(false);
}
