#pragma once

#include "Conversation.h"
#include "ChatMessage.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ChatScreen;
class ConversationViewModel;

// The chat's composer: sending the input text (sound, analytics, handing the manager the API key
// and the store), the text's changes that open the command card, the card's stored prompts and
// the selected-prompt chip, the new-session marker and the live context counter, the stop button
// and the welcome suggestions, and the input field's focus.
class ChatComposer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each chat screen has one")
    Q_PROPERTY(QString contextCounterText READ contextCounterText NOTIFY contextCounterChanged)
    Q_PROPERTY(bool showContextCounter READ showContextCounter NOTIFY contextCounterChanged)
    Q_PROPERTY(bool showCommandCard READ showCommandCard NOTIFY commandCardChanged)
    Q_PROPERTY(double commnadCardHeight READ commnadCardHeight WRITE setCommnadCardHeight NOTIFY commandCardChanged)
    Q_PROPERTY(double commandCardMaxHeight READ commandCardMaxHeight NOTIFY commandCardChanged)
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused NOTIFY isFocusedChanged)

public:
    static constexpr int refocusDelayMs = 100;
    static constexpr double commandCardLimit = 180;

    explicit ChatComposer(ChatScreen &screen);

    // Follows the store's changes that move the counter and the command card; the screen
    // passes on those of the messages and of the conversation.
    void setStore(ConversationViewModel *store);
    void refreshContextCount();
    void conversationChanged();

    // The messages in context after every change of the chat, over the context size.
    QString contextCounterText() const;
    bool showContextCounter() const;
    int contextCount() const { return m_contextCount; }
    bool showCommandCard() const;
    double commnadCardHeight() const { return m_commandCardHeight; }
    void setCommnadCardHeight(double height);
    double commandCardMaxHeight() const;
    bool isFocused() const { return m_isFocused; }
    void setFocused(bool focused);

    Q_INVOKABLE void sendMessage();
    Q_INVOKABLE void handleTextChange(const QString &text);
    Q_INVOKABLE void restartAgent();
    Q_INVOKABLE void toggleNewSessionMarker();
    Q_INVOKABLE void selectPrompt(const Conversation &conversation);
    Q_INVOKABLE void clearSelectedPrompt();
    Q_INVOKABLE void handleSuggestionTap(int index);

    // The number of messages the next request would carry (what messagesInContext counts).
    static int countMessagesInContext(const QList<ChatMessage> &messages, qint64 contextMessages, bool isSending);

signals:
    void contextCounterChanged();
    void commandCardChanged();
    void isFocusedChanged();

private:
    ChatScreen &m_screen;
    QPointer<ConversationViewModel> m_store;
    QList<QMetaObject::Connection> m_storeConnections;
    int m_contextCount = 0;
    double m_commandCardHeight = 0;
    bool m_isFocused = false;
};
