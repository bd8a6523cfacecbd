#pragma once

#include "ChatMessage.h"
#include "CodexEvent.h"
#include "CodexRunner.h"
#include "CodexStreamParser.h"
#include "ConversationViewModel.h"
#include "DelayScheduler.h"
#include "DuplicateScanDetector.h"
#include "FullDiskAccessGate.h"
#include "LiveMessageBuffer.h"
#include "MonotonicClock.h"
#include "RunState.h"
#include "TerminalManager.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class AlertPresenter;
class ApiKeyStore;
class SoundManager;
class UrlOpener;

// Runs one agent conversation for one chat screen: turns a typed request into a run of the
// agent (opening the run, starting the agent, sending the turn-context override once and the
// request), polls the runner's log every 0.05 s, hands the decoded events to the event
// handling, mirrors the live answer into a placeholder message of the open conversation, and
// ends runs (task complete, agent gone, duplicate-scan auto-completion, cancel, reset).
// Deferred steps run on the main thread after the scheduling call, in scheduling order.
//
// Its sources: TovikManager.cpp (the orchestrator: requests, polling, the live message, cancel,
// reset and stop), TovikManagerEventHandling.cpp (what each agent event does) and
// TovikManagerAccessGate.cpp (the Full Disk Access alert flow and the limited-mode run).
// The run's phase lives in a RunState; the agent is reached through an AgentRunner (its own
// CodexRunner unless given another).
class TovikManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QStringList messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString currentMessage READ currentMessage NOTIFY currentMessageChanged)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(bool shouldShowPauseButton READ shouldShowPauseButton NOTIFY shouldShowPauseButtonChanged)
    Q_PROPERTY(TovikState tovikState READ tovikState NOTIFY tovikStateChanged)
    Q_PROPERTY(LiveMessageBuffer *liveMessageBuffer READ liveMessageBuffer CONSTANT)
    Q_PROPERTY(TerminalManager *terminalManager READ terminalManager CONSTANT)
    Q_PROPERTY(CodexRunner *cliRunner READ cliRunner CONSTANT)
    Q_PROPERTY(ConversationViewModel *conversationViewModel READ conversationViewModel WRITE setConversationViewModel NOTIFY conversationViewModelChanged)

