/*
 * Asks a chat service for its model list and starts streamed chat completions. Both paths begin
 * with targetFor, which yields either a URL and token or a failure, and nothing is sent in the
 * second case. The model list is read here piece by piece into a shared ModelListReading, to which
 * the timers and the reply's handlers write; the finished handler then reports a failure or has
 * the body parsed on a worker thread. A chat answer is instead left to a ChatCompletionsStream as
 * soon as the request is posted.
 */
#include "ChatCompletionsClient.h"

#include "ApiHostRules.h"
#include "ApiKeyStore.h"
#include "ChatServiceFailure.h"
#include "OpenAISettingsViewModel.h"
#include "SecretBlanker.h"
#include "SingleUseUploadDevice.h"
#include "UserDefaults.h"

#include <agent_sdk/ChatCompletionRequest.h>
#include <agent_sdk/ChatCompletionsJson.h>
#include <agent_sdk/SseParser.h>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace

ChatCompletionsClient::ChatCompletionsClient(ApiKeyStore &keys, std::chrono::milliseconds timeout,
                                             const ChatServiceLimits &limits, QObject *parent)
    : QObject(parent), m_keys(keys), m_timeout(timeout), m_limits(limits)
{
    // A 3xx answer therefore arrives as the reply's own status, and modelListFailure reports it
    // like any other status that is not 200.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

namespace {
// Not owned. Whoever sets it must set null or another client before destroying it, since shared()
// dereferences it.
ChatCompletionsClient *sharedOverride = nullptr;
}

ChatCompletionsClient &ChatCompletionsClient::shared()
{
    if (sharedOverride)
        return *sharedOverride;
    // Owned by the application, so its network manager goes before the application does.
    static QPointer<ChatCompletionsClient> client;
    // The QPointer turns null when the application object deletes the client, so a later
    // application object in the same process gets a new one.
    if (!client)
        client = new ChatCompletionsClient(ApiKeyStore::shared(), defaultTimeout, ChatServiceLimits(),
                                           QCoreApplication::instance());
    return *client;
}

void ChatCompletionsClient::setShared(ChatCompletionsClient *client)
{
    sharedOverride = client;
}

QString ChatCompletionsClient::currentAPIHost() const
{
    const QString hostKey = QString::fromLatin1(OpenAISettingsViewModel::apiHostKey);
    // A stored host alone is not enough: while no key is stored, requests go to the default host
    // whatever the preference holds.
    if (m_keys.hasStoredApiKey() && sharedUserDefaults().contains(hostKey))
        return sharedUserDefaults().value(hostKey).toString();
    return OpenAISettingsViewModel::defaultApiHost();
}

// When `failure` is set, the URL and token are empty, so callers must test it before they build a
// request.
ChatCompletionsClient::Target ChatCompletionsClient::targetFor(const QString &path) const
{
    const ApiEndpoint endpoint = ApiHostRules::endpoint(currentAPIHost());
    if (!endpoint.isValid())
        return {QUrl(), QString(), endpoint.error};
    QUrl url = endpoint.baseUrl;
    // The path must begin with a slash, because a QUrl with a host and a relative path is invalid.
    url.setPath(path);
    const QString token = m_keys.configuredApiKey();
    // The console and the analytics blank it too, wherever they quote the service.
    SecretBlanker::remember(token);
    return {url, token, QString()};
}

QNetworkRequest ChatCompletionsClient::requestFor(const Target &target) const
{
    QNetworkRequest request(target.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + target.token.toUtf8());
    return request;
}

QStringList ChatCompletionsClient::chatModelNames(const QStringList &ids)
{
    QStringList names;
    for (const QString &id : ids) {
        if (id.contains(QLatin1String("gpt"), Qt::CaseSensitive))
            names.append(id);
    }
    // Digits are compared as characters, so "gpt-10" comes before "gpt-4".
    std::sort(names.begin(), names.end()); // UTF-16 code unit order
    return names;
}

void ChatCompletionsClient::fetchModels(QObject *context, std::function<void(const ModelList &)> done)
{
    // The sheet opens early after launch: wait for the keyring's answer, so the list is asked
    // for with the user's key and host rather than without them.
    QPointer<QObject> guard(context);
    // The context may go away during the wait; testing the guard here saves a request whose result
    // nobody would receive.
    m_keys.whenKeyKnown(this, [this, guard, done] {
        if (guard)
            requestModels(guard, done);
    });
}

namespace {

// What has been read of one model-list reply, and why reading stopped early.
struct ModelListReading {
    // Holds no more than the limit for the reply's status; the finished handler moves it out to
    // the parser.
    QByteArray body;
    // Set by the idle timer, which starts again whenever the head or more data arrives.
    bool timedOut = false;
    // Lets the time-out message tell a service that never answered from one that stopped midway.
    bool headComplete = false;
    // Set by the timer that runs once over the whole request and is not restarted.
    bool pastDeadline = false;
    // Set only for a list; cutting the body of a refused request short is no failure of its own.
    bool tooLarge = false;
};

// A timer that aborts `reply` when it fires, after noting it in `reading`'s `flag`.
QTimer *abortingTimer(QNetworkReply *reply, std::chrono::milliseconds interval,
                      const std::shared_ptr<ModelListReading> &reading, bool ModelListReading::*flag)
{
    // As a child of the reply, the timer is deleted with it and cannot fire on a dead reply.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, reading, flag] {
        (*reading).*flag = true;
        // The flag has to be set by now: abort() emits finished before it returns, and that
        // handler reads the flags to find the reason.
        reply->abort();
    });
    timer->start();
    return timer;
}

