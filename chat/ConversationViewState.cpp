/*
 * Turns user actions on the chat screen into calls on the conversation store and the agent
 * manager, and turns the store's signals back into change signals that QML bindings follow.
 * setViewStore is the hub: it connects a store's signals and passes the store on to the timeline,
 * scroll rules and export actions. A sent message goes from the store's input text into the store
 * as a user message and then to the manager as plain text. An approval is presented, decided once,
 * and carried out after a scheduled delay. The store may be absent, so the methods that use it
 * test for null first.
 */
#include "ConversationViewState.h"

#include "AnalyticsClient.h"
#include "ApiKeyStore.h"
#include "ChatStateViewModel.h"
#include "ChatTimelineModel.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "Pasteboard.h"
#include "RecordClock.h"
#include "SoundManager.h"
#include "SuggestionItems.h"
#include "TimelineScrollRules.h"
#include "TovikManager.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>

namespace {

// Compared with the manager's status text in sendMessage and resetOnAppear. It must match that
// text exactly, or the API key and the store are not handed over there.
const QString readyStatus = QStringLiteral("Ready");
// The constructor loads the mode under this key and toggleTryHardMode saves it there. Changing the
// text would make a stored choice read as the default, false.
const QString tryHardModeKey = QStringLiteral("tryHardMode");

} // namespace

ConversationViewState::ConversationViewState(QObject *parent) : ConversationViewState(Services{}, parent) {}

