/*
 * Turns the pieces of a streamed answer into one message in the store. Each request makes one
 * shared message, which both stream handlers capture: chunks change it in place, and a single-shot
 * timer copies its current state to the store. Completion releases the stream, stops the timer and
 * lets go of the live message before it writes the outcome, so no late refresh can follow it.
 */
#include "ChatReplyStreamer.h"

#include "ChatCompletionsClient.h"
#include "ConversationViewModel.h"
#include "RecordClock.h"

void ChatReplyStreamer::StreamDeleter::operator()(ChatCompletionsStream *stream) const
{
    // Replacing a stream may happen inside one of its own handlers.
    stream->cancel();
    stream->deleteLater();
}

ChatReplyStreamer::ChatReplyStreamer(ConversationViewModel &store) : QObject(&store), m_store(&store)
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(refreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ChatReplyStreamer::refreshStore);
}

QString ChatReplyStreamer::unreadablePartMessage()
{
    return QStringLiteral("Part of the reply could not be read and is missing from the answer.");
}

ChatReplyStreamer::~ChatReplyStreamer() = default;

void ChatReplyStreamer::streamReply(const QString &replyToId, ChatCompletionsClient &client)
{
    ConversationViewModel &store = *m_store;
    const Conversation conversation = store.conversation();
    // Taken before the placeholder goes in, so the empty answer is not sent as part of its own
    // request.
    const QList<ChatMessage> context = store.messagesInContext();

    auto reply = std::make_shared<ChatMessage>();
    reply->id = RecordClock::newUuidString();
    reply->role = QStringLiteral("assistant");
    reply->conversationId = conversation.id;
    reply->replyToId = replyToId;
    reply->model = QStringLiteral("gpt-3.5-turbo");
    // One second ahead, so it sorts after the message it answers.
    reply->timeCreated = RecordClock::nowSeconds() + 1;
    store.upsertMessage(*reply);
    m_refreshTimer.stop();
    m_liveReply = reply;

    QList<ChatEntry> entries;
    Conversation asked = conversation;
    // With a selected prompt only the newest context message is sent: a context of five messages
    // gives one entry here, and five without a prompt.
    if (const std::optional<Conversation> selected = store.selectedPrompt()) {
        asked = *selected;
        if (!context.isEmpty())
            entries.append({ChatCompletionsClient::requestRole(context.last().role), context.last().content});
    } else {
        for (const ChatMessage &message : context)
            entries.append({ChatCompletionsClient::requestRole(message.role), message.content});
    }

    ChatCompletionsStream *stream = client.makeChatStream(entries, asked);
    connect(stream, &ChatCompletionsStream::partUnreadable, this, &ChatReplyStreamer::showUnreadablePart);
    stream->setHandlers([this, reply](const ChatReplyChunk &chunk) { handleStreamChunk(reply, chunk); },
                        [this, reply](const std::optional<QString> &failure) { handleStreamCompletion(reply, failure); });
    m_streamChatCancelable.reset(stream); // cancels the earlier reply's stream
}

void ChatReplyStreamer::handleStreamChunk(const std::shared_ptr<ChatMessage> &reply, const ChatReplyChunk &chunk)
{
    // The role a chunk names is not taken: a server must not make its answer the user's words.
    if (chunk.hasChoice && chunk.content)
        reply->content += *chunk.content;
    reply->model = chunk.model;
    reply->timeCreated = RecordClock::nowSeconds();
    // A running timer is not restarted, or chunks coming faster than the interval would keep
    // putting the refresh off. Chunks at 0, 5 and 10 ms share the refresh at about 16 ms.
    if (!m_refreshTimer.isActive())
        m_refreshTimer.start();
}

void ChatReplyStreamer::refreshStore()
{
    if (m_store && m_liveReply)
        m_store->upsertMessage(*m_liveReply);
}

void ChatReplyStreamer::showUnreadablePart()
{
    if (m_store)
        m_store->setToast(Toast{ToastStyle::Warning, unreadablePartMessage(), 4.0});
}

void ChatReplyStreamer::handleStreamCompletion(const std::shared_ptr<ChatMessage> &reply,
                                               const std::optional<QString> &failure)
{
    // An answer that time cut short is kept, with the reason beside it; other failures drop it.
    const bool keepsAnswer = !failure || (m_streamChatCancelable && m_streamChatCancelable->endedByTime()
                                          && !reply->content.isEmpty());
    // Clears the pointer, so endedByTime() has to be read before this. The stream's end() holds
    // the running handler in a local, so `reply` outlives the cancel made here.
    m_streamChatCancelable.reset();
    // A refresh still pending would put a dropped reply back into the store.
    m_refreshTimer.stop();
    m_liveReply.reset();
    if (!m_store)
        return;
    if (!keepsAnswer) {
        m_store->setError(*failure, *reply);
        return;
    }
    // Writes the chunks that came after the last refresh, before the context is counted.
    m_store->upsertMessage(*reply);
    m_store->setIsSending(false);
    m_store->setCurrentContextCount(m_store->messagesInContextCount());
    if (failure)
        m_store->setErrorText(*failure);
}
