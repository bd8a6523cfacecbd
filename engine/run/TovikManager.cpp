// The run orchestrator: requests, the agent and its key, polling, the live message, cancel,
// reset, stop and quit.
#include "TovikManager.h"

#include "ApiKeyStore.h"
#include "Diagnostics.h"
#include "RecordClock.h"
#include "SoundManager.h"

#include <QCoreApplication>

using Diagnostics::boolText;

namespace {

const QString processingStatus = QStringLiteral("ZidorUrorod is processing your request...");
const QString limitedProcessingStatus = QStringLiteral("ZidorUrorod is processing your request (limited mode)...");
const QString oneAtATimeInstruction = QStringLiteral(
    "\n\nIMPORTANT: Execute commands one at a time, step by step. Show the output of each command before "
    "proceeding to the next. Do not batch multiple commands together.");

} // namespace

bool TovikManager::containsAnyOf(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

TovikManager::TovikManager(QObject *parent) : TovikManager(Services{}, parent) {}

TovikManager::TovikManager(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : MonotonicClock::system()),
      m_scheduler(m_services.scheduler ? *m_services.scheduler : DelayScheduler::mainThread()),
      m_gate(m_services.gate ? *m_services.gate : FullDiskAccessGate()),
      m_keys(m_services.apiKeys ? *m_services.apiKeys : ApiKeyStore::shared()),
      m_runner(m_services.runner)
{
    if (!m_runner) {
        m_ownedRunner = std::make_unique<CodexRunner>();
        if (!m_services.agentExecutable.isEmpty())
            m_ownedRunner->setExecutablePath(m_services.agentExecutable);
        if (!m_services.homeDirectory.isEmpty())
            m_ownedRunner->setHomeDirectory(m_services.homeDirectory);
        m_runner = m_ownedRunner.get();
    }
    connect(m_runner, &AgentRunner::logChanged, this, &TovikManager::readEarlyOnLargeBacklog);
    connect(m_runner, &AgentRunner::agentStarted, this, &TovikManager::takeNewAgentProcess);
    // The agent never outlives the app: quitting (also by the Kill Switch) ends it.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TovikManager::shutdownAgent);
}

TovikManager::~TovikManager()
{
    // Destroying the runner ends its agents and their commands.
    m_ownedRunner.reset();
}

// ---- published state -------------------------------------------------------------------

void TovikManager::setConversationViewModel(ConversationViewModel *store)
{
    if (m_conversationViewModel == store)
        return;
    m_conversationViewModel = store;
    emit conversationViewModelChanged();
}

void TovikManager::setStatus(const QString &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void TovikManager::setIsProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

void TovikManager::setCurrentMessage(const QString &message)
{
    if (m_currentMessage == message)
        return;
    m_currentMessage = message;
    emit currentMessageChanged();
}

void TovikManager::setIsThinking(bool thinking)
{
    if (m_isThinking == thinking)
        return;
    m_isThinking = thinking;
    emit isThinkingChanged();
}

void TovikManager::setShouldShowPauseButton(bool show)
{
    if (m_shouldShowPauseButton == show)
        return;
    m_shouldShowPauseButton = show;
    emit shouldShowPauseButtonChanged();
}

void TovikManager::setTovikState(TovikState state)
{
    if (m_tovikState == state)
        return;
    m_tovikState = state;
    emit tovikStateChanged();
}

void TovikManager::recomputePauseFlag()
{
    setShouldShowPauseButton(m_run.isOpen() && !m_run.isCompleted());
}

void TovikManager::addThinkingId(const QString &id)
{
    m_activeThinkingIds.insert(id);
    setIsThinking(true);
}

void TovikManager::removeThinkingId(const QString &id)
{
    m_activeThinkingIds.remove(id);
    setIsThinking(!m_activeThinkingIds.isEmpty());
}

void TovikManager::clearThinkingIds()
{
    m_activeThinkingIds.clear();
    setIsThinking(false);
}

void TovikManager::setStoreSending(bool sending)
{
    if (m_conversationViewModel)
        m_conversationViewModel->setIsSending(sending);
}

void TovikManager::defer(std::function<void()> step)
{
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void TovikManager::playSound(const QString &name)
{
    SoundManager &sounds = m_services.sounds ? *m_services.sounds : SoundManager::shared();
    sounds.playSound(name);
}

// ---- configuration -----------------------------------------------------------------------

void TovikManager::configure(const QString &apiKey)
{
    // An empty key configures nothing, so an OPENAI_API_KEY the app inherited stays in force.
    if (!apiKey.isEmpty())
        ApiKeyStore::setProcessApiKey(apiKey);
    setStatus(QStringLiteral("ZidorUrorod initialized - Ready for intelligent operations"));
}

// The one place that decides the agent's key: the key store's answer when the agent starts (the
// keyring's entry, else the app's OPENAI_API_KEY). A key taken earlier could be the inherited
// one read before the keyring answered, or one deleted since.
void TovikManager::startAgent()
{
    m_runner->setConfiguredApiKey(m_keys.configuredApiKey());
    m_runner->startProtoSession();
}

// A key for a new agent: the keyring's or the app's OPENAI_API_KEY, or one given to the
// runner's environment directly.
bool TovikManager::hasApiKeyForAgent() const
{
    return !m_keys.configuredApiKey().isEmpty()
        || !m_runner->ownApiKey().isEmpty();
}

QString TovikManager::missingApiKeyMessage()
{
    return QStringLiteral(
        "⚠️ No API key is set, so the agent was not started. Give Tovik a key in one of two ways, then send "
        "your request again:\n\n"
        "- Set `OPENAI_API_KEY` in the environment you start Tovik from.\n"
        "- Or store it once in your system keyring (`secret-tool` is in the `libsecret-tools` package):\n\n"
        "  ```\n"
        "  secret-tool store --label='Tovik API key' \\\n"
        "    user openApiKey server Tovik \\\n"
        "    type plaintext\n"
        "  ```");
}

// ---- the request path --------------------------------------------------------------------

QString TovikManager::enhancedRequestText(const QString &request, bool *enhanced)
{
    const bool scanLike = containsAnyOf(request.toLower(), {"scan", "analyze", "security", "malware", "network", "check"});
    if (enhanced)
        *enhanced = scanLike;
    return scanLike ? request + oneAtATimeInstruction : request;
}

void TovikManager::sendToAgent(const QString &text)
{
    QString request = text.trimmed();
    if (request.isEmpty())
        request = QStringLiteral("Hello");

    if (m_gate.shouldHoldBack(request)) {
        presentFullDiskAccessAlert(request);
        return;
    }

    // The agent drops a request written while its turn is still open: it waits for that turn,
    // behind the requests that wait already.
    if (!canTakeRequest() || !m_heldRequests.isEmpty()) {
        holdRequest(request, text.trimmed(), RunState::Opening::ordinary);
        return;
    }
    startRun(request);
}

void TovikManager::startRun(const QString &request)
{
    if (m_isFirstMessageInConversation)
        m_currentRunId = RecordClock::newUuidString();
    if (!m_streamParser)
        m_streamParser = makeStreamParser();

    setTovikState(TovikState::working);
    openRun(RunState::Opening::ordinary);
    recomputePauseFlag();

    bool enhanced = false;
    const QString sent = enhancedRequestText(request, &enhanced);
    sendWithAgent([this, request, sent, enhanced] {
        // Also for an agent started anew after the previous one exited: the sandbox and working
        // folder come only from the override, so an agent without it would run with its defaults.
        if (!m_hasSentPathPolicyMessage || m_runner->protoMessageCounter() == 0) {
            Diagnostics::print(QStringLiteral("🔧 Configuring turn context before first message..."));
            m_runner->sendOverrideTurnContext(m_runner->homeDirectory(), QStringLiteral("never"),
                                                 QStringLiteral("danger-full-access"), QStringLiteral("gpt-4o-mini"));
            m_hasSentPathPolicyMessage = true;
        }
        Diagnostics::print(QStringLiteral("📨 Sending proto user_input: ") + Diagnostics::prefix(request, 50)
                           + QStringLiteral("… (enhanced: ") + boolText(enhanced) + QLatin1Char(')'));
        writeUserInput(sent);
    });

    m_isFirstMessageInConversation = false;
}

void TovikManager::writeUserInput(const QString &text)
{
    m_runner->sendUserInput(text);
    m_isAgentTurnOpen = true;
}

// ---- requests that wait for the agent's turn ---------------------------------------------

bool TovikManager::canTakeRequest() const
{
    return !m_run.isOpen() && !m_isAgentTurnOpen;
}

// The user's message that carries `typed`: the one the chat screen appended just before
// handing the request over. Requests that come without one (the quarantine command) have none.
QString TovikManager::lastUserMessageId(const QString &typed) const
{
    if (!m_conversationViewModel || m_conversationViewModel->messages().isEmpty())
        return QString();
    const ChatMessage &last = m_conversationViewModel->messages().constLast();
    return last.role == QLatin1String("user") && last.content.trimmed() == typed ? last.id : QString();
}

// Keeps the request until the agent has ended its turn; a note below it in the chat says that
// it waits.
void TovikManager::holdRequest(const QString &request, const QString &typed, RunState::Opening opening)
{
    Diagnostics::print(QStringLiteral("⏳ Holding request until the agent's turn has ended: ")
                       + Diagnostics::prefix(request, 50));
    HeldRequest held{request, opening, lastUserMessageId(typed), QString()};
    if (m_conversationViewModel) {
        ChatMessage note = makePlaceholder();
        note.content = QString::fromUtf8(waitingNote);
        m_conversationViewModel->upsertMessage(note);
        held.noteId = note.id;
    }
    m_heldRequests.append(held);
}

std::optional<ChatMessage> TovikManager::storedMessage(const QString &id) const
{
    if (!m_conversationViewModel || id.isEmpty())
        return std::nullopt;
    for (const ChatMessage &message : m_conversationViewModel->messages()) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

// Sends the oldest held request once the agent can take it. Its message moves below the answer
// that came meanwhile, so each answer stays under its own request; its note makes way for the
// run's live answer.
void TovikManager::sendHeldRequestWhenFree()
{
    if (m_heldRequests.isEmpty() || !canTakeRequest())
        return;
    const HeldRequest held = m_heldRequests.takeFirst();
    if (storedMessage(held.noteId))
        m_conversationViewModel->deleteMessageById(held.noteId);
    if (std::optional<ChatMessage> message = storedMessage(held.userMessageId)) {
        m_conversationViewModel->deleteMessageById(message->id);
        message->timeCreated = RecordClock::nowSeconds();
        m_conversationViewModel->upsertMessage(*message);
    }
    Diagnostics::print(QStringLiteral("📤 Sending held request: ") + Diagnostics::prefix(held.request, 50));
    if (held.opening == RunState::Opening::limited) {
        executeLimitedAccess(held.request);
        return;
    }
    setStoreSending(true);
    startRun(held.request);
}

// The agent's turn has ended: the oldest held request follows, after the current step.
void TovikManager::closeAgentTurn()
{
    m_isAgentTurnOpen = false;
    if (!m_heldRequests.isEmpty() && canTakeRequest())
        defer([this] { sendHeldRequestWhenFree(); });
}

// The held requests are not sent: their notes say so, where the chat still shows them.
void TovikManager::dropHeldRequests()
{
    for (const HeldRequest &held : std::as_const(m_heldRequests)) {
        if (std::optional<ChatMessage> note = storedMessage(held.noteId)) {
            note->content = QString::fromUtf8(notSentNote);
            m_conversationViewModel->upsertMessage(*note);
        }
    }
    m_heldRequests.clear();
}

// Opens a run: its state, the deferred opening step, and polling from the end of what the
// agent wrote so far.
void TovikManager::openRun(RunState::Opening mode)
{
    // A new run: deferred steps of earlier runs no longer apply, and silence is measured anew.
    m_run.open(mode);
    m_runErrorStatus.reset();
    m_duplicateScanDetector.clear();
    m_lastEventAtMs = m_clock.nowMs();
    defer([this, mode] { openingStep(mode); });
    skipUnreadAgentOutput();
    startPolling();
}

// Writes a request with `write`, once an agent runs. An agent that has to be started first
// waits for the keyring's answer on the key (a keyring that failed earlier is asked again), so
// it starts with the stored key; a run stopped or reset meanwhile sends nothing.
void TovikManager::sendWithAgent(std::function<void()> write)
{
    const quint64 run = m_run.generation();
    auto startAndWrite = [this, run, write] {
        if (run != m_run.generation())
            return;
        m_run.keyAnswered();
        // Without a key the agent would only retry its requests and fail: the run ends at the
        // next tick with the ways to give one instead.
        if (!m_runner->isRunning() && !hasApiKeyForAgent()) {
            Diagnostics::print(QStringLiteral("🔑 TovikManager: No API key; the agent was not started"));
            m_run.agentNotStarted();
            return;
        }
        Diagnostics::print(QStringLiteral("🔌 Ensuring protocol session is running…"));
        startAgent();
        write();
    };
    if (m_runner->isRunning() || m_keys.isKeyKnown()) {
        startAndWrite();
        return;
    }
    m_run.waitForKey();
    m_keys.whenKeyKnown(this, startAndWrite);
}

// Every agent process numbers its requests anew and may repeat call ids: the repeat filter of
// command events starts empty with each one.
void TovikManager::takeNewAgentProcess()
{
    m_streamParser = makeStreamParser();
}

ChatMessage TovikManager::makePlaceholder() const
{
    const Conversation &conversation = m_conversationViewModel->conversation();
    return ChatMessage{RecordClock::newUuidString(), QStringLiteral("assistant"), QString(), conversation.id, QString(),
                       conversation.model, RecordClock::nowSeconds(), 0};
}

void TovikManager::openingStep(RunState::Opening mode)
{
    const bool limitedMode = mode == RunState::Opening::limited;
    setCurrentMessage(QString());
    setIsProcessing(true);
    setStatus(limitedMode ? limitedProcessingStatus : processingStatus);
    if (!limitedMode)
        m_terminalManager.clearOutput();
    m_liveMessageBuffer.startSession();
    if (m_conversationViewModel) {
        m_liveResponseMessage = makePlaceholder();
        m_conversationViewModel->upsertMessage(*m_liveResponseMessage);
    }
}

void TovikManager::startPolling()
{
    stopPolling();
    m_cliMonitorTimer = new QTimer(this);
    m_cliMonitorTimer->setInterval(m_services.pollIntervalMs);
    connect(m_cliMonitorTimer, &QTimer::timeout, this, &TovikManager::pollAgentOutput);
    m_cliMonitorTimer->start();
}

void TovikManager::stopPolling()
{
    if (!m_cliMonitorTimer)
        return;
    m_cliMonitorTimer->stop();
    m_cliMonitorTimer->deleteLater();
    m_cliMonitorTimer = nullptr;
}

// ---- polling -----------------------------------------------------------------------------

void TovikManager::pollAgentOutput()
{
    readNewAgentOutput();

    if (!m_runner->isRunning() && m_run.endsWithAgent())
        endRunBecauseAgentIsGone();
    // An agent that exited ends its turn; a held request then starts the next agent.
    if (!m_runner->isRunning())
        closeAgentTurn();

    if (m_lastEventAtMs && m_isProcessing) {
        const double elapsed = double(m_clock.nowMs() - *m_lastEventAtMs) / 1000.0;
        if (elapsed > responseTimeout) {
            const quint64 run = m_run.generation();
            defer([this, run, elapsed] {
                if (run == m_run.generation() && m_isProcessing)
                    reportLongRunningCommand(elapsed);
            });
        }
    }
}

// Takes the log's new text and hands it to the parser. The text taken is released from the
// runner's log at once: this manager is the log's only reader, and keeping the whole
// transcript would cost memory in proportion to everything the agent ever wrote.
void TovikManager::readNewAgentOutput()
{
    const qsizetype logLength = m_runner->logLength();
    if (m_lastLogLength >= logLength)
        return;
    const QList<QString> newTexts = m_runner->logTextsSince(m_lastLogLength);
    m_lastLogLength = logLength;
    m_runner->releaseLogBefore(m_lastLogLength);
    m_isReadingOutput = true;
    processNewOutput(newTexts);
    m_isReadingOutput = false;
}

// Output logged before a request is never parsed. The parser passes over it too, so a line it
// had begun earlier, or one the skipped text leaves open, cannot swallow the first line that
// follows the request.
void TovikManager::skipUnreadAgentOutput()
{
    const qsizetype logLength = m_runner->logLength();
    if (m_streamParser && m_lastLogLength < logLength)
        m_streamParser->skip(m_runner->logSince(m_lastLogLength));
    m_lastLogLength = logLength;
    m_runner->releaseLogBefore(m_lastLogLength);
}

// The parser compares a command end's aggregated output with what the open run's terminal
// sessions already hold, so an equal output is never kept twice.
std::unique_ptr<CodexStreamParser> TovikManager::makeStreamParser()
{
    auto parser = std::make_unique<CodexStreamParser>(m_currentRunId);
    parser->setStreamedOutputs([this] {
        QList<CodexStreamParser::StreamedOutput> outputs;
        if (m_liveMessageBuffer.isActive()) {
            for (const ToolSession &session : m_liveMessageBuffer.toolSessions())
                outputs.append({session.id, session.output});
        }
        return outputs;
    });
    return parser;
}

// The agent can write megabytes between two ticks. Once that much waits unread during a run,
// it is read right away (after the current step, like any deferred step) instead of at the next
// tick, so the unread log stays small; the tick still does everything else.
void TovikManager::readEarlyOnLargeBacklog()
{
    if (m_isEarlyReadQueued || m_runner->logLength() - m_lastLogLength < earlyReadBacklog)
        return;
    m_isEarlyReadQueued = true;
    defer([this] {
        m_isEarlyReadQueued = false;
        if (!m_isReadingOutput && m_cliMonitorTimer && m_isProcessing)
            readNewAgentOutput();
    });
}

void TovikManager::reportLongRunningCommand(double elapsedSeconds)
{
    const QString seconds = QString::number(qint64(elapsedSeconds));
    if (elapsedSeconds > stuckTimeout)
        setStatus(QStringLiteral("Command may be stuck - consider canceling (no activity for ") + seconds + QStringLiteral("s)"));
    else
        setStatus(QStringLiteral("Long-running command in progress... (") + seconds + QStringLiteral("s since last update)"));
}

QString TovikManager::agentGoneStatus(bool withoutAgent) const
{
    if (withoutAgent)
        return QString::fromLatin1(missingApiKeyStatus);
    if (const std::optional<QString> error = m_runner->lastError())
        return QStringLiteral("Agent could not start: ") + *error;
    // The agent's own last error line says why it stopped (an unwritable home, a bad setting).
    const std::optional<QString> errorLine = m_runner->lastAgentErrorLine();
    const QString detail = errorLine ? QStringLiteral(": ") + *errorLine : QString();
    if (const std::optional<int> exitStatus = m_runner->lastExitStatus())
        return QStringLiteral("Agent stopped (exit status %1)").arg(*exitStatus) + detail;
    return QStringLiteral("Agent stopped") + detail;
}

// The agent exited or never launched while a run was open: the run ends where the user sees
// it, with the reason in the status and, for an empty answer, in the chat.
void TovikManager::endRunBecauseAgentIsGone()
{
    Diagnostics::print(QStringLiteral("TOVIK: Process finished, marking execution complete"));
    const bool withoutAgent = m_run.phase() == RunState::Phase::withoutAgent;
    m_run.end();
    setIsProcessing(false);
    setTovikState(TovikState::ready);
    setShouldShowPauseButton(false);
    const QString reason = agentGoneStatus(withoutAgent);
    setStatus(reason);
    clearThinkingIds();
    setStoreSending(false);

    if (m_conversationViewModel && m_liveResponseMessage) {
        const QString finalText = m_liveMessageBuffer.finishSession();
        ChatMessage placeholder = *m_liveResponseMessage;
        if (placeholder.content.isEmpty() || !m_liveMessageBuffer.toolSessions().isEmpty())
            placeholder.content = finalText;
        if (placeholder.content.trimmed().isEmpty())
            placeholder.content = withoutAgent ? missingApiKeyMessage() : QStringLiteral("⚠️ ") + reason;
        m_conversationViewModel->upsertMessage(placeholder);
        m_liveResponseMessage.reset();
    }
}

void TovikManager::processNewOutput(const QString &text)
{
    processNewOutput(QList<QString>{text});
}

void TovikManager::processNewOutput(const QList<QString> &texts)
{
    if (!m_streamParser)
        return;
    // Each event is handled as soon as its line is decoded, so a command end that follows its
    // output in the same text sees that output in the buffer. The texts are read one after
    // the other, as one stream, without joining them first.
    const auto onEvent = [this](CodexEvent &&event) {
        m_lastEventAtMs = m_clock.nowMs();
        handleEvent(event);
    };
    for (const QString &text : texts)
        m_streamParser->parse(text, onEvent);
    updateLiveMessage();
}

void TovikManager::updateLiveMessage()
{
    if (!m_liveResponseMessage || !m_conversationViewModel)
        return;
    m_liveResponseMessage->content = m_liveMessageBuffer.content();
    m_conversationViewModel->upsertMessage(*m_liveResponseMessage);
    setCurrentMessage(m_liveResponseMessage->content);
}

// ---- cancel, reset, stop -----------------------------------------------------------------

bool TovikManager::storeHoldsPlaceholder() const
{
    if (!m_conversationViewModel || !m_liveResponseMessage)
        return false;
    const QString &id = m_liveResponseMessage->id;
    const QList<ChatMessage> &messages = m_conversationViewModel->messages();
    return std::any_of(messages.begin(), messages.end(), [&](const ChatMessage &m) { return m.id == id; });
}

void TovikManager::markRunCancelled()
{
    defer([this] {
        setIsProcessing(false);
        setIsThinking(false);
        m_run.end();
        setStatus(QStringLiteral("Cancelled"));
        setStoreSending(false);
        setTovikState(TovikState::ready);
        clearThinkingIds();
        setShouldShowPauseButton(false);
        m_liveMessageBuffer.setIsActive(false);
        if (m_liveResponseMessage && m_conversationViewModel) {
            const QString text = m_liveMessageBuffer.content().trimmed();
            // A chat cleared in the meantime stays empty.
            if (!text.isEmpty() && storeHoldsPlaceholder()) {
                m_liveResponseMessage->content = text + QStringLiteral("\n\n[Cancelled]");
                m_conversationViewModel->upsertMessage(*m_liveResponseMessage);
            }
            m_liveResponseMessage.reset();
        }
    });
}

void TovikManager::resetSession()
{
    dropHeldRequests();
    m_isAgentTurnOpen = false;
    m_runner->terminate();
    m_runner->resetState();
    stopPolling();
    m_lastLogLength = 0;
    // The log it came from is gone, so an unfinished line would never be completed.
    if (m_streamParser)
        m_streamParser->discardUnfinishedLine();
    m_run.supersede();
    defer([this] {
        setStatus(QStringLiteral("Ready"));
        setCurrentMessage(QString());
        setIsProcessing(false);
        setIsThinking(false);
        m_run.end();
        m_liveResponseMessage.reset();
        m_isFirstMessageInConversation = true;
        m_messageSequence = 0;
        m_hasSentPathPolicyMessage = false;
        setTovikState(TovikState::ready);
        clearThinkingIds();
        setShouldShowPauseButton(false);
        m_liveMessageBuffer.setIsActive(false);
        m_liveMessageBuffer.clearToolSessions();
        Diagnostics::print(QStringLiteral("🔴 LiveMessageBuffer: Cancelled session"));
        m_currentRunId.clear();
    });
}

void TovikManager::stopAgentRun()
{
    m_runner->terminate();
    stopPolling();
    markRunCancelled();
    resetSession();
    m_runner->terminate();
    startAgent();
}

void TovikManager::shutdownAgent()
{
    m_runner->stopAllAgentsNow();
}

