#pragma once

// A local HTTP/1.1 server on 127.0.0.1 for the chat-completions client tests. Each connection
// gets the next scripted reply: pieces of bytes written one after another (each after its own
// delay, so a stream can be cut at any byte and paused, or held until the test releases it), then
// the connection is closed, or left open to play a stalled service. Every request is recorded
// with its headers and body, and connections that the client closed are counted.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

class ScriptedHttpServer : public QObject {
public:
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;
        bool held = false; // written only after release()
    };
    struct Reply {
        QList<Piece> pieces;
        bool stayOpen = false; // after the last piece: keep the connection (a stall)
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit ScriptedHttpServer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    QString hostSetting() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    void enqueue(const Reply &reply) { m_replies.append(reply); }

    // Lets the replies that wait at a held piece go on.
    void release()
    {
        const QList<std::function<void()>> waiting = std::exchange(m_held, {});
        for (const auto &resume : waiting)
            resume();
    }
    int heldCount() const { return int(m_held.size()); }

    // A reply header; `length` < 0 sends no Content-Length (the body ends when the connection closes).
    static QByteArray head(int status, const QByteArray &contentType, qsizetype length = -1)
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: " + contentType
                          + "\r\nConnection: close\r\n";
        if (length >= 0)
            text += "Content-Length: " + QByteArray::number(length) + "\r\n";
        return text + "\r\n";
    }
    // A whole reply in one piece.
    static Reply whole(int status, const QByteArray &contentType, const QByteArray &body)
    {
        return {{{head(status, contentType, body.size()) + body, 0}}, false};
    }
    // An event-stream reply (no length: it ends when the connection closes) cut into pieces.
    static Reply stream(const QList<QByteArray> &bodyPieces, int delayMs = 0)
    {
        Reply reply;
        reply.pieces.append({head(200, "text/event-stream"), 0});
        for (const QByteArray &piece : bodyPieces)
            reply.pieces.append({piece, delayMs});
        return reply;
    }

    QList<Request> requests;
    int closedByClient = 0; // connections the client closed before the reply was over

private:
    void accept(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            socket->disconnect(this);
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                if (!socket->property("closedByServer").toBool())
                    ++closedByClient;
            });
            requests.append(request);
            const Reply reply = m_replies.isEmpty() ? whole(500, "text/plain", "no reply scripted") : m_replies.takeFirst();
            play(socket, reply, 0);
        });
    }

    void play(QPointer<QTcpSocket> socket, Reply reply, qsizetype index)
    {
        if (!socket)
            return;
        if (index == reply.pieces.size()) {
            if (!reply.stayOpen) {
                socket->setProperty("closedByServer", true);
                socket->disconnectFromHost();
            }
            return;
        }
        const Piece piece = reply.pieces[index];
        if (piece.held) {
            Piece released = piece;
            released.held = false;
            reply.pieces[index] = released;
            m_held.append([this, socket, reply, index] { play(socket, reply, index); });
            return;
        }
        QTimer::singleShot(piece.delayMs, this, [this, socket, reply, index, piece] {
            if (!socket)
                return;
            socket->write(piece.bytes);
            socket->flush();
            play(socket, reply, index + 1);
        });
    }

    QTcpServer m_server;
    QList<Reply> m_replies;
    QList<std::function<void()>> m_held;
};
