#include "ChatCompletionsStream.h"

#include "ChatServiceFailure.h"

#include <agent_sdk/ChatCompletionChunk.h>
#include <agent_sdk/ChatCompletionsJson.h>

#include <QNetworkReply>
#include <QPointer>

#include <utility>

#include <nlohmann/json.hpp>

namespace {

// How much of a reply is read in one main-loop turn.
constexpr qint64 readSliceBytes = 64 * 1024;

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

ChatReplyChunk toReplyChunk(const agent_sdk::ChatCompletionChunk &chunk)
{
    ChatReplyChunk reply;
    reply.model = fromStd(chunk.model);
    if (!chunk.choices.empty()) {
        reply.hasChoice = true;
        const auto &delta = chunk.choices.front().delta;
        if (delta.role)
            reply.role = fromStd(*delta.role);
        if (delta.content)
            reply.content = fromStd(*delta.content);
    }
    return reply;
}

// A payload that was meant as a JSON object: its first character other than white space is "{".
bool looksLikeObject(std::string_view data)
{
    const std::size_t first = data.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && data[first] == '{';
}

} // namespace

ChatCompletionsStream::ChatCompletionsStream(QObject *parent) : QObject(parent) {}

ChatCompletionsStream::ChatCompletionsStream(QNetworkReply *reply, std::chrono::milliseconds timeout,
                                             const QString &token, const ChatServiceLimits &limits, QObject *parent)
    : QObject(parent), m_reply(reply), m_token(token), m_blanker(token), m_limits(limits),
      m_parser(agent_sdk::SseLimits{limits.maximumLineBytes, limits.maximumEventBytes})
{
    m_reply->setParent(this);
    limitReadBuffer(*m_reply, limits.readBufferBytes);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(timeout);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_reply->abort();
    });
    // Any byte restarts the idle time-out, so a server dripping bytes is stopped by the deadline.
    m_deadlineTimer.setSingleShot(true);
    m_deadlineTimer.setInterval(limits.replyDeadline);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        m_pastDeadline = true;
        m_reply->abort();
    });
    // Any byte in either direction shows the service is still there.
    connect(m_reply, &QNetworkReply::uploadProgress, &m_idleTimer, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::metaDataChanged, &m_idleTimer, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_headComplete = true; });
    connect(m_reply, &QNetworkReply::readyRead, this, &ChatCompletionsStream::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &ChatCompletionsStream::finishReply);
    m_idleTimer.start();
    m_deadlineTimer.start();
}

void ChatCompletionsStream::limitReadBuffer(QNetworkReply &reply, qint64 bytes)
{
    // Qt Network then reads no further ahead of the application than this (and the socket's own
    // buffers), so a server sending faster than the reply is read fills no memory. Qt 6.4 hands
    // the size to its HTTP thread only once the request is started, and starts a request with a
    // body one main-loop turn after it was made: a size set before that is lost. So it is set
    // now (a request without a body has started) and again right after that turn.
    reply.setReadBufferSize(bytes);
    QPointer<QNetworkReply> guard(&reply);
    QMetaObject::invokeMethod(&reply, [guard, bytes] {
        if (guard)
            guard->setReadBufferSize(bytes);
    }, Qt::QueuedConnection);
}

ChatCompletionsStream *ChatCompletionsStream::failed(const QString &failure, QObject *parent)
{
    auto *stream = new ChatCompletionsStream(parent);
    stream->m_pendingFailure = failure;
    return stream;
}

ChatCompletionsStream::~ChatCompletionsStream()
{
    cancel();
}

void ChatCompletionsStream::closeReply()
{
    m_stoppedReading = true;
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void ChatCompletionsStream::cancel()
{
    m_ended = true;
    m_onChunk = nullptr;
    m_onEnd = nullptr;
    closeReply();
}

void ChatCompletionsStream::setHandlers(ChunkHandler onChunk, EndHandler onEnd)
{
    m_onChunk = std::move(onChunk);
    m_onEnd = std::move(onEnd);
    if (m_pendingFailure)
        QMetaObject::invokeMethod(this, [this] { end(m_pendingFailure); }, Qt::QueuedConnection);
}

void ChatCompletionsStream::readAvailable()
{
    if (m_ended || m_stoppedReading || !m_reply->isOpen()) // an aborted reply is closed
        return;
    if (!m_reply->isFinished())
        m_idleTimer.start();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = m_reply->read(readSliceBytes);
    readSlice(status, bytes);
    // A long reply is read one slice per main-loop turn, so the chat stays responsive.
    if (!m_ended && !m_stoppedReading && !m_readScheduled && m_reply->bytesAvailable() > 0) {
        m_readScheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_readScheduled = false;
            readAvailable();
        }, Qt::QueuedConnection);
    }
}

void ChatCompletionsStream::readSlice(int status, const QByteArray &bytes)
{
    if (m_chunkCount == 0 && m_unreadBody.size() < m_limits.maximumQuotedBodyBytes)
        m_unreadBody += bytes.left(m_limits.maximumQuotedBodyBytes - m_unreadBody.size());
    // Only a reply of status 200 is an event stream; of another one only what its error text
    // quotes is read.
    if (status != 200) {
        if (m_unreadBody.size() >= m_limits.maximumQuotedBodyBytes) {
            m_stoppedReading = true;
            m_reply->abort();
        }
        return;
    }
    try {
        m_parser.feed(std::string_view(bytes.constData(), size_t(bytes.size())),
                      [this](const agent_sdk::SseEvent &event) { handleEvent(event); });
    } catch (const agent_sdk::SseLimitError &error) {
        stopWith(ChatServiceFailure::pastLimit(QStringLiteral("reply"), QString::fromUtf8(error.what())));
    }
}

