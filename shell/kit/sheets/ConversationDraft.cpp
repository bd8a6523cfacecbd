/*
 * Builds the conversation to save from the typed fields, either as a changed copy of an existing
 * record or as a new one. The QML form unpacks its variant, applies the same C++ rule and packs
 * the result again.
 */
#include "ConversationDraft.h"

#include "RecordClock.h"

std::optional<Conversation> ConversationDraft::toConversation(const std::optional<Conversation> &editing,
                                                              const QString &title, const QString &prompt)
{
    if (title.isEmpty())
        return std::nullopt;
    if (editing) {
        Conversation edited = *editing;
        edited.title = title;
        edited.prompt = prompt;
        return edited;
    }
    // A UUID in its standard text form (RecordClock makes them upper case, as chat records are).
    return Conversation::withDefaults(RecordClock::newUuidString(), title, prompt);
}

QVariant ConversationDraft::save(const QVariant &editing, const QString &title, const QString &prompt)
{
    std::optional<Conversation> existing;
    // The exact type is required, not just a possible conversion. Null or any other type leaves
    // this empty, so a new conversation is made.
    if (editing.canConvert<Conversation>() && editing.metaType() == QMetaType::fromType<Conversation>())
        existing = editing.value<Conversation>();
    const std::optional<Conversation> result = toConversation(existing, title, prompt);
    // An empty title comes back as an invalid QVariant.
    return result ? QVariant::fromValue(*result) : QVariant();
}

QString ConversationDraft::promptHint()
{
    return QStringLiteral("Prompt (the prompt content helps set the behavior of the assistant. e.g. "
                          "'You are a careful security analyst who explains every finding in plain words.' )");
}
