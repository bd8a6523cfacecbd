#pragma once

#include "ChatListViewModel.h"
#include "ChatMessageListModel.h"
#include "ChatStateViewModel.h"
#include "ConversationListModel.h"
#include "ConversationViewModel.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The engine's stores as QML types of Tovik.Shell. Each main window makes its own
// ChatStateViewModel in QML; the other stores are reached through it.
struct ChatStateViewModelForeign {
    Q_GADGET
    QML_FOREIGN(ChatStateViewModel)
    QML_NAMED_ELEMENT(ChatStateViewModel)
};

struct ChatListViewModelForeign {
    Q_GADGET
    QML_FOREIGN(ChatListViewModel)
    QML_NAMED_ELEMENT(ChatListViewModel)
    QML_UNCREATABLE("owned by a ChatStateViewModel")
};

struct ConversationViewModelForeign {
    Q_GADGET
    QML_FOREIGN(ConversationViewModel)
    QML_NAMED_ELEMENT(ConversationViewModel)
    QML_UNCREATABLE("owned by a ChatStateViewModel")
};

struct ConversationListModelForeign {
    Q_GADGET
    QML_FOREIGN(ConversationListModel)
    QML_NAMED_ELEMENT(ConversationListModel)
    QML_UNCREATABLE("owned by a ChatListViewModel")
};

struct ChatMessageListModelForeign {
    Q_GADGET
    QML_FOREIGN(ChatMessageListModel)
    QML_NAMED_ELEMENT(ChatMessageListModel)
    QML_UNCREATABLE("owned by a ConversationViewModel")
};
