/*
 * Stamps a conversation with the current second and leaves the fields that are not passed in at
 * the struct's defaults.
 */
#include "Conversation.h"

#include "RecordClock.h"

Conversation Conversation::withDefaults(const QString &id, const QString &title, const QString &prompt)
{
    Conversation conversation;
    conversation.id = id;
    conversation.title = title;
    conversation.prompt = prompt;
    conversation.timeCreated = RecordClock::nowSeconds();
    return conversation;
}

const Conversation &defaultMainConversation()
{
    // Initialised once even if threads race here, so its timeCreated is the moment of first use.
    static const Conversation main =
        Conversation::withDefaults(QString::fromLatin1(Conversation::mainId), QString(), QString());
    return main;
}
