#pragma once

#include "ChatCompletionsStream.h"
#include "Conversation.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>

class ApiKeyStore;

// One entry of a chat request: a role ("system", "user", "assistant", "function") and its text.
struct ChatEntry {
    QString role;
    QString content;

    friend bool operator==(const ChatEntry &, const ChatEntry &) = default;
};

// The application's own client for the chat-completions web API: the model list and streamed
// chat completions, through Qt Network on the main loop. The configuration is read anew for
// every call: the key from ApiKeyStore (the keyring, else OPENAI_API_KEY), the host from
// `currentAPIHost` (checked by ApiHostRules; a refused host fails the call without sending
// anything), and the request time-out (60 s; tests shorten it). Redirects are never followed,
// so the bearer key only ever goes to the configured host. Every reply is read within the
// limits and deadlines of ChatServiceLimits.
class ChatCompletionsClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout{60'000};

    explicit ChatCompletionsClient(ApiKeyStore &keys, std::chrono::milliseconds timeout = defaultTimeout,
                                   const ChatServiceLimits &limits = {}, QObject *parent = nullptr);

    // The process-wide client: the one set with setShared (tests, screenshots), else one on the
    // shared key store with the default time-out.
    static ChatCompletionsClient &shared();
    static void setShared(ChatCompletionsClient *client);

    ApiKeyStore &keys() const { return m_keys; }

    // The stored host (with or without a scheme) while the keyring holds a user key and a host
    // is stored under "Zelbit.apiHost"; else the service's default base URL.
    QString currentAPIHost() const;

    struct ModelList {
        QStringList models;  // the chat model names, sorted (chatModelNames)
        QString failure;     // empty on success
        bool succeeded() const { return failure.isEmpty(); }
    };
    // Lists the service's models; `done` runs on the main loop, unless `context` is gone by then.
    void fetchModels(QObject *context, std::function<void(const ModelList &)> done);

    // Starts a streamed chat completion for `conversation` (model and parameters; its prompt,
    // when not empty, goes first as a "system" entry) with `entries`. The caller owns the stream.
    ChatCompletionsStream *makeChatStream(const QList<ChatEntry> &entries, const Conversation &conversation);

    // The ids that name chat models: those containing "gpt" (case-sensitive), in character-code order.
    static QStringList chatModelNames(const QStringList &ids);
    // The request role of a chat message's role; unlisted roles are sent as "system".
    static QString requestRole(const QString &messageRole);
    // The JSON body of the streamed chat request; empty with `failure` set when a parameter
    // cannot be written (a number that is not finite).
    static QByteArray chatRequestBody(const QList<ChatEntry> &entries, const Conversation &conversation,
                                      QString *failure);

private:
    struct Target {
        QUrl url;
        QString token;
        QString failure;
    };
    Target targetFor(const QString &path) const;
    void requestModels(QObject *context, std::function<void(const ModelList &)> done);
    QNetworkRequest requestFor(const Target &target) const;

    ApiKeyStore &m_keys;
    std::chrono::milliseconds m_timeout;
    ChatServiceLimits m_limits;
    QNetworkAccessManager m_network;
};
