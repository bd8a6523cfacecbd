/*
 * Composes the sentences shown when a chat request fails. Text that comes from the service is
 * reduced to one short line, and sentences that quote a body, a message or a network error pass
 * through withoutToken last, so the bearer key is blanked in the finished text.
 */
#include "ChatServiceFailure.h"

#include "SecretText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace {

// Long bodies are cut: the error row shows a sentence, not a page.
constexpr qsizetype maximumQuotedLength = 300;

// Line breaks and runs of spaces become single spaces before the length is measured. A text of 350
// characters comes out as 300 and three dots.
QString quoted(const QString &text)
{
    const QString simplified = text.simplified();
    return simplified.size() > maximumQuotedLength ? simplified.left(maximumQuotedLength) + QStringLiteral("...")
                                                   : simplified;
}

} // namespace

QString ChatServiceFailure::withoutToken(QString text, const QString &token)
{
    return QString::fromStdString(agent_sdk::withSecretBlanked(text.toStdString(), token.toStdString()));
}

// Understands {"error": "text"} and {"error": {"message": "text"}}. Anything else, broken JSON
// included, gives an empty string, which callers take as a sign to fall back.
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
        text += QStringLiteral(": ") + quoted(detail);
    return withoutToken(text, token);
}

QString ChatServiceFailure::timedOut(std::chrono::milliseconds timeout)
{
    // Divided as a double to keep fractions: 1500 ms reads as 1.5 and 60000 ms as 60.
    const double seconds = timeout.count() / 1000.0;
    return QStringLiteral("The chat service did not answer within %1 seconds.").arg(seconds);
}

QString ChatServiceFailure::forNetworkError(const QNetworkReply &reply, const QString &token)
{
    return withoutToken(QStringLiteral("The connection to the chat service failed: %1").arg(reply.errorString()),
                        token);
}

QString ChatServiceFailure::forStreamError(const QString &message, const QString &token)
{
    return withoutToken(QStringLiteral("The chat service reported an error: %1").arg(quoted(message)), token);
}

// Covers a reply that succeeded but held plain JSON with an error instead of a stream. The
// fallback sentence quotes nothing and so needs no blanking.
QString ChatServiceFailure::forEmptyReply(const QByteArray &body, const QString &token)
{
    const QString message = errorMessageOf(body);
    if (!message.isEmpty())
        return forStreamError(message, token);
    return QStringLiteral("The chat service sent no answer.");
}