public:
    enum class TovikState { ready, working };
    Q_ENUM(TovikState)

    // What the manager uses of the outside world; tests swap in fakes. Empty pointers mean the
    // process-wide instances (sounds, alerts, URL opener, API key store).
    struct Services {
        MonotonicClock *clock = nullptr;
        DelayScheduler *scheduler = nullptr;
        SoundManager *sounds = nullptr;
        AlertPresenter *alerts = nullptr;
        UrlOpener *urlOpener = nullptr;
        ApiKeyStore *apiKeys = nullptr;
        std::optional<FullDiskAccessGate> gate;  // default: the real file system
        AgentRunner *runner = nullptr;           // default: a CodexRunner of the manager's own
        QString agentExecutable;                 // that runner's agent; default: the bundle's Helpers/codex
        QString homeDirectory;                   // its home folder; default: the user's home folder
        int pollIntervalMs = 50;
    };

    static constexpr double responseTimeout = 45.0;          // seconds of silence before a status note
    static constexpr double stuckTimeout = 120.0;            // seconds of silence before "may be stuck"
    static constexpr int autoCompletionDelayMs = 3000;
    // Unread log characters that are read before the next tick.
    static constexpr qsizetype earlyReadBacklog = 256 * 1024;

    explicit TovikManager(QObject *parent = nullptr);
    TovikManager(Services services, QObject *parent = nullptr);
    ~TovikManager() override;

    QString status() const { return m_status; }
    QStringList messages() const { return m_messages; }
    bool isProcessing() const { return m_isProcessing; }
    QString currentMessage() const { return m_currentMessage; }
    bool isThinking() const { return m_isThinking; }
    bool shouldShowPauseButton() const { return m_shouldShowPauseButton; }
    TovikState tovikState() const { return m_tovikState; }
    LiveMessageBuffer *liveMessageBuffer() { return &m_liveMessageBuffer; }
    TerminalManager *terminalManager() { return &m_terminalManager; }
    // The manager's own runner; none when it runs on one it was given.
    CodexRunner *cliRunner() { return m_ownedRunner.get(); }
    ConversationViewModel *conversationViewModel() const { return m_conversationViewModel; }
    void setConversationViewModel(ConversationViewModel *store);

    // The run's state, as the benches, the screenshots and the tests watch it.
    bool isCurrentlyExecuting() const { return m_run.isOpen(); }
    bool hasReceivedFirstResponse() const { return m_run.hasAnswerBegun(); }
    bool didReceiveTaskCompleteForCurrentRun() const { return m_run.isCompleted(); }
    const QSet<QString> &activeThinkingIds() const { return m_activeThinkingIds; }
    std::optional<ChatMessage> liveResponseMessage() const { return m_liveResponseMessage; }
    QString currentRunId() const { return m_currentRunId; }
    QString pendingMessage() const { return m_pendingMessage; }
    // Requests that wait for the agent to end its turn, oldest first.
    qsizetype heldRequestCount() const { return m_heldRequests.size(); }
    CodexStreamParser *streamParser() const { return m_streamParser.get(); }
    bool isPolling() const { return m_cliMonitorTimer != nullptr; }

    // configure, sendToAgent and resetSession are virtual so that the chat screen's tests can
    // record what the screen asks of its manager.
    //
    // The API key for the agent: it becomes the app's OPENAI_API_KEY, which an agent started
    // later gets unless the keyring holds a key. An empty key configures nothing, so an
    // inherited OPENAI_API_KEY stays in force.
    Q_INVOKABLE virtual void configure(const QString &apiKey);
    // Sends one request (blank becomes "Hello"), unless the Full Disk Access gate holds it. While
    // a run is open or the agent's turn has not ended, the request waits (with a note in the
    // chat) and is sent once the agent can take it; a reset drops it, and its note says so.
    Q_INVOKABLE virtual void sendToAgent(const QString &text);
    void processNewOutput(const QString &text);
    // The texts read in one tick, in order: parsed as one stream, then the live message is
    // updated once.
    void processNewOutput(const QList<QString> &texts);
    void handleEvent(const CodexEvent &event);
    void updateLiveMessage();
    void handleStreamError(const QString &errorText);
    void createAgentMessage(const QString &text);
    void addThinkingId(const QString &id);
    // Stops the agent and returns to the just-constructed run state (main part deferred).
    Q_INVOKABLE virtual void resetSession();
    // Marks the open run as cancelled, as a deferred step.
    Q_INVOKABLE void markRunCancelled();
    // The stop button: terminate, stop polling, cancel the run, reset, terminate again and ask
    // for a fresh agent (which starts with the next request once the old one has exited).
    // The chat screen clears the chat right after.
    Q_INVOKABLE void stopAgentRun();
    // Ends the agent and the commands it runs now: terminate, up to 1 s of grace, then kill.
    // Runs when the app quits.
    Q_INVOKABLE void shutdownAgent();

    // The polling tick.
    Q_INVOKABLE void pollAgentOutput();

    // Full Disk Access gate.
    bool requiresFullDiskAccess(const QString &request) const;
    bool probeFullDiskAccess() const;
    void presentFullDiskAccessAlert(const QString &request);
    void executeLimitedAccess(const QString &request);
    void openFullDiskAccessSettings();
    void showGrantPermissionInstructions();

    // The one-command-at-a-time instruction added to scan-like requests.
    static QString enhancedRequestText(const QString &request, bool *enhanced = nullptr);
    // What the chat says when no agent was started for want of an API key: the two ways to
    // give one.
    static QString missingApiKeyMessage();
    static constexpr const char *missingApiKeyStatus = "No API key";
    // The chat's note below a request that waits, and what it says once a reset dropped it.
    static constexpr const char *waitingNote = "⏳ Waiting for the agent to finish the request before this one.";
    static constexpr const char *notSentNote = "⚠️ Not sent: the agent was stopped before it could take this request.";

signals:
    void statusChanged();
    void messagesChanged();
    void isProcessingChanged();
    void currentMessageChanged();
    void isThinkingChanged();
    void shouldShowPauseButtonChanged();
    void tovikStateChanged();
    void conversationViewModelChanged();

