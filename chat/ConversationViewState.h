#pragma once

#include "ApprovalRequest.h"
#include "ChatExportActions.h"
#include "ChatStateViewModel.h"
#include "ChatTimelineModel.h"
#include "ChatMessage.h"
#include "Conversation.h"
#include "DelayScheduler.h"
#include "TimelineScrollRules.h"
#include "TovikManager.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsClient;
class ApiKeyStore;
class QSettings;
class SoundManager;

// The chat screen's state and actions, beside ConversationView.qml: the send flow (sound,
// analytics, handing the manager the API key and the store), the command card and the
// selected-prompt chip, the new-session marker and the live context counter, the stop button,
// the header's logo and menu commands, the welcome suggestions, the approval steps, and the
// per-message actions. It owns the screen's TovikManager and timeline. QML only lays out,
// binds and animates.
class ConversationViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConversationViewModel *viewStore READ viewStore WRITE setViewStore NOTIFY viewStoreChanged)
    Q_PROPERTY(ChatStateViewModel *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    Q_PROPERTY(TovikManager *tovikManager READ tovikManager CONSTANT)
    Q_PROPERTY(ChatTimelineModel *timeline READ timeline CONSTANT)
    Q_PROPERTY(ChatExportActions *exportActions READ exportActions CONSTANT)
    Q_PROPERTY(TimelineScrollRules *scrollRules READ scrollRules CONSTANT)
    Q_PROPERTY(bool isMainConversation READ isMainConversation NOTIFY conversationChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY hasMessagesChanged)
    Q_PROPERTY(QString contextCounterText READ contextCounterText NOTIFY contextCounterChanged)
    Q_PROPERTY(bool showContextCounter READ showContextCounter NOTIFY contextCounterChanged)
    Q_PROPERTY(bool showCommandCard READ showCommandCard NOTIFY commandCardChanged)
    Q_PROPERTY(double commnadCardHeight READ commnadCardHeight WRITE setCommnadCardHeight NOTIFY commandCardChanged)
    Q_PROPERTY(double commandCardMaxHeight READ commandCardMaxHeight NOTIFY commandCardChanged)
    Q_PROPERTY(QSizeF size READ size NOTIFY sizeChanged)
    Q_PROPERTY(double inputSidePadding READ inputSidePadding NOTIFY sizeChanged)
    Q_PROPERTY(bool isFocused READ isFocused WRITE setFocused NOTIFY isFocusedChanged)
    Q_PROPERTY(bool tryHardMode READ tryHardMode NOTIFY tryHardModeChanged)
    Q_PROPERTY(QString tryHardMenuTitle READ tryHardMenuTitle NOTIFY tryHardModeChanged)
    Q_PROPERTY(QString tryHardMenuSymbol READ tryHardMenuSymbol NOTIFY tryHardModeChanged)
    Q_PROPERTY(bool isMenuHovered READ isMenuHovered WRITE setMenuHovered NOTIFY isMenuHoveredChanged)
    Q_PROPERTY(bool showApprovalDialog READ showApprovalDialog NOTIFY approvalChanged)
    Q_PROPERTY(bool isApprovalShown READ isApprovalShown NOTIFY approvalChanged)
    Q_PROPERTY(bool isApprovalDecided READ isApprovalDecided NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalTitle READ approvalTitle NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalMessage READ approvalMessage NOTIFY approvalChanged)
    Q_PROPERTY(bool approvalHasCommand READ approvalHasCommand NOTIFY approvalChanged)
    Q_PROPERTY(QString approvalCommand READ approvalCommand NOTIFY approvalChanged)

public:
    static constexpr int refocusDelayMs = 100;
    static constexpr int approvalExitMs = 300;
    static constexpr double commandCardLimit = 180;

    // What the screen uses of the outside world; empty members mean the process-wide ones.
    struct Services {
        DelayScheduler *scheduler = nullptr;
        SoundManager *sounds = nullptr;
        ApiKeyStore *apiKeys = nullptr;
        QSettings *settings = nullptr;
        AnalyticsClient *analytics = nullptr;
        std::function<void()> quitApplication;  // default: the application's ordinary quit
        TovikManager *manager = nullptr;        // default: a manager of the screen's own
    };

    explicit ConversationViewState(QObject *parent = nullptr);
    ConversationViewState(Services services, QObject *parent = nullptr);
    ~ConversationViewState() override;

    ConversationViewModel *viewStore() const { return m_viewStore; }
    void setViewStore(ConversationViewModel *store);
    ChatStateViewModel *chatState() const { return m_chatState; }
    void setChatState(ChatStateViewModel *chatState);
    TovikManager *tovikManager() const { return m_manager; }
    ChatTimelineModel *timeline() const { return m_timeline.get(); }
    ChatExportActions *exportActions() const { return m_exportActions.get(); }
    TimelineScrollRules *scrollRules() const { return m_scrollRules.get(); }

    bool isMainConversation() const;
    bool hasMessages() const;
    // The messages in context after every change of the chat, over the context size.
    QString contextCounterText() const;
    bool showContextCounter() const;
    int contextCount() const { return m_contextCount; }
    bool showCommandCard() const;
    double commnadCardHeight() const { return m_commandCardHeight; }
    void setCommnadCardHeight(double height);
    double commandCardMaxHeight() const;
    QSizeF size() const { return m_size; }
    double inputSidePadding() const { return inputSidePadding(m_size.width()); }
    static double inputSidePadding(double screenWidth);
    bool isFocused() const { return m_isFocused; }
    void setFocused(bool focused);
    bool tryHardMode() const { return m_tryHardMode; }
    QString tryHardMenuTitle() const;
    QString tryHardMenuSymbol() const;
    bool isMenuHovered() const { return m_isMenuHovered; }
    void setMenuHovered(bool hovered);

    // Approval: the card is on screen while the flag is set and a request is held.
    bool showApprovalDialog() const { return m_showApprovalDialog; }
    bool isApprovalShown() const { return m_showApprovalDialog && m_approvalRequest.has_value(); }
    bool isApprovalDecided() const { return m_isApprovalDecided; }
    QString approvalTitle() const { return m_approvalRequest ? m_approvalRequest->title : QString(); }
    QString approvalMessage() const { return m_approvalRequest ? m_approvalRequest->message : QString(); }
    bool approvalHasCommand() const { return m_approvalRequest && m_approvalRequest->command.has_value(); }
    QString approvalCommand() const { return approvalHasCommand() ? *m_approvalRequest->command : QString(); }
    const std::optional<ApprovalRequest> &approvalRequest() const { return m_approvalRequest; }
    // A caller that wants the user's decision sets both values through this.
    void presentApproval(ApprovalRequest request);
    void setShowApprovalDialog(bool show);

    // Life cycle.
    Q_INVOKABLE void handleAppear();
    Q_INVOKABLE void measureSize(double width, double height);
    Q_INVOKABLE void handleConversationChange();
    Q_INVOKABLE void welcomeAppeared();
    Q_INVOKABLE void resetOnAppear();

    // Input bar, welcome view, command card and counter.
    Q_INVOKABLE void sendMessage();
    Q_INVOKABLE void handleTextChange(const QString &text);
    Q_INVOKABLE void restartAgent();
    Q_INVOKABLE void toggleNewSessionMarker();
    Q_INVOKABLE void selectPrompt(const Conversation &conversation);
    Q_INVOKABLE void clearSelectedPrompt();
    Q_INVOKABLE void handleSuggestionTap(int index);

    // Header and menu.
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

    // Approval card buttons: the first click decides; the handler runs 0.3 s later.
    Q_INVOKABLE void chooseApproval(bool approve);
    void approveRequest(const ApprovalRequest &request);
    void denyRequest(const ApprovalRequest &request);

    // Timeline actions.
    Q_INVOKABLE void copyMessage(const ChatMessage &message);
    Q_INVOKABLE void shareMessageImage(const ChatMessage &message);
    Q_INVOKABLE void deleteMessage(const ChatMessage &message);
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void retryLastMessage();

    // The quarantine request for a chat: whether a threat word occurs, and the text sent.
    static bool chatMentionsThreats(const QList<ChatMessage> &messages);
    static QString quarantineRequest(bool threatsFound);
    // The number of messages the next request would carry (what messagesInContext counts).
    static int countMessagesInContext(const QList<ChatMessage> &messages, qint64 contextMessages, bool isSending);

signals:
    void viewStoreChanged();
    void chatStateChanged();
    void conversationChanged();
    void hasMessagesChanged();
    void contextCounterChanged();
    void commandCardChanged();
    void sizeChanged();
    void isFocusedChanged();
    void tryHardModeChanged();
    void isMenuHoveredChanged();
    void approvalChanged();

private:
    void onMessagesChanged();
    void onConversationChanged();
    void refreshContextCount();
    void handOverToManager();
    QString conversationType() const;
    void clearMessages();
    void logEvent(const QString &name, const QVariantMap &parameters);

    Services m_services;
    DelayScheduler &m_scheduler;
    std::unique_ptr<TovikManager> m_ownedManager;
    TovikManager *m_manager = nullptr;
    std::unique_ptr<ChatTimelineModel> m_timeline;
    std::unique_ptr<TimelineScrollRules> m_scrollRules;
    std::unique_ptr<ChatExportActions> m_exportActions;
    QPointer<ConversationViewModel> m_viewStore;
    QPointer<ChatStateViewModel> m_chatState;
    QList<QMetaObject::Connection> m_storeConnections;
    QString m_conversationId;

    bool m_hasMessages = false;
    int m_contextCount = 0;
    double m_commandCardHeight = 0;
    QSizeF m_size;
    bool m_isFocused = false;
    bool m_tryHardMode = false;
    bool m_isMenuHovered = false;
    bool m_showApprovalDialog = false;
    std::optional<ApprovalRequest> m_approvalRequest;
    bool m_isApprovalDecided = false;
};
