#pragma once

#include "ChatCompletionsStream.h"
#include "ChatMessage.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include <memory>
#include <optional>

class ChatCompletionsClient;
class ConversationViewModel;

// Streams a chat-completions reply into an open-conversation store: a placeholder assistant
// message goes in at once and grows with the chunks; a normal end keeps it, clears the sending
// flag and recounts the context; a failure (including a reply without a single chunk) drops it
// and sets the store's error through `setError`, except that an answer the idle time-out or the
// deadline cut short is kept as it arrived, with the failure as the store's error beside it. The reply is always the assistant's, whatever
// role a chunk names. Chunks are appended to the reply as they come, and the store is refreshed
// at most once a frame, so a long answer in small pieces costs the size of each piece, not of the
// answer so far. A chunk that could not be read shows a warning toast once per reply. Only the
// latest reply is held: starting another one cancels the earlier stream. It lives as a child of
// its store, so dropping the store cancels the stream.
class ChatReplyStreamer : public QObject {
    Q_OBJECT

public:
    // How often the store sees a growing reply: once a frame.
    static constexpr std::chrono::milliseconds refreshInterval{16};
    // The warning shown once when part of a reply could not be read.
    static QString unreadablePartMessage();

    explicit ChatReplyStreamer(ConversationViewModel &store);
    ~ChatReplyStreamer() override;

    // Answers the message `replyToId` with the store's context window (or the selected prompt).
    void streamReply(const QString &replyToId, ChatCompletionsClient &client);

private:
    struct StreamDeleter {
        void operator()(ChatCompletionsStream *stream) const;
    };

    void handleStreamChunk(const std::shared_ptr<ChatMessage> &reply, const ChatReplyChunk &chunk);
    void handleStreamCompletion(const std::shared_ptr<ChatMessage> &reply, const std::optional<QString> &failure);
    void refreshStore();
    void showUnreadablePart();

    QPointer<ConversationViewModel> m_store;
    std::shared_ptr<ChatMessage> m_liveReply; // the reply the next refresh writes into the store
    QTimer m_refreshTimer;
    std::unique_ptr<ChatCompletionsStream, StreamDeleter> m_streamChatCancelable;
};
