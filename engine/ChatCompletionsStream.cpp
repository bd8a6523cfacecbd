/*
 * Turns one network reply into a series of chunk calls and a single end call. Arriving bytes pass
 * from readAvailable through the event parser to handleEvent, which hands chunks on or records an
 * error and aborts. When the reply finishes, finishReply chooses the outcome from the flags and
 * counters the earlier steps left behind, and end() reports it. m_ended is the shared gate: once
 * end() or cancel() has set it, no handler runs again. Set the handlers before control returns to
 * the event loop, since chunks that arrive without one are counted but lost.
 */
#include "ChatCompletionsStream.h"

#include "ChatCompletionChunk.h"
#include "ChatCompletionsJson.h"
#include "ChatServiceFailure.h"

#include <QNetworkReply>

#include <utility>

#include <nlohmann/json.hpp>

namespace {

// Enough of a body that is not a stream to find its error message.
constexpr qsizetype maximumKeptBody = 64 * 1024;

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Looks at the first choice only. A chunk with an empty choice list keeps hasChoice false, and a
// role or content missing from the delta stays unset, which differs from an empty string.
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

} // namespace

ChatCompletionsStream::ChatCompletionsStream(QObject *parent) : QObject(parent) {}

ChatCompletionsStream::ChatCompletionsStream(QNetworkReply *reply, std::chrono::milliseconds timeout,
                                             const QString &token, QObject *parent)
    : QObject(parent), m_reply(reply), m_token(token)
{
    // The reply is now deleted together with the stream.
    m_reply->setParent(this);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(timeout);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        // Must precede abort(), which emits finished() and so leads to finishReply, where this
        // flag tells a time-out from a dropped connection.
        m_timedOut = true;
        m_reply->abort();
    });
    // Any byte in either direction shows the service is still there.
    connect(m_reply, &QNetworkReply::uploadProgress, &m_idleTimer, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::metaDataChanged, &m_idleTimer, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::readyRead, this, &ChatCompletionsStream::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &ChatCompletionsStream::finishReply);
    // Started before anything has arrived, so a service that never answers is caught as well.
    m_idleTimer.start();
}

ChatCompletionsStream *ChatCompletionsStream::failed(const QString &failure, QObject *parent)
{
    // Such a stream has no reply and its timer never runs; setHandlers alone sets its end in
    // motion.
    auto *stream = new ChatCompletionsStream(parent);
    stream->m_pendingFailure = failure;
    return stream;
}

ChatCompletionsStream::~ChatCompletionsStream()
{
    cancel();
}

void ChatCompletionsStream::cancel()
{
    m_ended = true;
    m_onChunk = nullptr;
    m_onEnd = nullptr;
    m_idleTimer.stop();
    if (m_reply) {
        // Disconnected first, so that the finished() signal from abort() does not call back into
        // this object, which may be in its destructor.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void ChatCompletionsStream::setHandlers(ChunkHandler onChunk, EndHandler onEnd)
{
    m_onChunk = std::move(onChunk);
    m_onEnd = std::move(onEnd);
    // Queued, so onEnd never runs inside setHandlers. The call is dropped if the stream is deleted
    // first, and end() ignores it after a cancel.
    if (m_pendingFailure)
        QMetaObject::invokeMethod(this, [this] { end(m_pendingFailure); }, Qt::QueuedConnection);
}

void ChatCompletionsStream::readAvailable()
{
    m_idleTimer.start();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = m_reply->readAll();
    if (m_ended)
        return;
    // Kept for status 200 too, because a reply without chunks needs it for its error text. The cap
    // holds across reads: with 65,000 bytes kept and 1,000 new ones, 536 are added.
    if (m_unreadBody.size() < maximumKeptBody && m_chunkCount == 0)
        m_unreadBody += bytes.left(maximumKeptBody - m_unreadBody.size());
    // Only a reply of status 200 is an event stream.
    if (status != 200)
        return;
    m_parser.feed(std::string_view(bytes.constData(), size_t(bytes.size())),
                  [this](const agent_sdk::SseEvent &event) { handleEvent(event); });
}

void ChatCompletionsStream::handleEvent(const agent_sdk::SseEvent &event)
{
    // One read can carry several events, so the rest of them still arrive here after a handler has
    // cancelled or an error was found.
    if (m_ended || m_streamFailure)
        return;
    // The marker itself ends nothing; the end is reported when the reply finishes.
    if (event.data == "[DONE]")
        return;
    if (event.type == "error") {
        const QByteArray data(event.data.data(), qsizetype(event.data.size()));
        QString message = ChatServiceFailure::errorMessageOf(data);
        // The data may be JSON with an error message or bare text, which is then quoted as it is.
        m_streamFailure = ChatServiceFailure::forStreamError(message.isEmpty() ? QString::fromUtf8(data) : message,
                                                             m_token);
        // The failure is stored before this call, as finishReply reads it when abort() emits
        // finished().
        m_reply->abort();
        return;
    }
    nlohmann::json payload;
    try {
        payload = agent_sdk::wire::parseDocument(event.data);
    } catch (const agent_sdk::WireFormatError &) {
        return; // not JSON: skipped, as the service's comments and keep-alives are
    }
    if (payload.is_object()) {
        const auto error = payload.find("error");
        // An "error" member that is null does not count as an error, and the payload is still
        // tried as a chunk.
        if (error != payload.end() && !error->is_null()) {
            m_streamFailure = ChatServiceFailure::forStreamError(fromStd(agent_sdk::wire::errorMessage(*error)), m_token);
            m_reply->abort();
            return;
        }
    }
    agent_sdk::ChatCompletionChunk chunk;
    try {
        chunk = agent_sdk::ChatCompletionChunk::fromJson(payload);
    } catch (const agent_sdk::WireFormatError &) {
        return; // a payload that is not a chunk is skipped
    }
    // Counted even without a choice or a handler, as this number decides whether the reply was
    // empty.
    ++m_chunkCount;
    // A copy: the handler may cancel this stream, which drops the stored one.
    if (const ChunkHandler handler = m_onChunk)
        handler(toReplyChunk(chunk));
}

void ChatCompletionsStream::finishReply()
{
    m_idleTimer.stop();
    if (m_ended)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Takes in bytes that have not been read yet, so the last chunks come before the end.
    if (m_reply->bytesAvailable() > 0)
        readAvailable();
    // A chunk handler may have cancelled during that read.
    if (m_ended)
        return;
    m_parser.finish();
    // The order matters. A stream error and a time-out both abort the reply and so leave a network
    // error as well, and Qt reports a status such as 401 as an error too; the more exact cause is
    // tested first. A connection lost after five chunks is still a failure, although those chunks
    // were delivered.
    if (m_streamFailure)
        end(m_streamFailure);
    else if (m_timedOut)
        end(ChatServiceFailure::timedOut(std::chrono::milliseconds(m_idleTimer.interval())));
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
    // Set before the handler runs, so anything it triggers cannot end the stream twice. The
    // handler is moved out first, which lets it call cancel() without destroying the function
    // being executed.
    m_ended = true;
    const EndHandler handler = std::exchange(m_onEnd, nullptr);
    m_onChunk = nullptr;
    if (handler)
        handler(failure);
}
