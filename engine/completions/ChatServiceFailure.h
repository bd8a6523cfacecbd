#pragma once

#include <algorithm>

#include <QByteArray>
#include <QString>

#include <chrono>

class QNetworkReply;

// The texts of failed chat-completions calls, as the error row shows them. Each one is cleaned
// of the bearer key, whatever the service or the network layer echoed.
class ChatServiceFailure {
public:
    // A reply whose status is not 200: the service's own "error.message" when the body has one.
    static QString forStatus(int status, const QByteArray &body, const QString &token);
    // No byte arrived for the whole time-out. `headComplete` tells whether the reply's head
    // (status line and headers) had arrived: a head that never ends (Qt Network reads it without
    // a size limit and without reporting its bytes) ends only here.
    static QString timedOut(std::chrono::milliseconds timeout, bool headComplete = true);
    // The whole reply took longer than its deadline, however steadily bytes came.
    static QString pastDeadline(std::chrono::milliseconds deadline);
    // A reply went past one of the client's limits: `what` is "reply", "answer" or "model list",
    // `limit` names the limit ("the answer is larger than 1 MiB").
    static QString pastLimit(const QString &what, const QString &limit);
    // The connection failed or dropped before the reply was complete.
    static QString forNetworkError(const QNetworkReply &reply, const QString &token);
    // The decompressed size past which Qt Network stops a compressed reply that decompresses
    // like a compression bomb (at a ratio over 40), for a reply read up to `readLimit`: twice
    // that, and never under 64 MiB, so that the client's own limits speak first for a legitimate
    // reply (the answer limit counts the answer's text, and an event stream's framing around
    // small pieces can be forty times that text). Qt hands over what it decompresses through
    // the reply's bounded read buffer, so the threshold costs no memory of its own.
    static qint64 decompressionLimit(qint64 readLimit) { return std::max(2 * readLimit, qint64(64) << 20); }
    // An error reported inside the stream.
    static QString forStreamError(const QString &message, const QString &token);
    // A 200 reply that carried no chunk; an error object in its body gives the message.
    static QString forEmptyReply(const QByteArray &body, const QString &token);
    // The "error.message" (or "error" text) of a JSON body; empty when it has none.
    static QString errorMessageOf(const QByteArray &body);
    // `text` with the key blanked out (SecretBlanker): no run of eight of its characters is left.
    static QString withoutToken(QString text, const QString &token);
};
