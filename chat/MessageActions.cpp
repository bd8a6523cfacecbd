/*
 * Passes the rows' requests on to the chat screen held by reference, which must outlive this
 * object: pictures go to its export actions, the rest to its store. The store is fetched anew on
 * each call, and when it is null that part of the request is skipped.
 */
#include "MessageActions.h"

#include "ChatScreen.h"
#include "ConversationViewModel.h"
#include "Pasteboard.h"

MessageActions::MessageActions(ChatScreen &screen) : m_screen(screen) {}

void MessageActions::copyMessage(const ChatMessage &message)
{
    Pasteboard::copyToPasteboard(message.content);
    if (ConversationViewModel *store = m_screen.viewStore())
        store->setToast(Toast{ToastStyle::Info, QStringLiteral("Message content copied"), 1.5});
}

void MessageActions::shareMessageImage(const ChatMessage &message)
{
    // Rendered on a later turn, as wide as the screen; the overlay shows the picture once the
    // store holds it.
    ChatExportActions *exportActions = m_screen.exportActions();
    const double width = m_screen.size().width();
    // The message and width are captured by value, since the caller's reference may be gone by
    // then. Qt drops the queued call if exportActions is destroyed first.
    QMetaObject::invokeMethod(
        exportActions, [exportActions, message, width] { exportActions->makeShareSnapshot(message, width); },
        Qt::QueuedConnection);
}

void MessageActions::deleteMessage(const ChatMessage &message)
{
    if (ConversationViewModel *store = m_screen.viewStore())
        store->deleteMessage(message);
}

void MessageActions::dismissError()
{
    if (ConversationViewModel *store = m_screen.viewStore())
        store->setErrorText(std::nullopt);
}

void MessageActions::retryLastMessage()
{
    if (ConversationViewModel *store = m_screen.viewStore())
        store->retryLastMessage();
}