// Reads what `reply` has. The list is read up to its limit; the body of a refused request only
// as far as its error text is quoted. Past either the reply is aborted.
void readModelListBytes(QNetworkReply &reply, ModelListReading &reading, const ChatServiceLimits &limits)
{
    if (!reply.isOpen()) // aborted
        return;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP status has been received; modelListFailure then goes by the
    // network error.
    const bool isList = status == 200 || status == 0;
    const qsizetype room = (isList ? limits.maximumModelListBytes : limits.maximumQuotedBodyBytes) - reading.body.size();
    const QByteArray bytes = reply.readAll();
    reading.body += bytes.left(room);
    // With a limit of 100 bytes and 90 held, the room is 10: ten more bytes fit, while eleven are
    // cut to ten and end the reading. `tooLarge` is set before the abort, and `reading` is left
    // alone after it, because the finished handler runs inside abort(). A reply that has already
    // finished is only marked.
    if (bytes.size() > room && !reply.isFinished()) {
        reading.tooLarge = isList;
        reply.abort();
    } else if (bytes.size() > room) {
        reading.tooLarge = isList;
    }
}

const QString modelListName = QStringLiteral("model list");

// Why reading the model list failed; none when its body is there to be parsed.
std::optional<QString> modelListFailure(QNetworkReply &reply, const ModelListReading &reading,
                                        const ChatServiceLimits &limits, std::chrono::milliseconds timeout,
                                        const QString &token)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Our own reasons come before reply.error(), since an abort leaves the reply with a general
    // "cancelled" error that would hide the deadline, the time-out or the size limit.
    if (reading.pastDeadline)
        return ChatServiceFailure::pastDeadline(limits.modelListDeadline);
    if (reading.timedOut)
        return ChatServiceFailure::timedOut(timeout, reading.headComplete);
    // Qt also reports 4xx and 5xx answers as network errors, so the status is tested first to let
    // the service's own error body be used. An unfollowed redirect has no network error, and only
    // this test keeps its body from being parsed as a list.
    if (status != 0 && status != 200)
        return ChatServiceFailure::forStatus(status, reading.body, token);
    if (reading.tooLarge) {
        const auto limit = agent_sdk::describeByteCount(std::size_t(limits.maximumModelListBytes));
        return ChatServiceFailure::pastLimit(modelListName, QStringLiteral("the list is larger than %1")
                                                                .arg(QString::fromStdString(limit)));
    }
    // Reached with status 0, when no answer came, or with a 200 whose body broke off.
    if (reply.error() != QNetworkReply::NoError)
        return ChatServiceFailure::forNetworkError(reply, token);
    return std::nullopt;
}

// The chat model names of a model list's body. It may be as large as the limits allow (100,000
// names in 16 MiB take a few hundred milliseconds), so it is parsed off the main thread.
ChatCompletionsClient::ModelList parsedModelList(const QByteArray &body, const ChatServiceLimits &limits)
{
    const QString &listName = modelListName;
    // Malformed JSON, a root that is not an object and a missing "data" all give a value that is
    // not an array, so one test covers them.
    const QJsonValue data = QJsonDocument::fromJson(body).object().value(QLatin1String("data"));
    if (!data.isArray())
        return {{}, QStringLiteral("The chat service's model list could not be read.")};
    const QJsonArray models = data.toArray();
    if (models.size() > limits.maximumModelCount)
        return {{}, ChatServiceFailure::pastLimit(listName, QStringLiteral("the list names more than %1 models")
                                                                .arg(limits.maximumModelCount))};
    QStringList ids;
    // An entry without a string "id" adds an empty string, which chatModelNames drops because it
    // does not contain "gpt".
    for (const QJsonValue &model : models)
        ids.append(model.toObject().value(QLatin1String("id")).toString());
    return {ChatCompletionsClient::chatModelNames(ids), QString()};
}

} // namespace