void ChatCompletionsStream::stopWith(const QString &failure)
{
    m_streamFailure = failure;
    m_stoppedReading = true;
    m_reply->abort();
}

void ChatCompletionsStream::handleEvent(const agent_sdk::SseEvent &event)
{
    if (m_ended || m_stoppedReading)
        return;
    if (event.data == "[DONE]") {
        // The reply is complete: nothing after it is read, and a server that keeps the
        // connection open does not turn a whole answer into a time-out.
        closeReply();
        end(m_chunkCount > 0 ? std::nullopt
                             : std::optional<QString>(ChatServiceFailure::forEmptyReply(m_unreadBody, m_token)));
        return;
    }
    if (event.type == "error") {
        const QByteArray data(event.data.data(), qsizetype(event.data.size()));
        QString message = ChatServiceFailure::errorMessageOf(data);
        stopWith(ChatServiceFailure::forStreamError(message.isEmpty() ? QString::fromUtf8(data) : message, m_token));
        return;
    }
    handleChunkPayload(event.data);
}

void ChatCompletionsStream::handleChunkPayload(std::string_view data)
{
    nlohmann::json payload;
    try {
        payload = agent_sdk::wire::parseDocument(data);
    } catch (const agent_sdk::WireFormatError &) {
        // Not JSON. Comments and keep-alives are skipped; an object that cannot be read (invalid
        // UTF-8, a lone surrogate, a number out of range) was part of the answer.
        if (looksLikeObject(data))
            noteUnreadablePart();
        return;
    }
    if (payload.is_object()) {
        const auto error = payload.find("error");
        if (error != payload.end() && !error->is_null()) {
            stopWith(ChatServiceFailure::forStreamError(fromStd(agent_sdk::wire::errorMessage(*error)), m_token));
            return;
        }
    }
    agent_sdk::ChatCompletionChunk chunk;
    try {
        chunk = agent_sdk::ChatCompletionChunk::fromJson(payload);
    } catch (const agent_sdk::WireFormatError &) {
        if (payload.is_object() && payload.contains("choices"))
            noteUnreadablePart();
        return; // a payload that is not a chunk is skipped
    }
    if (!chunk.choices.empty() && chunk.choices.front().delta.content) {
        m_answerBytes += qint64(chunk.choices.front().delta.content->size());
        if (m_answerBytes > m_limits.maximumAnswerBytes) {
            const auto limit = agent_sdk::describeByteCount(std::size_t(m_limits.maximumAnswerBytes));
            stopWith(ChatServiceFailure::pastLimit(QStringLiteral("answer"),
                                                   QStringLiteral("the answer is larger than ") + fromStd(limit)));
            return;
        }
    }
    ++m_chunkCount;
    ChatReplyChunk replyChunk = toReplyChunk(chunk);
    // The answer is shown, so the key is blanked in it too; its last characters wait for the
    // next piece, which may complete the key.
    if (replyChunk.content)
        replyChunk.content = m_blanker.blankedStreamPart(m_heldContent, *replyChunk.content);
    m_lastModel = replyChunk.model;
    // A copy: the handler may cancel this stream, which drops the stored one.
    if (const ChunkHandler handler = m_onChunk)
        handler(replyChunk);
}

void ChatCompletionsStream::noteUnreadablePart()
{
    if (m_reportedUnreadable)
        return;
    m_reportedUnreadable = true;
    emit partUnreadable();
}

void ChatCompletionsStream::finishReply()
{
    if (!m_ended && !m_stoppedReading && m_reply->isOpen() && m_reply->bytesAvailable() > 0) {
        // The rest of the reply is read first, a slice per turn; the deadline still holds, the
        // idle time-out no longer does (every byte has come).
        m_idleTimer.stop();
        readAvailable();
        QMetaObject::invokeMethod(this, &ChatCompletionsStream::finishReply, Qt::QueuedConnection);
        return;
    }
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    if (m_ended)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_parser.finish();
    m_endedByTime = !m_streamFailure && (m_pastDeadline || m_timedOut);
    if (m_streamFailure)
        end(m_streamFailure);
    else if (m_pastDeadline)
        end(ChatServiceFailure::pastDeadline(m_limits.replyDeadline));
    else if (m_timedOut)
        end(ChatServiceFailure::timedOut(std::chrono::milliseconds(m_idleTimer.interval()), m_headComplete));
    else if (status != 0 && status != 200)
        end(ChatServiceFailure::forStatus(status, m_unreadBody, m_token));
    else if (m_reply->error() != QNetworkReply::NoError)
        end(ChatServiceFailure::forNetworkError(*m_reply, m_token));
    else if (m_chunkCount == 0)
        end(ChatServiceFailure::forEmptyReply(m_unreadBody, m_token));
    else
        end(std::nullopt);
}

void ChatCompletionsStream::end(const std::optional<QString> &failure)
{
    if (m_ended)
        return;
    m_ended = true;
    // The answer's held-back end, when the answer stays.
    const ChunkHandler onChunk = std::exchange(m_onChunk, nullptr);
    if (onChunk && !m_heldContent.isEmpty() && (!failure || m_endedByTime)) {
        ChatReplyChunk rest;
        rest.model = m_lastModel;
        rest.hasChoice = true;
        rest.content = m_blanker.blanked(std::exchange(m_heldContent, QString()));
        onChunk(rest);
    }
    const EndHandler handler = std::exchange(m_onEnd, nullptr);
    if (handler)
        handler(failure);
}
