#pragma once

// The chat screen as the layouts host it: a ConversationView of the app's window size in a window
// of its own, over a chat state of its own.

#include "ChatScreen.h"
#include "ChatStateViewModel.h"
#include "TovikManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace ConversationViewWindow {

// Shows the chat screen in `view` and returns it, or nullptr with the reason in `error`. Its chat
// is no longer "Ready", so the timeline keeps what a test puts in it.
inline ChatScreen *open(QQuickView &view, ChatStateViewModel &chatState, QString &error)
{
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{"chatState", QVariant::fromValue(&chatState)},
                               {"viewStore", QVariant::fromValue(chatState.conversationStore())}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Chat/ConversationView.qml")));
    if (view.status() != QQuickView::Ready) {
        error = view.errors().value(0).toString();
        return nullptr;
    }
    view.resize(600, 500);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        error = QStringLiteral("the window was never shown");
        return nullptr;
    }
    auto *screen = view.rootObject()->property("screen").value<ChatScreen *>();
    if (!screen) {
        error = QStringLiteral("the view has no chat screen");
        return nullptr;
    }
    screen->tovikManager()->configure(QString());
    return screen;
}

} // namespace ConversationViewWindow
