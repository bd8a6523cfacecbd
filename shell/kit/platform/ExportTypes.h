#pragma once

#include "ChatExportActions.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// The chat export actions as a QML type of Tovik.Kit: the chat screen makes one for its store
// (`ChatExportActions { store: viewStore }`) and calls makeShareSnapshot, saveImage and
// exportMarkdown on it.
struct ChatExportActionsForeign {
    Q_GADGET
    QML_FOREIGN(ChatExportActions)
    QML_NAMED_ELEMENT(ChatExportActions)
};
