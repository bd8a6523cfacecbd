#pragma once

#include <QMetaType>
#include <QString>

// One entry of a chat. A plain value: copied between stores, orchestrator and views,
// identified by `id` and compared field by field.
struct ChatMessage {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString conversationId MEMBER conversationId)
    Q_PROPERTY(QString replyToId MEMBER replyToId)
    Q_PROPERTY(QString model MEMBER model)
    Q_PROPERTY(qint64 timeCreated MEMBER timeCreated)
    Q_PROPERTY(qint64 timeRemoved MEMBER timeRemoved)

public:
    QString id;
    QString role;            // "user", "assistant", "system", "function" or the marker "new_session"
    QString content;         // Markdown for assistant messages; empty for a marker
    QString conversationId;
    QString replyToId;
    QString model;
    qint64 timeCreated = 0;  // whole seconds since the Unix epoch; the sort key of a chat
    qint64 timeRemoved = 0;  // always 0: a deleted message is removed, never marked

    // A marker that limits the context counted for a conversation to the messages after it.
    static ChatMessage newSessionMarker(const QString &conversationId);

    bool isNewSessionMarker() const { return role == QLatin1String("new_session"); }

    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;
};

Q_DECLARE_METATYPE(ChatMessage)
