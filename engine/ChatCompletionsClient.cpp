/*
 * Sends two kinds of request to the chat service over one network manager: a one-shot fetch of the
 * model list and a POST whose answer comes back as a stream. Both first ask targetFor for the URL
 * and the bearer key, and a host that cannot be used stops them there with a failure text.
 * requestFor then turns the target into a request. Failures reach the caller through the same
 * callback or stream as results, not as return values or exceptions.
 */
#include "ChatCompletionsClient.h"

#include "ApiHostRules.h"
#include "ApiKeyStore.h"
#include "ChatCompletionRequest.h"
#include "ChatCompletionsJson.h"
#include "ChatServiceFailure.h"
#include "OpenAISettingsViewModel.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace

ChatCompletionsClient::ChatCompletionsClient(ApiKeyStore &keys, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_keys(keys), m_timeout(timeout)
{
    // Redirects are not followed, so the Authorization header goes to no host but the one
    // targetFor resolved. A 3xx answer then counts as a refused request.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

namespace {
ChatCompletionsClient *sharedOverride = nullptr;
}

ChatCompletionsClient &ChatCompletionsClient::shared()
{
    if (sharedOverride)
        return *sharedOverride;
    // Owned by the application, so its network manager goes before the application does.
    static QPointer<ChatCompletionsClient> client;
    // The QPointer turns null when the application object deletes the client, so a call under a
    // later application object builds a new one instead of returning a dangling reference.
    if (!client)
        client = new ChatCompletionsClient(ApiKeyStore::shared(), defaultTimeout, QCoreApplication::instance());
    return *client;
}

void ChatCompletionsClient::setShared(ChatCompletionsClient *client)
{
    // Only the pointer is kept: the caller still owns the client and must pass null before
    // destroying it. Null brings the application's own client back.
    sharedOverride = client;
}

QString ChatCompletionsClient::currentAPIHost() const
{
    // A saved host counts only while the keyring holds a key. With a key that comes from the
    // environment alone, the default host is used even if another one is saved.
    const QString hostKey = QString::fromLatin1(OpenAISettingsViewModel::apiHostKey);
    if (m_keys.hasStoredApiKey() && sharedUserDefaults().contains(hostKey))
        return sharedUserDefaults().value(hostKey).toString();
    return OpenAISettingsViewModel::defaultApiHost();
}

ChatCompletionsClient::Target ChatCompletionsClient::targetFor(const QString &path) const
{
    const ApiEndpoint endpoint = ApiHostRules::endpoint(currentAPIHost());
    if (!endpoint.isValid())
        return {QUrl(), QString(), endpoint.error};
    QUrl url = endpoint.baseUrl;
    // Replaces whatever path the base URL carries; nothing is appended to it.
    url.setPath(path);
    return {url, m_keys.configuredApiKey(), QString()};
}

QNetworkRequest ChatCompletionsClient::requestFor(const Target &target) const
{
    QNetworkRequest request(target.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + target.token.toUtf8());
    return request;
}

// Keeps ids with a lower-case "gpt" anywhere in them, duplicates included. The order is textual,
// not numeric: "gpt-10" comes before "gpt-4".
QStringList ChatCompletionsClient::chatModelNames(const QStringList &ids)
{
    QStringList names;
    for (const QString &id : ids) {
        if (id.contains(QLatin1String("gpt"), Qt::CaseSensitive))
            names.append(id);
    }
    std::sort(names.begin(), names.end()); // UTF-16 code unit order
    return names;
}

void ChatCompletionsClient::fetchModels(QObject *context, std::function<void(const ModelList &)> done)
{
    // The result is dropped if the context object is gone by the time it arrives. A null context
    // therefore means that done is never called.
    QPointer<QObject> guard(context);
    auto deliver = [guard, done](const ModelList &result) {
        if (guard)
            done(result);
    };
    const Target target = targetFor(QStringLiteral("/v1/models"));
    if (!target.failure.isEmpty()) {
        // Deferred by one event-loop turn, so that the caller sees a bad host after fetchModels
        // has returned, just like a network result.
        QTimer::singleShot(0, this, [deliver, failure = target.failure] { deliver({{}, failure}); });
        return;
    }
    QNetworkReply *reply = m_network.get(requestFor(target));
    // As a child of the reply, the timer goes away with it.
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(m_timeout);
    auto timedOut = std::make_shared<bool>(false);
    // The flag is set before abort(), because abort() emits finished() and the handler below reads
    // the flag.
    connect(idle, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    // Progress restarts the timer, so the limit is on silence and not on the whole transfer: with
    // a limit of 60 seconds, a body that takes 90 seconds in steps of 10 still gets through.
    connect(reply, &QNetworkReply::downloadProgress, idle, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::finished, this,
            [reply, deliver, timedOut, token = target.token, timeout = m_timeout] {
        // Deferred deletion, since this runs inside a signal of the reply itself.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // Checked first: an aborted reply also carries a network error and would otherwise be
        // reported as a failed connection.
        if (*timedOut)
            return deliver({{}, ChatServiceFailure::timedOut(timeout)});
        // Status 0 means that no HTTP answer came, which is left to the network error below. Qt
        // also sets an error for statuses such as 401, so this test has to come before that one to
        // keep the service's own message.
        if (status != 0 && status != 200)
            return deliver({{}, ChatServiceFailure::forStatus(status, body, token)});
        if (reply->error() != QNetworkReply::NoError)
            return deliver({{}, ChatServiceFailure::forNetworkError(*reply, token)});
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const QJsonValue data = document.object().value(QLatin1String("data"));
        // A body that is not JSON ends up here too, as an empty document has no "data".
        if (!data.isArray())
            return deliver({{}, QStringLiteral("The chat service's model list could not be read.")});
        QStringList ids;
        // An entry without a string id becomes an empty name, which chatModelNames filters out.
        for (const QJsonValue &model : data.toArray())
            ids.append(model.toObject().value(QLatin1String("id")).toString());
        deliver({chatModelNames(ids), QString()});
    });
    idle->start();
}

// The match is exact, so "User" or "tool" becomes "system".
QString ChatCompletionsClient::requestRole(const QString &messageRole)
{
    static const QStringList known = {QStringLiteral("system"), QStringLiteral("user"), QStringLiteral("assistant"),
                                      QStringLiteral("function")};
    return known.contains(messageRole) ? messageRole : QStringLiteral("system");
}

// An empty result means failure. A body that could be encoded is a JSON object and so has at least
// its braces, which lets makeChatStream test for emptiness alone.
QByteArray ChatCompletionsClient::chatRequestBody(const QList<ChatEntry> &entries, const Conversation &conversation,
                                                  QString *failure)
{
    agent_sdk::ChatCompletionRequest request;
    request.model = toStd(conversation.model);
    if (!conversation.prompt.isEmpty())
        request.messages.push_back({"system", toStd(conversation.prompt), std::nullopt, std::nullopt});
    for (const ChatEntry &entry : entries)
        request.messages.push_back({toStd(entry.role), toStd(entry.content), std::nullopt, std::nullopt});
    request.temperature = conversation.temperature;
    request.topP = conversation.topP;
    request.stream = true;
    try {
        nlohmann::json body = request.toJson();
        body["presence_penalty"] = conversation.presencePenalty;
        body["frequency_penalty"] = conversation.frequencyPenalty;
        // The JSON library writes NaN and infinity as null without complaint, so they are caught
        // by hand. The throw lands in the handler below and becomes the failure text.
        if (!std::isfinite(conversation.presencePenalty) || !std::isfinite(conversation.frequencyPenalty))
            throw agent_sdk::WireEncodingError("a penalty is not a finite number");
        const std::string text = body.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const std::exception &error) {
        if (failure)
            *failure = QStringLiteral("The conversation's parameters cannot be sent: %1").arg(QString::fromUtf8(error.what()));
        return {};
    }
}

// Returns a stream in every case, without a parent, so the caller owns it. Failures found before
// sending are wrapped in a stream that reports them once its handlers are set.
ChatCompletionsStream *ChatCompletionsClient::makeChatStream(const QList<ChatEntry> &entries,
                                                             const Conversation &conversation)
{
    const Target target = targetFor(QStringLiteral("/v1/chat/completions"));
    if (!target.failure.isEmpty())
        return ChatCompletionsStream::failed(target.failure);
    QString failure;
    const QByteArray body = chatRequestBody(entries, conversation, &failure);
    if (body.isEmpty())
        return ChatCompletionsStream::failed(failure);
    QNetworkRequest request = requestFor(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "text/event-stream");
    return new ChatCompletionsStream(m_network.post(request, body), m_timeout, target.token);
}
