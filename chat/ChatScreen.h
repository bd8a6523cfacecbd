#pragma once

#include "ApprovalController.h"
#include "ChatComposer.h"
#include "ChatExportActions.h"
#include "ChatMenuCommands.h"
#include "ChatStateViewModel.h"
#include "ChatTimelineModel.h"
#include "DelayScheduler.h"
#include "MessageActions.h"
#include "TimelineScrollRules.h"
#include "TovikManager.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class AnalyticsClient;
class ApiKeyStore;
class QSettings;
class SoundManager;

// The chat screen beside ConversationView.qml: it is handed the open conversation's store and
// the window's conversation state, owns the screen's TovikManager, timeline and scroll rules,
// runs what happens when the screen appears, is measured or the conversation changes, and holds
// the objects that do the screen's work: the composer, the approval controller, the menu's
// commands and the per-message actions. QML only lays out, binds and animates.
class ChatScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConversationViewModel *viewStore READ viewStore WRITE setViewStore NOTIFY viewStoreChanged)
    Q_PROPERTY(ChatStateViewModel *chatState READ chatState WRITE setChatState NOTIFY chatStateChanged)
    Q_PROPERTY(TovikManager *tovikManager READ tovikManager CONSTANT)
    Q_PROPERTY(ChatTimelineModel *timeline READ timeline CONSTANT)
    Q_PROPERTY(ChatExportActions *exportActions READ exportActions CONSTANT)
    Q_PROPERTY(TimelineScrollRules *scrollRules READ scrollRules CONSTANT)
    Q_PROPERTY(ChatComposer *composer READ composer CONSTANT)
    Q_PROPERTY(ApprovalController *approval READ approval CONSTANT)
    Q_PROPERTY(ChatMenuCommands *menuCommands READ menuCommands CONSTANT)
    Q_PROPERTY(MessageActions *messageActions READ messageActions CONSTANT)
    Q_PROPERTY(bool isMainConversation READ isMainConversation NOTIFY conversationChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY hasMessagesChanged)
    Q_PROPERTY(QSizeF size READ size NOTIFY sizeChanged)
    Q_PROPERTY(double inputSidePadding READ inputSidePadding NOTIFY sizeChanged)

public:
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

    explicit ChatScreen(QObject *parent = nullptr);
    ChatScreen(Services services, QObject *parent = nullptr);
    ~ChatScreen() override;

    ConversationViewModel *viewStore() const { return m_viewStore; }
    void setViewStore(ConversationViewModel *store);
    ChatStateViewModel *chatState() const { return m_chatState; }
    void setChatState(ChatStateViewModel *chatState);
    TovikManager *tovikManager() const { return m_manager; }
    ChatTimelineModel *timeline() const { return m_timeline.get(); }
    ChatExportActions *exportActions() const { return m_exportActions.get(); }
    TimelineScrollRules *scrollRules() const { return m_scrollRules.get(); }
    ChatComposer *composer() const { return m_composer.get(); }
    ApprovalController *approval() const { return m_approval.get(); }
    ChatMenuCommands *menuCommands() const { return m_menuCommands.get(); }
    MessageActions *messageActions() const { return m_messageActions.get(); }

    bool isMainConversation() const;
    bool hasMessages() const;
    QSizeF size() const { return m_size; }
    double inputSidePadding() const { return inputSidePadding(m_size.width()); }
    static double inputSidePadding(double screenWidth);

    Q_INVOKABLE void handleAppear();
    Q_INVOKABLE void measureSize(double width, double height);
    Q_INVOKABLE void handleConversationChange();
    Q_INVOKABLE void welcomeAppeared();
    Q_INVOKABLE void resetOnAppear();

    // What the screen's parts share.
    const Services &services() const { return m_services; }
    DelayScheduler &scheduler() const { return m_scheduler; }
    SoundManager &sounds() const;
    QSettings &settings() const;
    void logEvent(const QString &name, const QVariantMap &parameters) const;
    // "main" or "custom", as the analytics events name the open conversation.
    QString conversationType() const;
    void clearMessages();
    // Gives the manager the configured API key and the open conversation's store.
    void handOverToManager();

signals:
    void viewStoreChanged();
    void chatStateChanged();
    void conversationChanged();
    void hasMessagesChanged();
    // The chat's last messages are about to go; the timeline still shows them.
    void messagesAboutToEmpty();
    void sizeChanged();

private:
    void onMessagesChanged();
    void onConversationChanged();

    Services m_services;
    DelayScheduler &m_scheduler;
    std::unique_ptr<TovikManager> m_ownedManager;
    TovikManager *m_manager = nullptr;
    std::unique_ptr<ChatTimelineModel> m_timeline;
    std::unique_ptr<TimelineScrollRules> m_scrollRules;
    std::unique_ptr<ChatExportActions> m_exportActions;
    std::unique_ptr<ChatComposer> m_composer;
    std::unique_ptr<ApprovalController> m_approval;
    std::unique_ptr<ChatMenuCommands> m_menuCommands;
    std::unique_ptr<MessageActions> m_messageActions;
    QPointer<ConversationViewModel> m_viewStore;
    QPointer<ChatStateViewModel> m_chatState;
    QList<QMetaObject::Connection> m_storeConnections;
    QString m_conversationId;
    bool m_hasMessages = false;
    QSizeF m_size;
};