private:
    enum class ErrorClass { rateLimit, network, other };

    void setStatus(const QString &status);
    void setIsProcessing(bool processing);
    void setCurrentMessage(const QString &message);
    void setIsThinking(bool thinking);
    void setShouldShowPauseButton(bool show);
    void setTovikState(TovikState state);
    void recomputePauseFlag();
    void removeThinkingId(const QString &id);
    void clearThinkingIds();
    void setStoreSending(bool sending);

    // Queues `step` on the main thread after everything queued before it.
    void defer(std::function<void()> step);
    void startPolling();
    void stopPolling();
    ChatMessage makePlaceholder() const;
    void openingStep(RunState::Opening mode);
    void reportLongRunningCommand(double elapsedSeconds);
    void endRunBecauseAgentIsGone();
    QString agentGoneStatus(bool withoutAgent) const;
    void finishTaskComplete();
    void scheduleAutoCompletion();
    void autoCompleteStalledCommand(quint64 runGeneration);
    void readNewAgentOutput();
    void skipUnreadAgentOutput();
    void readEarlyOnLargeBacklog();
    std::unique_ptr<CodexStreamParser> makeStreamParser();
    void playSound(const QString &name);
    void startAgent();
    bool hasApiKeyForAgent() const;
    bool storeHoldsPlaceholder() const;

    static bool containsAnyOf(const QString &text, std::initializer_list<const char *> needles);
    static ErrorClass classifyError(const QString &errorText);
    static QString errorStatus(const QString &errorText);
    void openRun(RunState::Opening mode);
    void startRun(const QString &request);
    void writeUserInput(const QString &text);
    bool canTakeRequest() const;
    QString lastUserMessageId(const QString &typed) const;
    void holdRequest(const QString &request, const QString &typed, RunState::Opening opening);
    std::optional<ChatMessage> storedMessage(const QString &id) const;
    void sendHeldRequestWhenFree();
    void closeAgentTurn();
    void dropHeldRequests();
    void sendWithAgent(std::function<void()> write);
    void takeNewAgentProcess();
    AlertPresenter *alertPresenter() const;

    Services m_services;
    MonotonicClock &m_clock;
    DelayScheduler &m_scheduler;
    FullDiskAccessGate m_gate;
    ApiKeyStore &m_keys;

    QString m_status = QStringLiteral("Ready");
    QStringList m_messages;
    bool m_isProcessing = false;
    QString m_currentMessage;
    bool m_isThinking = false;
    bool m_shouldShowPauseButton = false;
    TovikState m_tovikState = TovikState::ready;
    std::unique_ptr<CodexRunner> m_ownedRunner;
    AgentRunner *m_runner;
    QPointer<ConversationViewModel> m_conversationViewModel;
    QTimer *m_cliMonitorTimer = nullptr;
    qsizetype m_lastLogLength = 0;
    std::optional<ChatMessage> m_liveResponseMessage;
    QString m_pendingMessage;
    QString m_currentRunId;
    std::unique_ptr<CodexStreamParser> m_streamParser;
    LiveMessageBuffer m_liveMessageBuffer;
    RunState m_run;
    std::optional<qint64> m_lastEventAtMs;   // monotonic
    // A request was written to the agent and its turn has not ended (by its task complete or
    // its exit). It can outlast the run: the auto-completion ends a run the agent still works on.
    bool m_isAgentTurnOpen = false;
    struct HeldRequest {
        QString request;
        RunState::Opening opening = RunState::Opening::ordinary;
        QString userMessageId;  // the chat's message of the request, if any
        QString noteId;         // the chat's note that it waits
    };
    QList<HeldRequest> m_heldRequests;
    // Facts of the agent conversation, which spans runs until a reset: whether the next request
    // begins a new one (new run id), and whether the turn-context override was sent in it.
    bool m_isFirstMessageInConversation = true;
    bool m_hasSentPathPolicyMessage = false;
    QSet<QString> m_activeThinkingIds;
    DuplicateScanDetector m_duplicateScanDetector;   // of the open run's command output
    TerminalManager m_terminalManager;
    int m_messageSequence = 0;
    // The status an error of the open run set; the run ends with it instead of "Ready".
    std::optional<QString> m_runErrorStatus;
    // Reading the agent's output: a read is under way (an early read then waits for the tick),
    // and an early read is already queued.
    bool m_isReadingOutput = false;
    bool m_isEarlyReadQueued = false;
};
