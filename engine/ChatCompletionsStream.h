#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "SseParser.h"

class QNetworkReply;

// What the reply path reads of one chunk of a streamed chat-completions reply: the service's
// model name and, of the first choice's delta, its role and content piece.
struct ChatReplyChunk {
    QString model;
    bool hasChoice = false;
    std::optional<QString> role;
    std::optional<QString> content;
};

// One streamed chat-completions reply, read as Qt Network delivers it on the main loop. The
// bytes go through the agent SDK's incremental event-stream parser and chunk records; every
// chunk is handed to `onChunk` as it arrives. The stream then ends once, through `onEnd`:
// with no failure after at least one chunk, or with a failure text: a refused request (status
// other than 200, with the service's message), a time-out (no byte for the request time-out),
// a dropped connection, an error reported inside the stream, or a reply that carried no chunk
// at all (an empty stream, or plain JSON instead of a stream). Failure texts never contain the
// bearer key. Deleting the stream cancels it.
class ChatCompletionsStream : public QObject {
    Q_OBJECT

public:
    using ChunkHandler = std::function<void(const ChatReplyChunk &)>;
    using EndHandler = std::function<void(const std::optional<QString> &failure)>;

    // Reads `reply` (taken over). `token` is only used to keep it out of failure texts.
    ChatCompletionsStream(QNetworkReply *reply, std::chrono::milliseconds timeout, const QString &token,
                          QObject *parent = nullptr);
    // A stream that fails with `failure` one main-loop turn after the handlers are set.
    static ChatCompletionsStream *failed(const QString &failure, QObject *parent = nullptr);
    ~ChatCompletionsStream() override;

    void setHandlers(ChunkHandler onChunk, EndHandler onEnd);
    // Stops reading and calls neither handler again. Safe inside a handler (unlike deleting the
    // stream there): delete it later.
    void cancel();

private:
    explicit ChatCompletionsStream(QObject *parent);
    void readAvailable();
    void handleEvent(const agent_sdk::SseEvent &event);
    void finishReply();
    void end(const std::optional<QString> &failure);

    QNetworkReply *m_reply = nullptr;
    QTimer m_idleTimer;
    QString m_token;
    agent_sdk::SseParser m_parser;
    QByteArray m_unreadBody;        // the first bytes of a reply that is not a stream, for its error text
    bool m_timedOut = false;
    bool m_ended = false;
    int m_chunkCount = 0;
    std::optional<QString> m_streamFailure;
    std::optional<QString> m_pendingFailure; // the immediate failure of failed()
    ChunkHandler m_onChunk;
    EndHandler m_onEnd;
};
