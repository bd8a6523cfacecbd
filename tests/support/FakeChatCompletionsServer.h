#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// A local stand-in for a chat-completions web API, for tests that run the real agent without
// the network. It listens on 127.0.0.1 (a free port) and answers each POST to
// /v1/chat/completions with the next scripted reply, streamed as server-sent events the way the
// API streams them; with no reply left it answers a final text "Done.".
class FakeChatCompletionsServer : public QObject {
    Q_OBJECT

public:
    explicit FakeChatCompletionsServer(QObject *parent = nullptr);

    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>/v1"
    QString baseUrl() const;

    // The model asks to run the `shell` tool with these command words.
    void enqueueToolCall(const QString &callId, const QStringList &command);
    // The model answers with this text and stops.
    void enqueueText(const QString &text);
    // The model begins to answer with this text and holds its answer open (as a model that
    // streams slowly) until releaseHeldReplies.
    void enqueueHeldText(const QString &text);
    void releaseHeldReplies();
    // The request fails with this HTTP status.
    void enqueueFailure(int httpStatus);
    // Forgets the replies not given yet (a test that failed half-way leaves some).
    void clearQueue() { m_replies.clear(); }

    // The JSON bodies of the requests received so far, in order.
    const QList<QJsonObject> &requests() const { return m_requests; }

    // Writes `codexHome`/config.toml that points the agent at this server (provider "fake",
    // chat wire, key from OPENAI_API_KEY) with no retries.
    bool writeAgentConfig(const QString &codexHome) const;

signals:
    void requestReceived();

private:
    struct Reply {
        enum Kind { ToolCall, Text, HeldText, Failure } kind = Text;
        QString callId;
        QStringList command;
        QString text;
        int httpStatus = 200;
    };

    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &path, const QByteArray &body);
    static QByteArray streamedReply(const Reply &reply);

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Reply> m_replies;
    QList<QJsonObject> m_requests;
    QList<QPointer<QTcpSocket>> m_heldSockets;
};
