#pragma once

#include "ChatMessage.h"
#include "ChatMessageListModel.h"
#include "Conversation.h"
#include "ConversationListModel.h"
#include "Toast.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

#include <optional>

class ChatReplyStreamer;

// The store of the conversation open in a window: the conversation record, its messages (kept
// in ascending creation-time order, equal times in arrival order), the input text, the sending
// flag, the last reply error, the chat screen's sheet and alert flags, toasts and prompt
// templates. It decides the order of the chat, the context window (only messages after the last
// "new_session" marker, at most the conversation's context count) and how a delete tidies
// trailing markers.
class ConversationViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Conversation conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    Q_PROPERTY(ChatMessageListModel *messageModel READ messageModel CONSTANT)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool isSending READ isSending WRITE setIsSending NOTIFY isSendingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(bool showAddConversation READ showAddConversation WRITE setShowAddConversation NOTIFY showAddConversationChanged)
    Q_PROPERTY(bool showClearMessageAlert READ showClearMessageAlert WRITE setShowClearMessageAlert NOTIFY showClearMessageAlertChanged)
    Q_PROPERTY(bool showParamEditSheetView READ showParamEditSheetView WRITE setShowParamEditSheetView NOTIFY showParamEditSheetViewChanged)
    Q_PROPERTY(bool showCommands READ showCommands WRITE setShowCommands NOTIFY showCommandsChanged)
    Q_PROPERTY(QVariant toast READ toastVariant WRITE setToastVariant NOTIFY toastChanged)
    Q_PROPERTY(QString tappedMessageId READ tappedMessageId WRITE setTappedMessageId NOTIFY tappedMessageIdChanged)
    Q_PROPERTY(QVariant selectedPrompt READ selectedPromptVariant WRITE setSelectedPromptVariant NOTIFY selectedPromptChanged)
    Q_PROPERTY(QVariantList prompts READ promptsVariant NOTIFY promptsChanged)
    Q_PROPERTY(QVariantList matchingPrompts READ matchingPromptsVariant NOTIFY matchingPromptsChanged)
    Q_PROPERTY(ConversationListModel *matchingPromptModel READ matchingPromptModel CONSTANT)
    Q_PROPERTY(QVariant saveImageToast READ saveImageToastVariant WRITE setSaveImageToastVariant NOTIFY saveImageToastChanged)
    Q_PROPERTY(int currentContextCount READ currentContextCount NOTIFY currentContextCountChanged)
    Q_PROPERTY(QString tovikStatus READ tovikStatus WRITE setTovikStatus NOTIFY tovikStatusChanged)
    Q_PROPERTY(bool isTovikProcessing READ isTovikProcessing WRITE setIsTovikProcessing NOTIFY isTovikProcessingChanged)
    // The rendered export picture of one message (a QImage), or nothing; see ChatExportActions.
    Q_PROPERTY(QVariant shareSnapshot READ shareSnapshot WRITE setShareSnapshot NOTIFY shareSnapshotChanged)

