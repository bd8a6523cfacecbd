#pragma once

#include "ChatMessage.h"
#include "Conversation.h"
#include "Toast.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The engine's records as QML value types, so views read their fields (`chat.title`,
// `toast.message`) and hand them back to the stores unchanged. The engine itself stays free of
// QML; these declarations register its types for every module that imports Tovik.Kit.
struct ConversationValueType {
    Q_GADGET
    QML_FOREIGN(Conversation)
    QML_VALUE_TYPE(conversation)
};

struct ChatMessageValueType {
    Q_GADGET
    QML_FOREIGN(ChatMessage)
    QML_VALUE_TYPE(chatMessage)
};

struct ToastValueType {
    Q_GADGET
    QML_FOREIGN(Toast)
    QML_VALUE_TYPE(toast)
};

// Toast.Error ... Toast.Info for QML.
namespace ToastStyleForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Toast)
QML_NAMED_ELEMENT(ToastStyle)
}
