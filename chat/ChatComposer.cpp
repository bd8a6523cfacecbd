/*
 * Turns what the user does around the input field into changes of the current store and calls to
 * the screen's manager. The store holds the input text, the messages and the flags, while the
 * composer keeps only the context count, the card height and the focus. Sending reads the text
 * back from the store, so a suggestion is first written there and then takes the same path as
 * typed text. Store signals connected in setStore() lead back to the counter and the command card.
 * The store may be null, and the methods that use it check for that first.
 */
#include "ChatComposer.h"

#include "ChatScreen.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "RecordClock.h"
#include "SoundManager.h"
#include "SuggestionItems.h"

#include <algorithm>

namespace {

// Compared with the manager's status as exact text in sendMessage().
const QString readyStatus = QStringLiteral("Ready");

} // namespace

ChatComposer::ChatComposer(ChatScreen &screen) : m_screen(screen) {}

// Accepts null, which leaves the composer without a store and brings the count to 0.
void ChatComposer::setStore(ConversationViewModel *store)
{
    // Without this the previous store would go on moving the counter and the card after a switch.
    for (const auto &connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    m_store = store;
    if (store) {
        // The sending state is an input of the context window, so its change needs a recount. The
        // other three only announce that derived values may differ.
        m_storeConnections = {
            connect(store, &ConversationViewModel::isSendingChanged, this, &ChatComposer::refreshContextCount),
            connect(store, &ConversationViewModel::selectedPromptChanged, this, &ChatComposer::contextCounterChanged),
            connect(store, &ConversationViewModel::showCommandsChanged, this, &ChatComposer::commandCardChanged),
            connect(store, &ConversationViewModel::matchingPromptsChanged, this, &ChatComposer::commandCardChanged),
        };
    }
    refreshContextCount();
}

// ---- derived values ----------------------------------------------------------------------

int ChatComposer::countMessagesInContext(const QList<ChatMessage> &messages, qint64 contextMessages, bool isSending)
{
    // contextWindowStart() gives the index of the first message inside the window, so with 10
    // messages and a start of 6 the result is 4.
    return int(messages.size() - ConversationViewModel::contextWindowStart(messages, contextMessages, isSending));
}

// The counter follows every change of the chat, not only markers and clears.
void ChatComposer::refreshContextCount()
{
    int count = 0;
    if (m_store) {
        count = m_store->messagesInContextCount();
        // Runs before the comparison below, so a newly set store receives its count even when the
        // number equals the previous store's.
        m_store->setCurrentContextCount(count);
    }
    if (count == m_contextCount)
        return;
    m_contextCount = count;
    emit contextCounterChanged();
}

// The context size may have changed with the conversation.
void ChatComposer::conversationChanged()
{
    emit contextCounterChanged();
}

QString ChatComposer::contextCounterText() const
{
    const qint64 size = m_store ? m_store->conversation().contextMessages : 0;
    // With 3 messages in context and a context size of 8 this reads "3/8".
    return QString::number(m_contextCount) + QLatin1Char('/') + QString::number(size);
}

bool ChatComposer::showContextCounter() const
{
    // Hidden while a prompt is selected, and also for a context size of 0.
    return m_store && !m_store->selectedPrompt() && m_store->conversation().contextMessages > 0;
}

bool ChatComposer::showCommandCard() const
{
    return m_store && m_store->showCommands() && !m_store->matchingPrompts().isEmpty();
}

void ChatComposer::setCommnadCardHeight(double height)
{
    if (m_commandCardHeight == height)
        return;
    m_commandCardHeight = height;
    emit commandCardChanged();
}

double ChatComposer::commandCardMaxHeight() const
{
    // The reported height, capped at 180: 90 stays 90, 240 becomes 180.
    return std::min(commandCardLimit, m_commandCardHeight);
}

void ChatComposer::setFocused(bool focused)
{
    if (m_isFocused == focused)
        return;
    m_isFocused = focused;
    // The scroll rules hear of the change before the listeners of isFocusedChanged do.
    m_screen.scrollRules()->handleFocusChange(focused);
    emit isFocusedChanged();
}

// ---- send flow ---------------------------------------------------------------------------

void ChatComposer::sendMessage()
{
    if (!m_store)
        return;
    const QString text = m_store->inputText().trimmed();
    m_screen.sounds().playSound(QStringLiteral("sent"));
    const Conversation conversation = m_store->conversation();
    // Read before the new message is stored, so it tells whether at least two messages were in
    // context beforehand.
    const bool hasContext = m_contextCount >= 2;
    m_screen.logEvent(QStringLiteral("message_sent"),
                      {{QStringLiteral("message_length"), qlonglong(Diagnostics::characterCount(text))},
                       {QStringLiteral("conversation_type"), m_screen.conversationType()},
                       {QStringLiteral("has_context"), hasContext}});
    TovikManager *manager = m_screen.tovikManager();
    // Must precede sendToAgent() below, so that a ready manager has been handed what it needs when
    // the text arrives.
    if (manager->status() == readyStatus)
        m_screen.handOverToManager();
    const ChatMessage message{RecordClock::newUuidString(), QStringLiteral("user"), text, conversation.id, QString(),
                              conversation.model, RecordClock::nowSeconds(), 0};
    // The user's message enters the chat before the agent is asked, so it stands ahead of the
    // answer. Clearing the input is harmless to the send because the text was copied above.
    m_store->upsertMessage(message);
    m_store->setInputText(QString());
    m_store->setIsSending(true);
    manager->sendToAgent(text);
    // Does nothing if the field still counts as focused after the 100 ms, since setFocused()
    // ignores an unchanged value.
    m_screen.scheduler().schedule(std::chrono::milliseconds(refocusDelayMs), this, [this] { setFocused(true); });
}

void ChatComposer::handleTextChange(const QString &text)
{
    if (!m_store || !m_screen.isMainConversation())
        return;
    // A leading space opens the command card: " sum" sets the flag, "sum" clears it. Outside the
    // main conversation the flag is left as it is.
    m_store->setShowCommands(text.startsWith(QLatin1Char(' ')));
}

// The stop button. The chat is emptied at once, before the deferred cancellation runs, so it
// stays empty whatever the live answer held and the welcome view returns.
void ChatComposer::restartAgent()
{
    m_screen.tovikManager()->stopAgentRun();
    m_screen.clearMessages();
}

void ChatComposer::toggleNewSessionMarker()
{
    if (!m_store || m_store->messages().isEmpty())
        return;
    // A copy, so it stays valid while deleteMessage() changes the list. Because a marker at the
    // end is removed instead of followed by another, this toggle never puts two in a row.
    const ChatMessage last = m_store->messages().constLast();
    if (last.isNewSessionMarker())
        m_store->deleteMessage(last);
    else
        m_store->upsertMessage(ChatMessage::newSessionMarker(m_store->conversation().id));
}

void ChatComposer::selectPrompt(const Conversation &conversation)
{
    if (!m_store)
        return;
    // The store's selectedPromptChanged then reaches contextCounterChanged, which lets the counter
    // hide.
    m_store->setSelectedPrompt(conversation);
    m_store->setInputText(QString());
}

void ChatComposer::clearSelectedPrompt()
{
    if (m_store)
        m_store->setSelectedPrompt(std::nullopt);
}

void ChatComposer::handleSuggestionTap(int index)
{
    const QList<SuggestionItem> &items = SuggestionItems::all();
    // The index comes from the caller and is checked before it is used on the list.
    if (index < 0 || index >= items.size() || !m_store)
        return;
    const SuggestionItem &item = items[index];
    Diagnostics::print(QStringLiteral("🔍 DEBUG: CapsuleSuggestionButton tapped: ") + item.title);
    Diagnostics::print(QStringLiteral("🔍 DEBUG: handleSuggestionTap called for: ") + item.title);
    m_screen.sounds().playSound(QStringLiteral("sent"));
    // sendMessage() takes its text from the store, so the prompt has to be put there first; it
    // replaces any draft in the field.
    m_store->setInputText(item.prompt);
    sendMessage();
}
