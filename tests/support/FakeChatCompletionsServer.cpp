/*
 * Listens on the loopback interface and answers chat completion requests with replies scripted in
 * advance, streamed as server-sent events. The enqueue methods fill m_replies; each request to a
 * path ending in /chat/completions is recorded and takes the oldest reply. Incoming bytes gather
 * per socket in m_buffers until readRequest has a whole request for answer. The server closes the
 * connection after its reply, except for a held one, whose socket waits in m_heldSockets for
 * releaseHeldReplies. listen must succeed before baseUrl or writeAgentConfig can give a usable
 * address.
 */
#include "FakeChatCompletionsServer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray sseEvent(const QJsonObject &chunk)
{
    // The blank line ends the event. Compact JSON has no line breaks of its own, which would
    // otherwise cut the data line short.
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// The finish reason is null while the reply goes on and a string such as "stop" in its last chunk.
QJsonObject completionChunk(const QJsonObject &delta, const QJsonValue &finishReason)
{
    const QJsonObject choice{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}};
    return QJsonObject{{"id", "chatcmpl-fake"}, {"object", "chat.completion.chunk"}, {"created", 1700000000},
                       {"model", "gpt-4o-mini"}, {"choices", QJsonArray{choice}}};
}

} // namespace

FakeChatCompletionsServer::FakeChatCompletionsServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // Loops until no connection is pending, so one signal can take in several clients.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Dropped with the socket, so that a later socket at the same address cannot
                // inherit old bytes. The deletion is deferred because the socket is still emitting
                // this signal.
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

bool FakeChatCompletionsServer::listen()
{
    // Port 0 lets the system pick a free port, which port() reports afterwards.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeChatCompletionsServer::port() const
{
    return m_server->serverPort();
}

QString FakeChatCompletionsServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(port());
}

void FakeChatCompletionsServer::enqueueToolCall(const QString &callId, const QStringList &command)
{
    Reply reply;
    reply.kind = Reply::ToolCall;
    reply.callId = callId;
    reply.command = command;
    m_replies.append(reply);
}

void FakeChatCompletionsServer::enqueueText(const QString &text)
{
    Reply reply;
    reply.kind = Reply::Text;
    reply.text = text;
    m_replies.append(reply);
}

void FakeChatCompletionsServer::enqueueHeldText(const QString &text)
{
    Reply reply;
    reply.kind = Reply::HeldText;
    reply.text = text;
    m_replies.append(reply);
}

void FakeChatCompletionsServer::releaseHeldReplies()
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_heldSockets)) {
        // The QPointer is null once the client has hung up and its socket was deleted.
        if (!socket)
            continue;
        // Sends the ending that answer left out for a held reply. disconnectFromHost still writes
        // out pending data before it closes.
        socket->write(sseEvent(completionChunk({}, QStringLiteral("stop"))) + "data: [DONE]\n\n");
        socket->disconnectFromHost();
    }
    m_heldSockets.clear();
}

void FakeChatCompletionsServer::enqueueFailure(int httpStatus)
{
    Reply reply;
    reply.kind = Reply::Failure;
    reply.httpStatus = httpStatus;
    m_replies.append(reply);
}

