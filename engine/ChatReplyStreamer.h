#pragma once

#include "ChatCompletionsStream.h"
#include "ChatMessage.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class ChatCompletionsClient;
class ConversationViewModel;

// Streams a chat-completions reply into an open-conversation store: a placeholder assistant
// message goes in at once and grows with every chunk; a normal end keeps it, clears the sending
// flag and recounts the context; a failure (including a reply without a single chunk) drops it
// and sets the store's error through `setError`. Only the latest reply is held: starting
// another one cancels the earlier stream. It lives as a child of its store, so dropping the
// store cancels the stream.
class ChatReplyStreamer : public QObject {
    Q_OBJECT

public:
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

    QPointer<ConversationViewModel> m_store;
    std::unique_ptr<ChatCompletionsStream, StreamDeleter> m_streamChatCancelable;
};
