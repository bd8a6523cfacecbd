#pragma once

#include "ChatListViewModel.h"
#include "ChatMessageListModel.h"
#include "ChatStateViewModel.h"
#include "CodexRunner.h"
#include "ConversationListModel.h"
#include "ConversationViewModel.h"
#include "LiveMessageBuffer.h"
#include "TerminalManager.h"
#include "TovikManager.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The engine's stores and run objects as QML types of Tovik.Kit, so every view module (the
// shell and the chat screen) can name them. Each main window makes its own ChatStateViewModel
// and each chat screen its own TovikManager; the other objects are reached through those.
struct ChatStateViewModelForeign {
    Q_GADGET
    QML_FOREIGN(ChatStateViewModel)
    QML_NAMED_ELEMENT(ChatStateViewModel)
};

struct TovikManagerForeign {
    Q_GADGET
    QML_FOREIGN(TovikManager)
    QML_NAMED_ELEMENT(TovikManager)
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

struct LiveMessageBufferForeign {
    Q_GADGET
    QML_FOREIGN(LiveMessageBuffer)
    QML_NAMED_ELEMENT(LiveMessageBuffer)
    QML_UNCREATABLE("owned by a TovikManager")
};

struct TerminalManagerForeign {
    Q_GADGET
    QML_FOREIGN(TerminalManager)
    QML_NAMED_ELEMENT(TerminalManager)
    QML_UNCREATABLE("owned by a TovikManager")
};

struct CodexRunnerForeign {
    Q_GADGET
    QML_FOREIGN(CodexRunner)
    QML_NAMED_ELEMENT(CodexRunner)
    QML_UNCREATABLE("owned by a TovikManager")
};