public:
    explicit ConversationViewModel(QObject *parent = nullptr);

    const Conversation &conversation() const { return m_conversation; }
    void setConversation(const Conversation &conversation);

    const QList<ChatMessage> &messages() const { return m_messageModel.messages(); }
    // Replaces the whole chat (a load); the list is put in time order.
    void setMessages(const QList<ChatMessage> &messages);
    ChatMessageListModel *messageModel() { return &m_messageModel; }

    QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);

    bool isSending() const { return m_isSending; }
    void setIsSending(bool sending);

    // The failure of the last chat-completions reply, as its description; empty when none.
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    void setErrorText(const std::optional<QString> &error);

    bool showAddConversation() const { return m_showAddConversation; }
    void setShowAddConversation(bool show);
    bool showClearMessageAlert() const { return m_showClearMessageAlert; }
    void setShowClearMessageAlert(bool show);
    bool showParamEditSheetView() const { return m_showParamEditSheetView; }
    void setShowParamEditSheetView(bool show);
    bool showCommands() const { return m_showCommands; }
    void setShowCommands(bool show);

    std::optional<Toast> toast() const { return m_toast; }
    void setToast(const std::optional<Toast> &toast);
    QVariant toastVariant() const;
    void setToastVariant(const QVariant &toast);

    QString tappedMessageId() const { return m_tappedMessageId; }
    void setTappedMessageId(const QString &id);

    std::optional<Conversation> selectedPrompt() const { return m_selectedPrompt; }
    void setSelectedPrompt(const std::optional<Conversation> &prompt);
    QVariant selectedPromptVariant() const;
    void setSelectedPromptVariant(const QVariant &prompt);

    const QList<Conversation> &prompts() const { return m_prompts; }
    void setPrompts(const QList<Conversation> &prompts);
    QVariantList promptsVariant() const;

    std::optional<Toast> saveImageToast() const { return m_saveImageToast; }
    void setSaveImageToast(const std::optional<Toast> &toast);
    QVariant saveImageToastVariant() const;
    void setSaveImageToastVariant(const QVariant &toast);

    int currentContextCount() const { return m_currentContextCount; }
    void setCurrentContextCount(int count);

    QString tovikStatus() const { return m_tovikStatus; }
    void setTovikStatus(const QString &status);
    bool isTovikProcessing() const { return m_isTovikProcessing; }
    void setIsTovikProcessing(bool processing);

    // The prompt templates (with a non-empty prompt) whose title or prompt contains the typed
    // text, ignoring case and surrounding spaces and tabs; all of them for an empty text.
    QList<Conversation> matchingPrompts() const;
    QVariantList matchingPromptsVariant() const;
    // The same list as a list model, kept current as the text or the templates change.
    ConversationListModel *matchingPromptModel() { return &m_matchingPromptModel; }

    // The messages of the next request's context window, in list order.
    QList<ChatMessage> messagesInContext() const;
    // How many messages that window holds.
    int messagesInContextCount() const;
    // Where the context window of `messages` starts: it holds the newest `contextMessages`
    // (one more while a message is being sent), none before the last new-session marker.
    static qsizetype contextWindowStart(const QList<ChatMessage> &messages, qint64 contextMessages, bool isSending);

    // Replaces the message with the same id, or adds it, keeping the list in time order: an
    // added message goes behind every message of the same time, a replaced one keeps its place
    // among equal times. Costs the same however long the chat when the message is one of the
    // newest (a growing live answer, a new message).
    Q_INVOKABLE void upsertMessage(const ChatMessage &message);
    // Removes the message(s) with this id and tidies the trailing markers.
    Q_INVOKABLE void deleteMessage(const ChatMessage &message);
    Q_INVOKABLE void deleteMessageById(const QString &id);
    Q_INVOKABLE void clearMessages();
    Q_INVOKABLE void resetConversationState();
    // A chat-completions reply failed: stop sending, keep the error, drop the unfinished reply.
    void setError(const QString &errorDescription, const ChatMessage &unfinishedReply);

    // With messages: clears the error, sets the sending flag and streams a new reply to the
    // last message from the chat-completions service (ChatReplyStreamer on
    // ChatCompletionsClient::shared()); else does nothing.
    Q_INVOKABLE void retryLastMessage();
    void streamReply(const QString &replyToId);
    ChatReplyStreamer &replyStreamer();

    QVariant shareSnapshot() const { return m_shareSnapshot; }
    void setShareSnapshot(const QVariant &snapshot);

signals:
    void conversationChanged();
    void messagesChanged();
    void inputTextChanged();
    void isSendingChanged();
    void errorChanged();
    void showAddConversationChanged();
    void showClearMessageAlertChanged();
    void showParamEditSheetViewChanged();
    void showCommandsChanged();
    void toastChanged();
    void tappedMessageIdChanged();
    void selectedPromptChanged();
    void promptsChanged();
    void matchingPromptsChanged();
    void saveImageToastChanged();
    void currentContextCountChanged();
    void tovikStatusChanged();
    void isTovikProcessingChanged();
    void shareSnapshotChanged();

private:
    void refreshContextCount();
    qsizetype rowOfMessage(const QString &id) const;
    void forgetMessageId(const QString &id);

    Conversation m_conversation;
    ChatMessageListModel m_messageModel;   // holds the messages
    QHash<QString, qsizetype> m_idCounts;  // how many messages carry each id
    ConversationListModel m_matchingPromptModel;
    QString m_inputText;
    bool m_isSending = false;
    std::optional<QString> m_error;
    bool m_showAddConversation = false;
    bool m_showClearMessageAlert = false;
    bool m_showParamEditSheetView = false;
    bool m_showCommands = false;
    std::optional<Toast> m_toast;
    QString m_tappedMessageId;
    std::optional<Conversation> m_selectedPrompt;
    QList<Conversation> m_prompts;
    std::optional<Toast> m_saveImageToast;
    int m_currentContextCount = 0;
    QString m_tovikStatus = QStringLiteral("Ready");
    bool m_isTovikProcessing = false;
    QVariant m_shareSnapshot;
    ChatReplyStreamer *m_replyStreamer = nullptr;
};
