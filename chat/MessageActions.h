#pragma once

#include "ChatMessage.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ChatScreen;

// What the timeline's rows ask of the chat: copying, sharing as a picture and deleting one
// message, and the error row's retry and dismiss.
class MessageActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each chat screen has one")

public:
    explicit MessageActions(ChatScreen &screen);

    Q_INVOKABLE void copyMessage(const ChatMessage &message);
    Q_INVOKABLE void shareMessageImage(const ChatMessage &message);
    Q_INVOKABLE void deleteMessage(const ChatMessage &message);
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void retryLastMessage();

private:
    ChatScreen &m_screen;
};