bool FakeChatCompletionsServer::writeAgentConfig(const QString &codexHome) const
{
    QDir().mkpath(codexHome);
    QFile file(codexHome + QStringLiteral("/config.toml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The address holds the current port, so the file is valid for this listening server only. The
    // retry counts are 0 so that a scripted failure is not repeated, which would use up the next
    // queued reply.
    const QString config = QStringLiteral(
        "model = \"gpt-4o-mini\"\n"
        "model_provider = \"fake\"\n"
        "\n"
        "[model_providers.fake]\n"
        "name = \"fake\"\n"
        "base_url = \"%1\"\n"
        "wire_api = \"chat\"\n"
        "env_key = \"OPENAI_API_KEY\"\n"
        "request_max_retries = 0\n"
        "stream_max_retries = 0\n").arg(baseUrl());
    return file.write(config.toUtf8()) > 0;
}

void FakeChatCompletionsServer::readRequest(QTcpSocket *socket)
{
    // A request may arrive in pieces: each call appends what has come and starts over from the top
    // until headers and body are complete.
    QByteArray &buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    const QList<QByteArray> headerLines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = headerLines.value(0).trimmed().split(' ');
    qsizetype contentLength = 0;
    for (const QByteArray &header : headerLines) {
        // Header names are matched in lower case, since HTTP ignores their case. Without a
        // Content-Length the body counts as empty.
        const qsizetype colon = header.indexOf(':');
        if (colon > 0 && header.left(colon).trimmed().toLower() == "content-length")
            contentLength = header.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the blank line after the headers: with headerEnd at 120 and a length of 50, 174
    // bytes are needed.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;

    const QByteArray body = buffer.mid(headerEnd + 4, contentLength);
    // The body is a copy and survives this. The reference is not used after answer, which may end
    // the connection and remove the map entry.
    buffer.clear();
    answer(socket, requestLine.value(1), body);
}

void FakeChatCompletionsServer::answer(QTcpSocket *socket, const QByteArray &path, const QByteArray &body)
{
    // Other paths get a 404 that is not recorded, uses no reply and emits no requestReceived.
    if (!path.endsWith("/chat/completions")) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    m_requests.append(QJsonDocument::fromJson(body).object());
    // With an empty queue the reply is the text "Done.", so an unscripted request still completes.
    const Reply reply = m_replies.isEmpty() ? Reply{Reply::Text, {}, {}, QStringLiteral("Done."), 200}
                                            : m_replies.takeFirst();
    if (reply.kind == Reply::Failure) {
        const QByteArray message = "{\"error\":{\"message\":\"scripted failure\"}}";
        socket->write("HTTP/1.1 " + QByteArray::number(reply.httpStatus) + " Error\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(message.size()) + "\r\nConnection: close\r\n\r\n" + message);
    } else {
        // No Content-Length is sent, so closing the connection marks the end of the body.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                      "Connection: close\r\n\r\n");
        if (reply.kind == Reply::HeldText) {
            // The text goes out with no finish reason, and the early return keeps the connection
            // open. requestReceived tells a test that the reply is now being held.
            socket->write(sseEvent(completionChunk({{"role", "assistant"}, {"content", reply.text}}, QJsonValue::Null)));
            m_heldSockets.append(socket);
            emit requestReceived();
            return;
        }
        socket->write(streamedReply(reply));
    }
    socket->disconnectFromHost();
    emit requestReceived();
}

QByteArray FakeChatCompletionsServer::streamedReply(const Reply &reply)
{
    QByteArray stream;
    if (reply.kind == Reply::ToolCall) {
        // The arguments are a string that holds JSON, not a nested object: the command ls, -l
        // becomes the text {"command":["ls","-l"]}, escaped again when the chunk is written.
        const QString arguments = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"command", QJsonArray::fromStringList(reply.command)}}).toJson(QJsonDocument::Compact));
        const QJsonObject call{{"index", 0}, {"id", reply.callId}, {"type", "function"},
                               {"function", QJsonObject{{"name", "shell"}, {"arguments", arguments}}}};
        stream += sseEvent(completionChunk({{"role", "assistant"}, {"content", QJsonValue::Null}, {"tool_calls", QJsonArray{call}}},
                                           QJsonValue::Null));
        // This finish reason, unlike "stop", tells the client that a tool call is waiting to be
        // run.
        stream += sseEvent(completionChunk({}, QStringLiteral("tool_calls")));
    } else {
        stream += sseEvent(completionChunk({{"role", "assistant"}, {"content", reply.text}}, QJsonValue::Null));
        stream += sseEvent(completionChunk({}, QStringLiteral("stop")));
    }
    stream += "data: [DONE]\n\n";
    return stream;
}
