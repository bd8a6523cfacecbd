#pragma once

#include "ChatMessage.h"

// A chat message with the fields the export and reply tests look at.
inline ChatMessage chatMessage(const QString &id, const QString &role, const QString &content,
                               const QString &replyToId = {}, qint64 timeCreated = 0)
{
    ChatMessage m;
    m.id = id;
    m.role = role;
    m.content = content;
    m.conversationId = QStringLiteral("Tovik.Conversation.Main");
    m.replyToId = replyToId;
    m.timeCreated = timeCreated;
    return m;
}
