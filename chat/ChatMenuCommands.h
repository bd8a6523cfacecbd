#pragma once

#include "ChatMessage.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ChatScreen;

// The commands of the chat header: the logo (back to an empty main chat) and the menu's entries
// (try-hard mode, clearing the chat, quarantine, editing the prompt and the model, the Markdown
// export, the Kill Switch), with the clear-messages alert's two answers.
class ChatMenuCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each chat screen has one")
    Q_PROPERTY(bool tryHardMode READ tryHardMode NOTIFY tryHardModeChanged)
    Q_PROPERTY(QString tryHardMenuTitle READ tryHardMenuTitle NOTIFY tryHardModeChanged)
    Q_PROPERTY(QString tryHardMenuSymbol READ tryHardMenuSymbol NOTIFY tryHardModeChanged)
    Q_PROPERTY(bool isMenuHovered READ isMenuHovered WRITE setMenuHovered NOTIFY isMenuHoveredChanged)

public:
    explicit ChatMenuCommands(ChatScreen &screen);

    bool tryHardMode() const { return m_tryHardMode; }
    QString tryHardMenuTitle() const;
    QString tryHardMenuSymbol() const;
    bool isMenuHovered() const { return m_isMenuHovered; }
    void setMenuHovered(bool hovered);

    Q_INVOKABLE void handleLogoTap();
    Q_INVOKABLE void toggleTryHardMode();
    Q_INVOKABLE void clearChat();
    Q_INVOKABLE void requestQuarantine();
    Q_INVOKABLE void editPrompt();
    Q_INVOKABLE void editModel();
    Q_INVOKABLE void exportMarkdown();
    Q_INVOKABLE void killSwitch();
    Q_INVOKABLE void confirmClearMessages();
    Q_INVOKABLE void cancelClearMessages();

    // The quarantine request for a chat: whether a threat word occurs, and the text sent.
    static bool chatMentionsThreats(const QList<ChatMessage> &messages);
    static QString quarantineRequest(bool threatsFound);

signals:
    void tryHardModeChanged();
    void isMenuHoveredChanged();

private:
    ChatScreen &m_screen;
    bool m_tryHardMode = false;
    bool m_isMenuHovered = false;
};
