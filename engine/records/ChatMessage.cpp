/*
 * Builds the marker as an ordinary message with a fresh id, no text and the current second, so it
 * sorts among the others by time.
 */
#include "ChatMessage.h"

#include "RecordClock.h"

ChatMessage ChatMessage::newSessionMarker(const QString &conversationId)
{
    return ChatMessage{
        .id = RecordClock::newUuidString(),
        .role = QStringLiteral("new_session"),
        .content = QString(),
        .conversationId = conversationId,
        .replyToId = QString(),
        .model = QStringLiteral("gpt-3.5-turbo"),
        .timeCreated = RecordClock::nowSeconds(),
        .timeRemoved = 0,
    };
}
