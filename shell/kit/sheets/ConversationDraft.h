#pragma once

#include "Conversation.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The conversation editor's save rule: from the typed name and prompt, build the conversation
// to hand to the caller. An empty name (nothing typed; blanks count as a name) saves nothing.
// A new conversation gets a fresh id, the default parameters and the current time; an edited
// one keeps its id, parameters, cost and times and takes the typed name and prompt.
class ConversationDraft : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static std::optional<Conversation> toConversation(const std::optional<Conversation> &editing,
                                                      const QString &title, const QString &prompt);

    // QML form: `editing` is a Conversation or null; returns a Conversation or null.
    Q_INVOKABLE static QVariant save(const QVariant &editing, const QString &title, const QString &prompt);
    Q_INVOKABLE static bool canSave(const QString &title) { return !title.isEmpty(); }
    // The hint shown in the empty prompt editor.
    Q_INVOKABLE static QString promptHint();
};