void ChatCompletionsClient::requestModels(QObject *context, std::function<void(const ModelList &)> done)
{
    QPointer<QObject> guard(context);
    auto deliver = [guard, done](const ModelList &result) {
        if (guard)
            done(result);
    };
    const Target target = targetFor(QStringLiteral("/v1/models"));
    if (!target.failure.isEmpty()) {
        // Reported from the event loop, so that `done` does not run before this method returns,
        // just as with a real reply.
        QTimer::singleShot(0, this, [deliver, failure = target.failure] { deliver({{}, failure}); });
        return;
    }
    QNetworkRequest request = requestFor(target);
    request.setDecompressedSafetyCheckThreshold(ChatServiceFailure::decompressionLimit(m_limits.maximumModelListBytes));
    QNetworkReply *reply = m_network.get(request);
    ChatCompletionsStream::limitReadBuffer(*reply, m_limits.readBufferBytes);
    auto reading = std::make_shared<ModelListReading>();
    // The two timers catch different things: with a 60 s time-out, a service that sends a few
    // bytes every 50 s never trips the idle timer, and only the deadline ends the request.
    QTimer *idle = abortingTimer(reply, m_timeout, reading, &ModelListReading::timedOut);
    abortingTimer(reply, m_limits.modelListDeadline, reading, &ModelListReading::pastDeadline);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reading, idle] {
        reading->headComplete = true;
        idle->start();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, reading, limits = m_limits, idle] {
        // Restarted before the reading, which may abort and finish the reply; starting it
        // afterwards would leave a timer running on a finished reply.
        idle->start();
        readModelListBytes(*reply, *reading, limits);
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, deliver, reading, limits = m_limits, token = target.token, timeout = m_timeout] {
        // Deletion is deferred because this handler runs inside a signal of the reply, possibly
        // within its abort().
        reply->deleteLater();
        // Picks up bytes that arrived with the end of the reply. After an abort the reply is
        // closed and this does nothing.
        readModelListBytes(*reply, *reading, limits);
        if (const std::optional<QString> failure = modelListFailure(*reply, *reading, limits, timeout, token)) {
            deliver({{}, *failure});
            return;
        }
        // Delivered on the main loop by a watcher of this client: once the client is gone, the
        // parse still ends but nobody hears of it.
        auto *parsing = new QFutureWatcher<ModelList>(this);
        // Connected before setFuture, so that a parse that ends at once is not missed.
        connect(parsing, &QFutureWatcher<ModelList>::finished, parsing, [parsing, deliver] {
            parsing->deleteLater();
            deliver(parsing->result());
        });
        // The task owns the body and a copy of the limits and touches neither the client nor the
        // reply, which belong to the main thread. The body is moved out only after
        // modelListFailure, which may quote it.
        parsing->setFuture(QtConcurrent::run([body = std::move(reading->body), limits] {
            return parsedModelList(body, limits);
        }));
    });
}

QString ChatCompletionsClient::requestRole(const QString &messageRole)
{
    static const QStringList known = {QStringLiteral("system"), QStringLiteral("user"), QStringLiteral("assistant"),
                                      QStringLiteral("function")};
    // The comparison is case-sensitive, so "User" is sent as "system".
    return known.contains(messageRole) ? messageRole : QStringLiteral("system");
}

QByteArray ChatCompletionsClient::chatRequestBody(const QList<ChatEntry> &entries, const Conversation &conversation,
                                                  QString *failure)
{
    agent_sdk::ChatCompletionRequest request;
    request.model = toStd(conversation.model);
    if (!conversation.prompt.isEmpty())
        request.messages.push_back({"system", toStd(conversation.prompt), std::nullopt, std::nullopt});
    // Roles are written as given; requestRole is not applied here.
    for (const ChatEntry &entry : entries)
        request.messages.push_back({toStd(entry.role), toStd(entry.content), std::nullopt, std::nullopt});
    request.temperature = conversation.temperature;
    request.topP = conversation.topP;
    request.stream = true;
    try {
        nlohmann::json body = request.toJson();
        body["presence_penalty"] = conversation.presencePenalty;
        body["frequency_penalty"] = conversation.frequencyPenalty;
        // The JSON library writes NaN and infinity as null without an error, so the penalties,
        // which are added after toJson, are checked here before dump.
        if (!std::isfinite(conversation.presencePenalty) || !std::isfinite(conversation.frequencyPenalty))
            throw agent_sdk::WireEncodingError("a penalty is not a finite number");
        const std::string text = body.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const std::exception &error) {
        if (failure)
            *failure = QStringLiteral("The conversation's parameters cannot be sent: %1").arg(QString::fromUtf8(error.what()));
        // An empty result is an unambiguous sign of failure, as even an empty JSON object takes
        // two characters.
        return {};
    }
}

// A refused host or an unwritable parameter also comes back as a stream, made by failed(), so
// callers learn of it the same way as of a failure while sending.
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
    request.setDecompressedSafetyCheckThreshold(ChatServiceFailure::decompressionLimit(m_limits.maximumAnswerBytes));
    // Each send may be billed, and a retry is the user's choice: the body goes out once, and Qt
    // Network's own re-send (after a connection closed without a reply) fails instead.
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Without a buffer Qt cannot work out the length of a sequential upload, which is why the
    // length is set explicitly above.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *upload = new SingleUseUploadDevice(body);
    QNetworkReply *reply = m_network.post(request, upload);
    // The device must last as long as the reply that reads it, and the reply exists only after
    // post(), so it becomes the parent here and deletes the device with itself.
    upload->setParent(reply);
    return new ChatCompletionsStream(reply, m_timeout, target.token, m_limits);
}
