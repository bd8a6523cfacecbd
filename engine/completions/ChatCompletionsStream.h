#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "ChatServiceLimits.h"
#include "SecretBlanker.h"

#include <agent_sdk/SseParser.h>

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
// chunk is handed to `onChunk` as it arrives. "[DONE]" ends the reply: the connection is closed
// and later bytes are ignored. The stream then ends once, through `onEnd`: with no failure after
// at least one chunk, or with a failure text: a refused request (status other than 200, with the
// service's message), a time-out (no byte for the request time-out), a reply that outlasts its
// deadline, a reply past one of the limits (ChatServiceLimits), a dropped connection, an error
// reported inside the stream, or a reply that carried no chunk at all (an empty stream, or plain
// JSON instead of a stream). Neither failure texts nor the answer show the bearer key
// (SecretBlanker); the answer's last few characters are handed on at its end. A chunk that cannot be
// read (invalid UTF-8, a lone surrogate, a number out of range) is skipped and reported once
// through `partUnreadable`. Deleting the stream cancels it.
class ChatCompletionsStream : public QObject {
    Q_OBJECT

public:
    using ChunkHandler = std::function<void(const ChatReplyChunk &)>;
    using EndHandler = std::function<void(const std::optional<QString> &failure)>;

    // Reads `reply` (taken over). `token` is only used to keep it out of failure texts.
    ChatCompletionsStream(QNetworkReply *reply, std::chrono::milliseconds timeout, const QString &token,
                          const ChatServiceLimits &limits = {}, QObject *parent = nullptr);
    // Bounds what Qt Network holds of `reply` before it is read.
    static void limitReadBuffer(QNetworkReply &reply, qint64 bytes);
    // A stream that fails with `failure` one main-loop turn after the handlers are set.
    static ChatCompletionsStream *failed(const QString &failure, QObject *parent = nullptr);
    ~ChatCompletionsStream() override;

    void setHandlers(ChunkHandler onChunk, EndHandler onEnd);
    // Whether the stream ended because time ran out (the idle time-out or the deadline): the
    // chunks handed on until then are whole, just not all of the answer.
    bool endedByTime() const { return m_endedByTime; }
    // Stops reading and calls neither handler again. Safe inside a handler (unlike deleting the
    // stream there): delete it later.
    void cancel();

signals:
    // Once per reply: a chunk of it could not be read and its text is missing from the answer.
    void partUnreadable();

private:
    explicit ChatCompletionsStream(QObject *parent);
    void readAvailable();
    void readSlice(int status, const QByteArray &bytes);
    void handleEvent(const agent_sdk::SseEvent &event);
    void handleChunkPayload(std::string_view data);
    void noteUnreadablePart();
    // Stops reading and aborts the reply, which then ends with `failure`.
    void stopWith(const QString &failure);
    // Closes the connection; neither the reply's bytes nor its end are read any more.
    void closeReply();
    void finishReply();
    void end(const std::optional<QString> &failure);

    QNetworkReply *m_reply = nullptr;
    QTimer m_idleTimer;
    QTimer m_deadlineTimer;
    QString m_token;
    SecretBlanker m_blanker;        // of the token, for the answer
    QString m_heldContent;          // the answer's last characters, held back by the blanker
    QString m_lastModel;
    ChatServiceLimits m_limits;
    agent_sdk::SseParser m_parser;
    QByteArray m_unreadBody;        // the first bytes of a reply that is not a stream, for its error text
    bool m_timedOut = false;
    bool m_headComplete = false;    // the status line and headers have arrived
    bool m_pastDeadline = false;
    bool m_endedByTime = false;
    bool m_ended = false;
    bool m_stoppedReading = false;
    bool m_readScheduled = false;
    bool m_reportedUnreadable = false;
    int m_chunkCount = 0;
    qint64 m_answerBytes = 0;
    std::optional<QString> m_streamFailure;
    std::optional<QString> m_pendingFailure; // the immediate failure of failed()
    ChunkHandler m_onChunk;
    EndHandler m_onEnd;
};
