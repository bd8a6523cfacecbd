#include "ChatServiceFailure.h"

#include "SecretBlanker.h"

#include <agent_sdk/SseParser.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace {

// Long bodies are cut: the error row shows a sentence, not a page.
constexpr qsizetype maximumQuotedCharacters = 300;

// The key is blanked before the white space is collapsed and the text is cut, and again after:
// a body cut earlier (at the quoted-body limit) may end in part of the key, which the collapse
// then pulls into view.
QString quoted(const QString &text, const QString &token)
{
    const SecretBlanker blanker(token);
    QString shown = blanker.blanked(text).simplified();
    const bool cut = shown.size() > maximumQuotedCharacters;
    if (cut) {
        qsizetype end = maximumQuotedCharacters;
        if (shown.at(end - 1).isHighSurrogate())
            --end;
        shown.truncate(end);
    }
    return blanker.blanked(shown) + (cut ? QStringLiteral("...") : QString());
}

} // namespace

QString ChatServiceFailure::withoutToken(QString text, const QString &token)
{
    return SecretBlanker(token).blanked(text);
}

QString ChatServiceFailure::errorMessageOf(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonValue error = document.object().value(QLatin1String("error"));
    if (error.isString())
        return error.toString();
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QLatin1String("message"));
        if (message.isString())
            return message.toString();
    }
    return {};
}

QString ChatServiceFailure::forStatus(int status, const QByteArray &body, const QString &token)
{
    QString detail = errorMessageOf(body);
    if (detail.isEmpty())
        detail = QString::fromUtf8(body);
    QString text = QStringLiteral("The chat service refused the request (status %1)").arg(status);
    if (!detail.trimmed().isEmpty())
        text += QStringLiteral(": ") + quoted(detail, token);
    return withoutToken(text, token);
}

QString ChatServiceFailure::timedOut(std::chrono::milliseconds timeout, bool headComplete)
{
    const double seconds = timeout.count() / 1000.0;
    if (!headComplete)
        return QStringLiteral("The chat service did not answer within %1 seconds: the head of its reply (status line "
                              "and headers) did not arrive, or did not end.").arg(seconds);
    return QStringLiteral("The chat service did not answer within %1 seconds.").arg(seconds);
}

QString ChatServiceFailure::pastDeadline(std::chrono::milliseconds deadline)
{
    const double seconds = deadline.count() / 1000.0;
    return QStringLiteral("The chat service did not finish within %1 seconds; the request was cancelled.").arg(seconds);
}

QString ChatServiceFailure::pastLimit(const QString &what, const QString &limit)
{
    return QStringLiteral("The chat service's %1 went past a limit, so the request was cancelled: %2.").arg(what, limit);
}

QString ChatServiceFailure::forNetworkError(const QNetworkReply &reply, const QString &token)
{
    // Qt Network's own words for these two say nothing of what happened.
    if (reply.error() == QNetworkReply::ContentReSendError)
        return QStringLiteral("The chat service closed the connection without a readable reply; the request was "
                              "not sent again.");
    QString reason = reply.errorString();
    const QString decompression = QStringLiteral("Decompression failed:");
    if (reason.trimmed() == decompression) {
        // Qt Network 6.4 drops its own reason, and a body decompressed in one go leaves no
        // trace of which it was: both are named.
        const QByteArray encoding = reply.rawHeader("Content-Encoding");
        const qint64 limit = reply.request().decompressedSafetyCheckThreshold();
        reason = QStringLiteral("Decompression failed: the reply's body (Content-Encoding: %1) is damaged or cut off, "
                                "or it decompresses to more than %2 at over 40 times its compressed size, which is "
                                "refused as a compression bomb")
                     .arg(QString::fromLatin1(encoding.isEmpty() ? QByteArray("unknown") : encoding.left(40)),
                          QString::fromStdString(agent_sdk::describeByteCount(std::size_t(qMax<qint64>(0, limit)))));
    }
    return withoutToken(QStringLiteral("The connection to the chat service failed: %1").arg(reason), token);
}

QString ChatServiceFailure::forStreamError(const QString &message, const QString &token)
{
    return withoutToken(QStringLiteral("The chat service reported an error: %1").arg(quoted(message, token)), token);
}

QString ChatServiceFailure::forEmptyReply(const QByteArray &body, const QString &token)
{
    const QString message = errorMessageOf(body);
    if (!message.isEmpty())
        return forStreamError(message, token);
    return QStringLiteral("The chat service sent no answer.");
}
