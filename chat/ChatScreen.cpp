/*
 * Builds the chat screen's parts and keeps them pointed at the open conversation. The constructor
 * picks injected services or defaults, then creates the timeline and scroll rules around the
 * manager, and the working parts around the screen itself. A conversation enters through
 * setViewStore, which moves the signal connections and passes the store on to the parts that read
 * it. From then on the store's signals drive the cached m_hasMessages and m_conversationId, which
 * show whether a change matters. The life-cycle methods reset the store or tie it to the manager.
 */
#include "ChatScreen.h"

#include "AnalyticsClient.h"
#include "ApiKeyStore.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "SoundManager.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>

namespace {

// Matched exactly against the manager's status text in resetOnAppear; if the manager worded it
// differently, the launch reset would not run.
const QString readyStatus = QStringLiteral("Ready");

} // namespace

ChatScreen::ChatScreen(QObject *parent) : ChatScreen(Services{}, parent) {}

// The scheduler is chosen from m_services, not from the moved-from parameter, which works because
// m_services is declared before m_scheduler.
ChatScreen::ChatScreen(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_scheduler(m_services.scheduler ? *m_services.scheduler : DelayScheduler::mainThread())
{
    // An injected manager is not owned: m_ownedManager stays null and the caller must keep the
    // manager alive as long as the screen.
    if (m_services.manager) {
        m_manager = m_services.manager;
    } else {
        m_ownedManager = std::make_unique<TovikManager>();
        m_manager = m_ownedManager.get();
    }
    if (!m_services.quitApplication)
        m_services.quitApplication = [] { QCoreApplication::quit(); };
    // Order matters here: the parts that take *this receive a half-built screen. The composer, for
    // example, is created while approval() still returns null.
    m_timeline = std::make_unique<ChatTimelineModel>();
    m_timeline->setLiveBuffer(m_manager->liveMessageBuffer());
    m_scrollRules = std::make_unique<TimelineScrollRules>(m_scheduler);
    m_scrollRules->setManager(m_manager);
    m_exportActions = std::make_unique<ChatExportActions>();
    m_composer = std::make_unique<ChatComposer>(*this);
    m_approval = std::make_unique<ApprovalController>(m_scheduler);
    m_menuCommands = std::make_unique<ChatMenuCommands>(*this);
    m_messageActions = std::make_unique<MessageActions>(*this);
}

ChatScreen::~ChatScreen()
{
    // The views go before the manager whose buffer they read.
    m_timeline.reset();
    // The remaining parts are destroyed after this body, so their destructors can no longer count
    // on timeline() or scrollRules().
    m_scrollRules.reset();
}

// ---- inputs ------------------------------------------------------------------------------

void ChatScreen::setViewStore(ConversationViewModel *store)
{
    if (m_viewStore == store)
        return;
    for (const auto &connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    m_viewStore = store;
    // Recording the id here means that a later change signal with the same id is not mistaken for
    // a switch of conversation.
    m_conversationId = store ? store->conversation().id : QString();
    if (store) {
        m_storeConnections = {
            connect(store, &ConversationViewModel::messagesChanged, this, &ChatScreen::onMessagesChanged),
            connect(store, &ConversationViewModel::conversationChanged, this, &ChatScreen::onConversationChanged),
            connect(store->messageModel(), &ChatMessageListModel::aboutToEmpty, this, &ChatScreen::messagesAboutToEmpty),
        };
    }
    m_timeline->setMessageModel(store ? store->messageModel() : nullptr);
    m_scrollRules->setStore(store);
    m_exportActions->setStore(store);
    // The cache must match the new store before its next messagesChanged, or that signal would be
    // compared with the previous conversation's state.
    m_hasMessages = hasMessages();
    m_composer->setStore(store);
    emit viewStoreChanged();
    emit conversationChanged();
    emit hasMessagesChanged();
    emit m_composer->commandCardChanged();
    emit m_composer->contextCounterChanged();
}

void ChatScreen::setChatState(ChatStateViewModel *chatState)
{
    if (m_chatState == chatState)
        return;
    m_chatState = chatState;
    emit chatStateChanged();
}

void ChatScreen::onMessagesChanged()
{
    // Going from 3 to 4 messages emits nothing; going from 1 to 0 does.
    const bool has = hasMessages();
    if (has != m_hasMessages) {
        m_hasMessages = has;
        emit hasMessagesChanged();
    }
    m_composer->refreshContextCount();
}

void ChatScreen::onConversationChanged()
{
    const QString id = m_viewStore ? m_viewStore->conversation().id : QString();
    // The signal also comes when the id stays the same, and only a new id resets state. The id is
    // stored before the reset, so a change signal raised by the reset itself does not start
    // another.
    if (id != m_conversationId) {
        m_conversationId = id;
        handleConversationChange();
    }
    m_composer->refreshContextCount();
    emit conversationChanged();
    m_composer->conversationChanged();
}

// ---- derived values ----------------------------------------------------------------------

bool ChatScreen::isMainConversation() const
{
    return m_viewStore && m_viewStore->conversation().id == QLatin1String(Conversation::mainId);
}

bool ChatScreen::hasMessages() const
{
    return m_viewStore && !m_viewStore->messages().isEmpty();
}

double ChatScreen::inputSidePadding(double screenWidth)
{
    // Three percent of the width, kept within 8 to 16: 200 gives 8, 400 gives 12, 1000 gives 16.
    // Before the first measurement the width is -1, which gives 8.
    return std::clamp(screenWidth * 0.03, 8.0, 16.0);
}

// ---- what the parts share ----------------------------------------------------------------

SoundManager &ChatScreen::sounds() const
{
    return m_services.sounds ? *m_services.sounds : SoundManager::shared();
}

QSettings &ChatScreen::settings() const
{
    return m_services.settings ? *m_services.settings : sharedUserDefaults();
}

QString ChatScreen::conversationType() const
{
    return isMainConversation() ? QStringLiteral("main") : QStringLiteral("custom");
}

void ChatScreen::logEvent(const QString &name, const QVariantMap &parameters) const
{
    AnalyticsClient &analytics = m_services.analytics ? *m_services.analytics : AnalyticsClient::shared();
    analytics.logEvent(name, parameters);
}

void ChatScreen::clearMessages()
{
    if (m_viewStore)
        m_viewStore->clearMessages();
}

void ChatScreen::handOverToManager()
{
    ApiKeyStore &keys = m_services.apiKeys ? *m_services.apiKeys : ApiKeyStore::shared();
    m_manager->configure(keys.configuredApiKey());
    m_manager->setConversationViewModel(m_viewStore);
}

// ---- life cycle --------------------------------------------------------------------------

void ChatScreen::handleAppear()
{
    if (!m_viewStore)
        return;
    m_viewStore->setMessages({});
    m_viewStore->setCurrentContextCount(0);
}

void ChatScreen::measureSize(double width, double height)
{
    // QSizeF compares with a small tolerance, so rounding noise from layout does not emit
    // sizeChanged.
    const QSizeF size(width, height);
    if (m_size == size)
        return;
    m_size = size;
    emit sizeChanged();
}

void ChatScreen::handleConversationChange()
{
    if (m_viewStore)
        m_viewStore->resetConversationState();
}

void ChatScreen::welcomeAppeared()
{
    Diagnostics::print(QStringLiteral("🔍 DEBUG: Welcome view appeared - NOT clearing session data"));
}

void ChatScreen::resetOnAppear()
{
    // With a different status, both the manager's setup and the messages stay as they are.
    if (m_manager->status() != readyStatus)
        return;
    handOverToManager();
    clearMessages();
    Diagnostics::print(QStringLiteral("🔍 DEBUG: Cleared all chat history on app launch"));
}