// The scheduler reference is bound from m_services, not from the moved-from parameter, so
// m_services must stay declared before m_scheduler in the class.
ConversationViewState::ConversationViewState(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_scheduler(m_services.scheduler ? *m_services.scheduler : DelayScheduler::mainThread())
{
    if (m_services.manager) {
        // A manager passed in is not owned here and is held as a raw pointer, so it must outlive
        // this object.
        m_manager = m_services.manager;
    } else {
        m_ownedManager = std::make_unique<TovikManager>();
        m_manager = m_ownedManager.get();
    }
    // Filled in once so that killSwitch can call it without a test; calling an empty std::function
    // would throw.
    if (!m_services.quitApplication)
        m_services.quitApplication = [] { QCoreApplication::quit(); };
    m_timeline = std::make_unique<ChatTimelineModel>();
    // The buffer belongs to the manager, so the manager has to be chosen before this point.
    m_timeline->setLiveBuffer(m_manager->liveMessageBuffer());
    m_scrollRules = std::make_unique<TimelineScrollRules>(m_scheduler);
    m_scrollRules->setManager(m_manager);
    m_exportActions = std::make_unique<ChatExportActions>();
    QSettings &settings = m_services.settings ? *m_services.settings : sharedUserDefaults();
    m_tryHardMode = settings.value(tryHardModeKey, false).toBool();
}

ConversationViewState::~ConversationViewState()
{
    // The views go before the manager whose buffer they read.
    m_timeline.reset();
    m_scrollRules.reset();
}

// ---- inputs ------------------------------------------------------------------------------

void ConversationViewState::setViewStore(ConversationViewModel *store)
{
    if (m_viewStore == store)
        return;
    // The old store's connections go first. Otherwise its later signals would still reach this
    // object and be handled as if they came from the new store.
    for (const auto &connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    m_viewStore = store;
    // Recorded at once, so the new store's first conversationChanged for the same id is taken as
    // an edit and not as a switch that resets its state.
    m_conversationId = store ? store->conversation().id : QString();
    if (store) {
        m_storeConnections = {
            connect(store, &ConversationViewModel::messagesChanged, this, &ConversationViewState::onMessagesChanged),
            connect(store, &ConversationViewModel::conversationChanged, this,
                    &ConversationViewState::onConversationChanged),
            connect(store, &ConversationViewModel::isSendingChanged, this,
                    &ConversationViewState::refreshContextCount),
            connect(store, &ConversationViewModel::selectedPromptChanged, this,
                    &ConversationViewState::contextCounterChanged),
            connect(store, &ConversationViewModel::showCommandsChanged, this,
                    &ConversationViewState::commandCardChanged),
            connect(store, &ConversationViewModel::matchingPromptsChanged, this,
                    &ConversationViewState::commandCardChanged),
        };
    }
    m_timeline->setMessageModel(store ? store->messageModel() : nullptr);
    m_scrollRules->setStore(store);
    m_exportActions->setStore(store);
    // Brought up to date before the signals below, so onMessagesChanged next compares with this
    // store's state and not the previous one's.
    m_hasMessages = hasMessages();
    refreshContextCount();
    // Emitted without comparing values: a different store can change what each of these bindings
    // shows, and a needless signal only makes QML read the value again.
    emit viewStoreChanged();
    emit conversationChanged();
    emit hasMessagesChanged();
    emit commandCardChanged();
    emit contextCounterChanged();
}

void ConversationViewState::setChatState(ChatStateViewModel *chatState)
{
    if (m_chatState == chatState)
        return;
    m_chatState = chatState;
    emit chatStateChanged();
}

// hasMessagesChanged is raised only when the chat goes from empty to filled or back, so going from
// 3 to 4 messages updates the counter alone.
void ConversationViewState::onMessagesChanged()
{
    const bool has = hasMessages();
    if (has != m_hasMessages) {
        m_hasMessages = has;
        emit hasMessagesChanged();
    }
    refreshContextCount();
}

// The store's signal also comes for edits that keep the id, such as a new context size. Only a
// different id resets the conversation state.
void ConversationViewState::onConversationChanged()
{
    const QString id = m_viewStore ? m_viewStore->conversation().id : QString();
    if (id != m_conversationId) {
        // Stored before the reset, so if resetting raises the same signal again, the ids already
        // match and the reset does not repeat.
        m_conversationId = id;
        handleConversationChange();
    }
    refreshContextCount();
    emit conversationChanged();
    emit contextCounterChanged();  // the context size may have changed
}

// ---- derived values ----------------------------------------------------------------------

bool ConversationViewState::isMainConversation() const
{
    // False without a store too, so conversationType then reports "custom".
    return m_viewStore && m_viewStore->conversation().id == QLatin1String(Conversation::mainId);
}

bool ConversationViewState::hasMessages() const
{
    return m_viewStore && !m_viewStore->messages().isEmpty();
}

int ConversationViewState::countMessagesInContext(const QList<ChatMessage> &messages, qint64 contextMessages,
                                                  bool isSending)
{
    // contextWindowStart gives the index of the first message in context, and everything from
    // there to the end counts. With 10 messages and a start of 6, the result is 4.
    return int(messages.size() - ConversationViewModel::contextWindowStart(messages, contextMessages, isSending));
}

// The counter follows every change of the chat, not only markers and clears.
void ConversationViewState::refreshContextCount()
{
    int count = 0;
    if (m_viewStore) {
        count = m_viewStore->messagesInContextCount();
        // Written to the store even when the count is unchanged here, because the store's copy can
        // be set elsewhere, as handleAppear does. Only the signal below depends on a difference.
        m_viewStore->setCurrentContextCount(count);
    }
    if (count == m_contextCount)
        return;
    m_contextCount = count;
    emit contextCounterChanged();
}

// Gives, for example, "3/10" for three messages in context and a context size of ten, and "0/0"
// without a store.
QString ConversationViewState::contextCounterText() const
{
    const qint64 size = m_viewStore ? m_viewStore->conversation().contextMessages : 0;
    return QString::number(m_contextCount) + QLatin1Char('/') + QString::number(size);
}

// Hidden while a prompt is selected and when the context size is 0.
bool ConversationViewState::showContextCounter() const
{
    return m_viewStore && !m_viewStore->selectedPrompt() && m_viewStore->conversation().contextMessages > 0;
}

bool ConversationViewState::showCommandCard() const
{
    return m_viewStore && m_viewStore->showCommands() && !m_viewStore->matchingPrompts().isEmpty();
}

void ConversationViewState::setCommnadCardHeight(double height)
{
    // A layout that reports the same height again raises no signal, which keeps a binding on this
    // value from running in circles.
    if (m_commandCardHeight == height)
        return;
    m_commandCardHeight = height;
    emit commandCardChanged();
}

// Caps the card at commandCardLimit: a measured height of 90 stays 90, while 240 becomes 180.
double ConversationViewState::commandCardMaxHeight() const
{
    return std::min(commandCardLimit, m_commandCardHeight);
}

// Three percent of the width, held between 8 and 16. A width of 400 gives 12, 200 would give 6 and
// is raised to 8, and 1000 would give 30 and is cut to 16.
double ConversationViewState::inputSidePadding(double screenWidth)
{
    return std::clamp(screenWidth * 0.03, 8.0, 16.0);
}

void ConversationViewState::setFocused(bool focused)
{
    if (m_isFocused == focused)
        return;
    m_isFocused = focused;
    // The scroll rules hear of the change before QML does. The guard above means they are told
    // only of real changes, not of a repeated focus request.
    m_scrollRules->handleFocusChange(focused);
    emit isFocusedChanged();
}

// Names what a click will do, not the current state, so the text is "Disable" while the mode is
// on. The symbol below follows the same rule.
QString ConversationViewState::tryHardMenuTitle() const
{
    return m_tryHardMode ? QStringLiteral("Disable Try Hard Mode") : QStringLiteral("Enable Try Hard Mode");
}

QString ConversationViewState::tryHardMenuSymbol() const
{
    return m_tryHardMode ? QStringLiteral("bolt.slash.fill") : QStringLiteral("bolt.fill");
}

void ConversationViewState::setMenuHovered(bool hovered)
{
    if (m_isMenuHovered == hovered)
        return;
    m_isMenuHovered = hovered;
    emit isMenuHoveredChanged();
}

QString ConversationViewState::conversationType() const
{
    return isMainConversation() ? QStringLiteral("main") : QStringLiteral("custom");
}

void ConversationViewState::logEvent(const QString &name, const QVariantMap &parameters)
{
    AnalyticsClient &analytics = m_services.analytics ? *m_services.analytics : AnalyticsClient::shared();
    analytics.logEvent(name, parameters);
}

void ConversationViewState::clearMessages()
{
    if (m_viewStore)
        m_viewStore->clearMessages();
}

// Reads the key afresh at each call, so a key changed since the last hand-over reaches the manager
// with the next one.
void ConversationViewState::handOverToManager()
{
    ApiKeyStore &keys = m_services.apiKeys ? *m_services.apiKeys : ApiKeyStore::shared();
    m_manager->configure(keys.configuredApiKey());
    m_manager->setConversationViewModel(m_viewStore);
}

// ---- life cycle --------------------------------------------------------------------------

void ConversationViewState::handleAppear()
{
    if (!m_viewStore)
        return;
    m_viewStore->setMessages({});
    // The store's count is set to zero directly, so it does not depend on a signal arriving to
    // recompute it.
    m_viewStore->setCurrentContextCount(0);
}

void ConversationViewState::measureSize(double width, double height)
{
    const QSizeF size(width, height);
    // QSizeF compares with a small tolerance, so rounding noise in a layout pass does not raise
    // sizeChanged, on which the side padding also depends.
    if (m_size == size)
        return;
    m_size = size;
    emit sizeChanged();
}

void ConversationViewState::handleConversationChange()
{
    if (m_viewStore)
        m_viewStore->resetConversationState();
}

void ConversationViewState::welcomeAppeared()
{
    Diagnostics::print(QStringLiteral("🔍 DEBUG: Welcome view appeared - NOT clearing session data"));
}

// Does nothing unless the manager reports "Ready", so a chat with a run in progress is not emptied
// when the view appears again.
void ConversationViewState::resetOnAppear()
{
    if (m_manager->status() != readyStatus)
        return;
    handOverToManager();
    clearMessages();
    Diagnostics::print(QStringLiteral("🔍 DEBUG: Cleared all chat history on app launch"));
}

// ---- send flow ---------------------------------------------------------------------------

void ConversationViewState::sendMessage()
{
    if (!m_viewStore)
        return;
    const QString text = m_viewStore->inputText().trimmed();
    SoundManager &sounds = m_services.sounds ? *m_services.sounds : SoundManager::shared();
    sounds.playSound(QStringLiteral("sent"));
    // A copy, so the id and model used for the message below are those from the moment of sending,
    // whatever the calls in between do to the store.
    const Conversation conversation = m_viewStore->conversation();
    // Read before the new message is added, so the event describes the context that existed before
    // it: with one earlier message in context this is false, with two it is true.
    const bool hasContext = m_contextCount >= 2;
    logEvent(QStringLiteral("message_sent"),
             {{QStringLiteral("message_length"), qlonglong(Diagnostics::characterCount(text))},
              {QStringLiteral("conversation_type"), conversationType()},
              {QStringLiteral("has_context"), hasContext}});
    // In any other status the manager keeps the key and store it was last given, and the text is
    // still sent to it below.
    if (m_manager->status() == readyStatus)
        handOverToManager();
    const ChatMessage message{RecordClock::newUuidString(), QStringLiteral("user"), text, conversation.id, QString(),
                              conversation.model, RecordClock::nowSeconds(), 0};
    m_viewStore->upsertMessage(message);
    m_viewStore->setInputText(QString());
    m_viewStore->setIsSending(true);
    m_manager->sendToAgent(text);
    // Focus returns after refocusDelayMs. If the input still has focus by then, setFocused sees no
    // change and does nothing.
    m_scheduler.schedule(std::chrono::milliseconds(refocusDelayMs), this, [this] { setFocused(true); });
}

// A leading space opens the command card: " fix" shows it, while "fix" or an empty text hides it.
// This applies in the main conversation only.
void ConversationViewState::handleTextChange(const QString &text)
{
    if (!m_viewStore || !isMainConversation())
        return;
    m_viewStore->setShowCommands(text.startsWith(QLatin1Char(' ')));
}

// The stop button. The chat is emptied at once, before the deferred cancellation runs, so it
// stays empty whatever the live answer held and the welcome view returns.
void ConversationViewState::restartAgent()
{
    m_manager->stopAgentRun();
    clearMessages();
}

void ConversationViewState::toggleNewSessionMarker()
{
    if (!m_viewStore || m_viewStore->messages().isEmpty())
        return;
    // Held as a copy, so it stays valid while deleteMessage changes the list it came from. A
    // second call removes the marker the first one added, so this method never puts two in a row.
    const ChatMessage last = m_viewStore->messages().constLast();
    if (last.isNewSessionMarker())
        m_viewStore->deleteMessage(last);
    else
        m_viewStore->upsertMessage(ChatMessage::newSessionMarker(m_viewStore->conversation().id));
}

void ConversationViewState::selectPrompt(const Conversation &conversation)
{
    if (!m_viewStore)
        return;
    m_viewStore->setSelectedPrompt(conversation);
    m_viewStore->setInputText(QString());
}

void ConversationViewState::clearSelectedPrompt()
{
    if (m_viewStore)
        m_viewStore->setSelectedPrompt(std::nullopt);
}

void ConversationViewState::handleSuggestionTap(int index)
{
    const QList<SuggestionItem> &items = SuggestionItems::all();
    // The index comes from QML, so it is checked against the list before use.
    if (index < 0 || index >= items.size() || !m_viewStore)
        return;
    const SuggestionItem &item = items[index];
    Diagnostics::print(QStringLiteral("🔍 DEBUG: CapsuleSuggestionButton tapped: ") + item.title);
    Diagnostics::print(QStringLiteral("🔍 DEBUG: handleSuggestionTap called for: ") + item.title);
    SoundManager &sounds = m_services.sounds ? *m_services.sounds : SoundManager::shared();
    sounds.playSound(QStringLiteral("sent"));
    // sendMessage takes its text from the store, so the prompt goes through the input text,
    // replacing whatever was typed there.
    m_viewStore->setInputText(item.prompt);
    sendMessage();
}

// ---- header and menu ---------------------------------------------------------------------

void ConversationViewState::handleLogoTap()
{
    if (!isMainConversation() && m_chatState)
        m_chatState->selectConversation(m_chatState->mainChat());
    clearMessages();
    m_manager->resetSession();
}

void ConversationViewState::toggleTryHardMode()
{
    m_tryHardMode = !m_tryHardMode;
    QSettings &settings = m_services.settings ? *m_services.settings : sharedUserDefaults();
    settings.setValue(tryHardModeKey, m_tryHardMode);
    logEvent(QStringLiteral("try_hard_mode_toggled"), {{QStringLiteral("enabled"), m_tryHardMode}});
    emit tryHardModeChanged();
}

// The count and the conversation type are logged before anything changes; after the clearing the
// count would be lost. The main chat is selected last, so the clearing applies to the conversation
// the user had open.
void ConversationViewState::clearChat()
{
    const qsizetype count = m_viewStore ? m_viewStore->messages().size() : 0;
    logEvent(QStringLiteral("clear_chat_used"),
             {{QStringLiteral("message_count"), qlonglong(count)}, {QStringLiteral("conversation_type"), conversationType()}});
    clearMessages();
    m_manager->resetSession();
    if (!isMainConversation() && m_chatState)
        m_chatState->selectConversation(m_chatState->mainChat());
}

// Looks for each word anywhere in the lowercased content, whoever wrote the message. "Malware"
// matches despite its capital, and "dangerous" matches through "danger". An empty chat gives
// false.
bool ConversationViewState::chatMentionsThreats(const QList<ChatMessage> &messages)
{
    static const QStringList threatWords{QStringLiteral("threat"),     QStringLiteral("malware"),
                                         QStringLiteral("virus"),      QStringLiteral("suspicious"),
                                         QStringLiteral("danger"),     QStringLiteral("infected")};
    return std::any_of(messages.begin(), messages.end(), [](const ChatMessage &message) {
        const QString lowered = message.content.toLower();
        return std::any_of(threatWords.begin(), threatWords.end(),
                           [&](const QString &word) { return lowered.contains(word); });
    });
}

QString ConversationViewState::quarantineRequest(bool threatsFound)
{
    return threatsFound
               ? QStringLiteral("Please quarantine all threats and suspicious items that were found in our conversation.")
               : QStringLiteral("User requested quarantine but no threats were found in this conversation.");
}

// Without a store the list is empty, so the "no threats" text is sent. The request goes straight
// to the manager and is not added to the chat here.
void ConversationViewState::requestQuarantine()
{
    const QList<ChatMessage> messages = m_viewStore ? m_viewStore->messages() : QList<ChatMessage>();
    const bool threatsFound = chatMentionsThreats(messages);
    logEvent(QStringLiteral("quarantine_requested"),
             {{QStringLiteral("threats_found"), threatsFound},
              {QStringLiteral("message_count"), qlonglong(messages.size())}});
    m_manager->sendToAgent(quarantineRequest(threatsFound));
}

void ConversationViewState::editPrompt()
{
    if (m_viewStore)
        m_viewStore->setShowAddConversation(true);
}

void ConversationViewState::editModel()
{
    if (m_viewStore)
        m_viewStore->setShowParamEditSheetView(true);
}

// Written atomically; a failed save shows an error toast.
void ConversationViewState::exportMarkdown()
{
    m_exportActions->exportMarkdown();
}

// The ordinary quit, so the agent and its commands end as they do at any quit.
void ConversationViewState::killSwitch()
{
    m_services.quitApplication();
}

void ConversationViewState::confirmClearMessages()
{
    clearMessages();
    if (m_viewStore)
        m_viewStore->setShowClearMessageAlert(false);
}

void ConversationViewState::cancelClearMessages()
{
    if (m_viewStore)
        m_viewStore->setShowClearMessageAlert(false);
}

// ---- approval ----------------------------------------------------------------------------

void ConversationViewState::presentApproval(ApprovalRequest request)
{
    m_approvalRequest = std::move(request);
    m_showApprovalDialog = true;
    m_isApprovalDecided = false;
    emit approvalChanged();
}

// Changes only the flag and keeps the request. The card needs both, so showing it with no request
// held leaves isApprovalShown false.
void ConversationViewState::setShowApprovalDialog(bool show)
{
    if (m_showApprovalDialog == show)
        return;
    m_showApprovalDialog = show;
    emit approvalChanged();
}

// The card starts its exit at once; the decision runs 0.3 s later. A second click during the
// exit decides nothing.
void ConversationViewState::chooseApproval(bool approve)
{
    if (!isApprovalShown() || m_isApprovalDecided)
        return;
    m_isApprovalDecided = true;
    emit approvalChanged();
    // The delayed call carries its own copy, so the decision applies to the request that was
    // clicked and does not read the member again later.
    const ApprovalRequest request = *m_approvalRequest;
    m_scheduler.schedule(std::chrono::milliseconds(approvalExitMs), this, [this, request, approve] {
        if (approve)
            approveRequest(request);
        else
            denyRequest(request);
    });
}

// The overlay goes and the request is cleared before its action runs, so an action that asks
// for a new decision keeps its new request.
void ConversationViewState::approveRequest(const ApprovalRequest &request)
{
    // The argument must not refer to m_approvalRequest itself, because reset() destroys the held
    // request before onApprove is called. chooseApproval meets this by passing its copy.
    m_showApprovalDialog = false;
    m_approvalRequest.reset();
    emit approvalChanged();
    if (request.onApprove)
        request.onApprove();
}

void ConversationViewState::denyRequest(const ApprovalRequest &request)
{
    m_showApprovalDialog = false;
    m_approvalRequest.reset();
    emit approvalChanged();
    if (request.onDeny)
        request.onDeny();
}

// ---- timeline actions --------------------------------------------------------------------

void ConversationViewState::copyMessage(const ChatMessage &message)
{
    // Copying works without a store; only the toast needs one.
    Pasteboard::copyToPasteboard(message.content);
    if (m_viewStore)
        m_viewStore->setToast(Toast{ToastStyle::Info, QStringLiteral("Message content copied"), 1.5});
}

// The message and the width are captured by value at the click, so a later resize or deletion does
// not affect the picture. The export actions object is the call's context, so Qt drops the queued
// call if that object is destroyed first.
void ConversationViewState::shareMessageImage(const ChatMessage &message)
{
    // Rendered on a later turn; the overlay shows the picture once the store holds it.
    const double width = m_size.width();
    QMetaObject::invokeMethod(
        m_exportActions.get(), [this, message, width] { m_exportActions->makeShareSnapshot(message, width); },
        Qt::QueuedConnection);
}

void ConversationViewState::deleteMessage(const ChatMessage &message)
{
    if (m_viewStore)
        m_viewStore->deleteMessage(message);
}

void ConversationViewState::dismissError()
{
    if (m_viewStore)
        m_viewStore->setErrorText(std::nullopt);
}

void ConversationViewState::retryLastMessage()
{
    if (m_viewStore)
        m_viewStore->retryLastMessage();
}
