/*
 * Drives an agent process through chat requests. sendToAgent() passes the access gate, opens a
 * run, starts polling and sends the input; each tick reads new log text, the parser turns it into
 * events, and handleEvent() updates the live buffer, status and chat. A placeholder message is
 * rewritten from the buffer after each batch and leaves the chat if still empty when the task
 * completes. Many changes are queued to the event loop; m_runGeneration rises with each new run or
 * reset, so queued steps that compare it leave later runs alone.
 */
#include "TovikManager.h"

#include "AlertPresenter.h"
#include "ApiKeyStore.h"
#include "Diagnostics.h"
#include "RecordClock.h"
#include "SoundManager.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>


namespace {

const QString processingStatus = QStringLiteral("ZidorUrorod is processing your request...");
const QString limitedProcessingStatus = QStringLiteral("ZidorUrorod is processing your request (limited mode)...");
// Appended to scan-like requests by enhancedRequestText(), so the agent receives it while the
// user's own text stays unchanged in the log line.
const QString oneAtATimeInstruction = QStringLiteral(
    "\n\nIMPORTANT: Execute commands one at a time, step by step. Show the output of each command before "
    "proceeding to the next. Do not batch multiple commands together.");
const QString networkNotice = QStringLiteral(
    "⚠️ Network error talking to the AI service. Please check your internet/DNS, VPN or iCloud Private Relay "
    "settings, and any firewall/proxy. We'll finalize this run; try again when connectivity is stable.");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Plain case-sensitive substring search. Callers pass lowered text and lower-case needles, and a
// needle also matches inside a longer word.
bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

} // namespace

TovikManager::TovikManager(QObject *parent) : TovikManager(Services{}, parent) {}

// The clock, scheduler and gate are chosen from m_services, not from the parameter, which has been
// moved from by then. m_services must therefore stay declared before them in the class. A service
// that was not supplied falls back to the app-wide one.
TovikManager::TovikManager(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_clock(m_services.clock ? *m_services.clock : MonotonicClock::system()),
      m_scheduler(m_services.scheduler ? *m_services.scheduler : DelayScheduler::mainThread()),
      m_gate(m_services.gate ? *m_services.gate : FullDiskAccessGate())
{
    ApiKeyStore &keys = m_services.apiKeys ? *m_services.apiKeys : ApiKeyStore::shared();
    m_cliRunner = std::make_unique<CodexRunner>(keys.configuredApiKey());
    // An empty path or home folder means "not given" and leaves the runner's own setting.
    if (!m_services.agentExecutable.isEmpty())
        m_cliRunner->setExecutablePath(m_services.agentExecutable);
    if (!m_services.homeDirectory.isEmpty())
        m_cliRunner->setHomeDirectory(m_services.homeDirectory);
    connect(&keys, &ApiKeyStore::apiKeyDeleted, this, &TovikManager::forgetApiKey);
    connect(m_cliRunner.get(), &CodexRunner::logChanged, this, &TovikManager::readEarlyOnLargeBacklog);
    // The agent never outlives the app: quitting (also by the Kill Switch) ends it.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TovikManager::shutdownAgent);
}

TovikManager::~TovikManager()
{
    // Destroying the runner ends its agents and their commands.
    m_cliRunner.reset();
}

// ---- published state -------------------------------------------------------------------

void TovikManager::setConversationViewModel(ConversationViewModel *store)
{
    // Without a store a run still works, but openingStep() makes no placeholder and nothing
    // appears in a chat.
    if (m_conversationViewModel == store)
        return;
    m_conversationViewModel = store;
    emit conversationViewModelChanged();
}

// Like the setters below, emits only on a change, so a status repeated at each tick does not
// disturb the views.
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
    // Derived from two flags, so it has to be called after either of them changes; nothing updates
    // the button by itself.
    setShouldShowPauseButton(m_isCurrentlyExecuting && !m_didReceiveTaskCompleteForCurrentRun);
}

void TovikManager::addThinkingId(const QString &id)
{
    // Each id is one reason to show thinking: "task" for the model and "exec:" plus the call id
    // for a command. As a set, it counts a repeated begin once.
    m_activeThinkingIds.insert(id);
    setIsThinking(true);
}

void TovikManager::removeThinkingId(const QString &id)
{
    m_activeThinkingIds.remove(id);
    // Thinking ends with the last reason. Removing an id that is not there is harmless, which lets
    // both a command's output and its end remove it.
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
    // Steps run later on this object's thread, in the order they were queued, and are dropped if
    // the object is destroyed first. Code after a defer() call therefore still sees the old state.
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
    if (apiKey.isEmpty()) {
        m_cliRunner->environmentVariables.remove(QString::fromLatin1(ApiKeyStore::environmentName));
    } else {
        // The runner gets the key both as a variable for the agent and as its configured key;
        // qputenv() also sets it for this process.
        m_cliRunner->environmentVariables.insert(QString::fromLatin1(ApiKeyStore::environmentName), apiKey);
        m_cliRunner->setConfiguredApiKey(apiKey);
        qputenv(ApiKeyStore::environmentName, apiKey.toUtf8());
    }
    setStatus(QStringLiteral("ZidorUrorod initialized - Ready for intelligent operations"));
}

void TovikManager::forgetApiKey()
{
    // Takes back the two runner settings made by configure() once the key store reports the
    // deletion.
    m_cliRunner->environmentVariables.remove(QString::fromLatin1(ApiKeyStore::environmentName));
    m_cliRunner->setConfiguredApiKey(QString());
}

// ---- the request path --------------------------------------------------------------------

QString TovikManager::enhancedRequestText(const QString &request, bool *enhanced)
{
    // Matches parts of words as well: "Recheck my disk" contains "check" and gets the step-by-step
    // instruction. The out parameter may be null.
    const bool scanLike = containsAny(request.toLower(), {"scan", "analyze", "security", "malware", "network", "check"});
    if (enhanced)
        *enhanced = scanLike;
    return scanLike ? request + oneAtATimeInstruction : request;
}

void TovikManager::sendToAgent(const QString &text)
{
    // A blank request becomes a greeting, so the agent is never sent an empty turn.
    QString request = text.trimmed();
    if (request.isEmpty())
        request = QStringLiteral("Hello");

    // Asked before any run state changes: a request held back here leaves a current run, its timer
    // and its generation untouched.
    if (m_gate.shouldHoldBack(request)) {
        presentFullDiskAccessAlert(request);
        return;
    }

    // One run id serves the whole conversation until resetSession() makes the next message a first
    // one again. It has to be set before the parser is made, since the parser takes it when
    // constructed.
    if (m_isFirstMessageInConversation)
        m_currentRunId = RecordClock::newUuidString();
    if (!m_streamParser)
        m_streamParser = makeStreamParser();

    // Set at once, while m_isProcessing follows in the queued opening step. Code that asks whether
    // a run is open may have to look at both, as executeLimitedAccess() does.
    m_isCurrentlyExecuting = true;
    m_hasReceivedFirstResponse = false;
    m_didReceiveTaskCompleteForCurrentRun = false;
    setTovikState(TovikState::working);
    recomputePauseFlag();
    // A new run: deferred steps of earlier runs no longer apply, and silence is measured anew.
    ++m_runGeneration;
    m_lastEventAtMs = m_clock.nowMs();

    // Queued before the agent gets this request, so a read queued by the answer finds the buffer
    // session and the placeholder already open.
    defer([this] { openingStep(false); });
    skipUnreadAgentOutput();
    startPolling();

    Diagnostics::print(QStringLiteral("🔌 Ensuring protocol session is running…"));
    m_cliRunner->startProtoSession();

    // Also for an agent started anew after the previous one exited: the sandbox and working
    // folder come only from the override, so an agent without it would run with its defaults.
    if (!m_hasSentPathPolicyMessage || m_cliRunner->protoMessageCounter() == 0) {
        Diagnostics::print(QStringLiteral("🔧 Configuring turn context before first message..."));
        m_cliRunner->sendOverrideTurnContext(m_cliRunner->homeDirectory(), QStringLiteral("never"),
                                             QStringLiteral("danger-full-access"), QStringLiteral("gpt-4o-mini"));
        m_hasSentPathPolicyMessage = true;
    }

    // The log line shows up to 50 characters of the user's request; the agent gets the full text
    // with any added instruction.
    bool enhanced = false;
    const QString sent = enhancedRequestText(request, &enhanced);
    Diagnostics::print(QStringLiteral("📨 Sending proto user_input: ") + Diagnostics::prefix(request, 50)
                       + QStringLiteral("… (enhanced: ") + boolText(enhanced) + QLatin1Char(')'));
    m_cliRunner->sendUserInput(sent);

    m_isFirstMessageInConversation = false;
}

// Needs a store: callers check it first. The empty content is filled later from the live buffer,
// under the same id.
ChatMessage TovikManager::makePlaceholder() const
{
    const Conversation &conversation = m_conversationViewModel->conversation();
    return ChatMessage{RecordClock::newUuidString(), QStringLiteral("assistant"), QString(), conversation.id, QString(),
                       conversation.model, RecordClock::nowSeconds(), 0};
}

// Shared start of normal and limited runs. A limited run keeps the terminal output already shown.
void TovikManager::openingStep(bool limitedMode)
{
    setCurrentMessage(QString());
    setIsProcessing(true);
    setStatus(limitedMode ? limitedProcessingStatus : processingStatus);
    if (!limitedMode)
        m_terminalManager.clearOutput();
    // Comes before any answer is read, because handleEvent() adds delta text only to an active
    // buffer.
    m_liveMessageBuffer.startSession();
    if (m_conversationViewModel) {
        m_liveResponseMessage = makePlaceholder();
        m_conversationViewModel->upsertMessage(*m_liveResponseMessage);
    }
}

void TovikManager::startPolling()
{
    // Replaces the timer of an earlier request, so one timer at most polls the log. The end of a
    // run does not stop it: output that arrives late is still read until a reset or the next
    // request.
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
    // Deleted later rather than at once, so the timer stays valid if this is reached from its own
    // timeout. The null pointer also tells readEarlyOnLargeBacklog() that polling is off.
    m_cliMonitorTimer->deleteLater();
    m_cliMonitorTimer = nullptr;
}

// ---- polling -----------------------------------------------------------------------------

void TovikManager::pollAgentOutput()
{
    // Reads before looking at the process. If the agent wrote its completion event and then
    // exited, that event closes the run here and the exit is not reported as a loss.
    readNewAgentOutput();

    if (!m_cliRunner->isRunning() && m_isCurrentlyExecuting)
        endRunBecauseAgentIsGone();

    if (m_lastEventAtMs && m_isProcessing) {
        // Seconds since the last decoded event: a last event at 10000 ms and a clock at 75000 ms
        // give 65.0.
        const double elapsed = double(m_clock.nowMs() - *m_lastEventAtMs) / 1000.0;
        if (elapsed > responseTimeout) {
            const quint64 run = m_runGeneration;
            defer([this, run, elapsed] {
                // By the time this step runs, the run may have ended or a new one begun; a stale
                // warning would then overwrite the newer status.
                if (run == m_runGeneration && m_isProcessing)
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
    // Positions count from the start of the log. The comparison relies on the length still
    // including text that was released; otherwise new text would look already read.
    const qsizetype logLength = m_cliRunner->logLength();
    if (m_lastLogLength >= logLength)
        return;
    const QString newText = m_cliRunner->logSince(m_lastLogLength);
    // Moved forward before the text is handled, so a nested read cannot take the same piece twice.
    m_lastLogLength = logLength;
    m_cliRunner->releaseLogBefore(m_lastLogLength);
    // Guards against an early read that runs while event handlers are still working, which would
    // enter the parser a second time.
    m_isReadingOutput = true;
    processNewOutput(newText);
    m_isReadingOutput = false;
}

// Output logged before a request is never parsed. The parser passes over it too, so a line it
// had begun earlier, or one the skipped text leaves open, cannot swallow the first line that
// follows the request.
void TovikManager::skipUnreadAgentOutput()
{
    const qsizetype logLength = m_cliRunner->logLength();
    if (m_streamParser && m_lastLogLength < logLength)
        m_streamParser->skip(m_cliRunner->logSince(m_lastLogLength));
    m_lastLogLength = logLength;
    m_cliRunner->releaseLogBefore(m_lastLogLength);
}

// The parser compares a command end's aggregated output with what the open run's terminal
// sessions already hold, so an equal output is never kept twice.
std::unique_ptr<CodexStreamParser> TovikManager::makeStreamParser()
{
    auto parser = std::make_unique<CodexStreamParser>(m_currentRunId);
    // Called by the parser when it needs the outputs, so it reads the buffer as it is at that
    // moment and not as it was when the parser was made.
    parser->setStreamedOutputs([this] {
        QList<CodexStreamParser::StreamedOutput> outputs;
        // An inactive buffer counts as holding nothing, so outputs of a closed session are not
        // compared with.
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
    // The log can change many times before the queued step runs; the flag keeps it to one waiting
    // read.
    if (m_isEarlyReadQueued || m_cliRunner->logLength() - m_lastLogLength < earlyReadBacklog)
        return;
    m_isEarlyReadQueued = true;
    defer([this] {
        // Cleared first, so a backlog that grows during this read can queue the next one even if
        // the read is skipped here.
        m_isEarlyReadQueued = false;
        if (!m_isReadingOutput && m_cliMonitorTimer && m_isProcessing)
            readNewAgentOutput();
    });
}

void TovikManager::reportLongRunningCommand(double elapsedSeconds)
{
    // Cuts off the fraction: 65.9 is shown as 65s. Passing stuckTimeout changes the wording only;
    // the command keeps running until the user cancels it.
    const QString seconds = QString::number(qint64(elapsedSeconds));
    if (elapsedSeconds > stuckTimeout)
        setStatus(QStringLiteral("Command may be stuck - consider canceling (no activity for ") + seconds + QStringLiteral("s)"));
    else
        setStatus(QStringLiteral("Long-running command in progress... (") + seconds + QStringLiteral("s since last update)"));
}

QString TovikManager::agentGoneStatus() const
{
    // A launch error comes first, since an agent that never started explains more than an exit
    // status. With neither known, the plain text remains.
    if (const std::optional<QString> error = m_cliRunner->lastError())
        return QStringLiteral("Agent could not start: ") + *error;
    if (const std::optional<int> exitStatus = m_cliRunner->lastExitStatus())
        return QStringLiteral("Agent stopped (exit status %1)").arg(*exitStatus);
    return QStringLiteral("Agent stopped");
}

// The agent exited or never launched while a run was open: the run ends where the user sees
// it, with the reason in the status and, for an empty answer, in the chat.
void TovikManager::endRunBecauseAgentIsGone()
{
    Diagnostics::print(QStringLiteral("TOVIK: Process finished, marking execution complete"));
    // Cleared first: the next tick tests this flag and would otherwise end the same run again.
    m_isCurrentlyExecuting = false;
    setIsProcessing(false);
    setTovikState(TovikState::ready);
    setShouldShowPauseButton(false);
    const QString reason = agentGoneStatus();
    setStatus(reason);
    clearThinkingIds();
    setStoreSending(false);

    if (m_conversationViewModel && m_liveResponseMessage) {
        const QString finalText = m_liveMessageBuffer.finishSession();
        ChatMessage placeholder = *m_liveResponseMessage;
        // The finished buffer text replaces the content when nothing was shown yet or when
        // commands ran, so their output is included. Otherwise the text already in the chat stays.
        if (placeholder.content.isEmpty() || !m_liveMessageBuffer.toolSessions().isEmpty())
            placeholder.content = finalText;
        // An answer without visible text would leave a blank bubble, so it shows the reason, such
        // as "⚠️ Agent stopped (exit status 1)".
        if (placeholder.content.trimmed().isEmpty())
            placeholder.content = QStringLiteral("⚠️ ") + reason;
        m_conversationViewModel->upsertMessage(placeholder);
        // Lets go of the message, so output read later cannot overwrite this final text.
        m_liveResponseMessage.reset();
    }
}

void TovikManager::processNewOutput(const QString &text)
{
    if (!m_streamParser)
        return;
    // Each event is handled as soon as its line is decoded, so a command end that follows its
    // output in the same text sees that output in the buffer.
    m_streamParser->parse(text, [this](CodexEvent &&event) {
        // Only decoded events count as activity. Other log text does not reset the silence
        // measured in pollAgentOutput().
        m_lastEventAtMs = m_clock.nowMs();
        handleEvent(event);
    });
    // Once per batch and not per event: a hundred deltas in one read sort and publish the message
    // list a single time.
    updateLiveMessage();
}

void TovikManager::updateLiveMessage()
{
    if (!m_liveResponseMessage || !m_conversationViewModel)
        return;
    // The buffer holds the whole answer so far, so the message is replaced and never appended to.
    m_liveResponseMessage->content = m_liveMessageBuffer.content();
    m_conversationViewModel->upsertMessage(*m_liveResponseMessage);
    setCurrentMessage(m_liveResponseMessage->content);
}

// ---- event handling ----------------------------------------------------------------------

void TovikManager::handleEvent(const CodexEvent &event)
{
    using T = CodexEventType;
    switch (event.type) {
    case T::taskStarted: {
        // Deferred to after the batch; a run that ended in the meantime stays ended.
        const quint64 run = m_runGeneration;
        // The handlers run while a batch is being read, and a completion in the same batch clears
        // m_isCurrentlyExecuting before this step runs. It then does nothing, and a quick answer
        // does not fall back to thinking.
        defer([this, run] {
            if (run != m_runGeneration || !m_isCurrentlyExecuting)
                return;
            setStatus(QStringLiteral("AI is thinking..."));
            setTovikState(TovikState::working);
            addThinkingId(QStringLiteral("task"));
            recomputePauseFlag();
            playSound(QStringLiteral("thinking"));
        });
        break;
    }
    case T::delta:
        if (!event.deltaContent)
            return;
        if (m_liveMessageBuffer.isActive())
            m_liveMessageBuffer.setContent(m_liveMessageBuffer.content() + *event.deltaContent);
        // The first piece of an answer ends the sending state and the "task" thinking; later
        // pieces skip this, so they do not touch what commands have set since.
        if (!m_hasReceivedFirstResponse) {
            m_hasReceivedFirstResponse = true;
            setStoreSending(false);
            removeThinkingId(QStringLiteral("task"));
        }
        break;
    case T::toolCall:
        // Both parts are needed: without an id, later output could not find its terminal block.
        if (event.toolCallId && event.toolCommand)
            m_liveMessageBuffer.startToolCall(*event.toolCallId, *event.toolCommand);
        break;
    case T::toolLog:
        if (!event.toolCallId || !event.toolOutput)
            return;
        Diagnostics::print(QStringLiteral("📋 Tool output [") + *event.toolCallId + QStringLiteral("]: ")
                           + Diagnostics::prefix(*event.toolOutput, 50) + QStringLiteral("..."));
        m_liveMessageBuffer.updateToolOutput(*event.toolCallId, *event.toolOutput);
        break;
    case T::streamError:
        if (event.errorMessage)
            handleStreamError(*event.errorMessage);
        break;
    case T::taskFinished:
        finishTaskComplete();
        break;
    case T::agentMessage:
        if (!event.agentMessage)
            return;
        // The text becomes a chat message of its own and does not enter the live buffer. A run
        // that brings nothing else keeps an empty placeholder, which finishTaskComplete() removes.
        createAgentMessage(*event.agentMessage);
        playSound(QStringLiteral("finished"));
        Diagnostics::print(QStringLiteral("💬 Created agent message immediately: ")
                           + Diagnostics::prefix(*event.agentMessage, 50) + QStringLiteral("..."));
        clearThinkingIds();
        recomputePauseFlag();
        m_hasReceivedFirstResponse = true;
        setStoreSending(false);
        break;
    case T::providerConfig:
    case T::retry:
    case T::tokenCount:
        break;
    case T::execCommandBegin: {
        if (!event.commandId || !event.commandArray)
            return;
        const QString &id = *event.commandId;
        // Joined for display only: "bash", "-lc" and "ls -l" show as "bash -lc ls -l", without the
        // borders between arguments.
        m_liveMessageBuffer.startToolCall(id, QStringList(*event.commandArray).join(QLatin1Char(' ')));
        // The prefix keeps a call id from ever colliding with the "task" reason.
        addThinkingId(QStringLiteral("exec:") + id);
        recomputePauseFlag();
        // Checked after adding this command: a size of 1 means nothing else was thinking. With
        // "task" already active the size is 2 and the sound is not played again.
        if (m_activeThinkingIds.size() <= 1)
            playSound(QStringLiteral("thinking"));
        break;
    }
    case T::execCommandOutputDelta: {
        if (!event.commandId || !event.commandOutput)
            return;
        const QString &id = *event.commandId;
        m_liveMessageBuffer.updateToolOutput(id, *event.commandOutput);
        // Visible output is progress enough to end this command's thinking, although the command
        // itself may still run.
        removeThinkingId(QStringLiteral("exec:") + id);
        recomputePauseFlag();
        const QString lowered = event.commandOutput->toLower();
        // Several chunks may match and each one schedules a completion; the first that takes
        // effect closes the run and the others find nothing to do.
        if (lowered.contains(QLatin1String("no duplicates")) || lowered.contains(QLatin1String("duplicate group")))
            scheduleAutoCompletion();
        break;
    }
    case T::execCommandEnd: {
        if (!event.commandId)
            return;
        const QString &id = *event.commandId;
        // A missing exit code is logged as -1. The value appears in the log line below and decides
        // nothing.
        const qint64 exitCode = event.commandExitCode.value_or(-1);
        // The aggregated output is the command's whole output: it replaces the streamed chunks,
        // so the terminal block shows it once. The parser leaves it out when it equals what was
        // streamed: the chunks then stay as they are.
        if (!event.commandOutputIsStreamedOutput && event.commandOutput && !event.commandOutput->isEmpty())
            m_liveMessageBuffer.replaceToolOutput(id, *event.commandOutput);
        // Comes after any replacement, so the block is closed with its final output. The thinking
        // id is removed here too, for commands that printed nothing.
        m_liveMessageBuffer.completeToolCall(id);
        removeThinkingId(QStringLiteral("exec:") + id);
        recomputePauseFlag();
        Diagnostics::print(QStringLiteral("✅ Command '") + id + QStringLiteral("' finished with exit code ")
                           + QString::number(exitCode) + QStringLiteral(" - terminal block preserved"));
        break;
    }
    case T::error:
        if (!event.errorMessage)
            return;
        Diagnostics::print(QStringLiteral("❌ Error: ") + *event.errorMessage);
        handleStreamError(*event.errorMessage);
        break;
    case T::unknown:
        Diagnostics::print(QStringLiteral("❓ Unknown event type: ") + Diagnostics::prefix(event.rawContent, 100)
                           + QStringLiteral("..."));
        break;
    }
}

void TovikManager::finishTaskComplete()
{
    // Text that reached the buffer earlier in this batch (an error notice, say) counts: only a
    // placeholder that would stay empty leaves the chat.
    updateLiveMessage();
    // Runs whose answer came as separate agent messages end here with an empty placeholder. One
    // with text is kept and stays linked, so output read after the completion can still update it.
    if (m_liveResponseMessage && m_liveResponseMessage->content.trimmed().isEmpty() && m_conversationViewModel) {
        m_conversationViewModel->deleteMessage(*m_liveResponseMessage);
        m_liveResponseMessage.reset();
    }
    // Changed at once and not deferred, so steps queued earlier in this batch see a finished run.
    m_isCurrentlyExecuting = false;
    setIsProcessing(false);
    setStoreSending(false);
    setStatus(QStringLiteral("Ready"));
    // Must be set before recomputePauseFlag(), which reads it.
    m_didReceiveTaskCompleteForCurrentRun = true;
    setTovikState(TovikState::ready);
    clearThinkingIds();
    recomputePauseFlag();
    playSound(QStringLiteral("finished"));
}

void TovikManager::createAgentMessage(const QString &text)
{
    if (!m_conversationViewModel)
        return;
    ++m_messageSequence;
    const Conversation &conversation = m_conversationViewModel->conversation();
    // Dated now: the store's stable sort keeps arrival order within one second, and a message
    // the user sends a second later shows below it.
    const ChatMessage message{RecordClock::newUuidString(), QStringLiteral("assistant"), text, conversation.id,
                              QString(), conversation.model, RecordClock::nowSeconds(), 0};
    m_conversationViewModel->upsertMessage(message);
    Diagnostics::print(QStringLiteral("💬 Created agent message: ") + Diagnostics::prefix(text, 50) + QStringLiteral("..."));
}

void TovikManager::handleStreamError(const QString &errorText)
{
    Diagnostics::print(QStringLiteral("❌ TovikManager: Stream error: ") + errorText);
    const QString lowered = errorText.toLower();
    // Tested first because a text can match both groups: "429: request timed out" counts as rate
    // limiting and changes the status, without a notice in the answer.
    if (containsAny(lowered, {"429", "too many requests", "rate limit"})) {
        defer([this] { setStatus(QStringLiteral("Rate limited, retrying...")); });
        Diagnostics::print(QStringLiteral("🔄 Rate limiting detected, updating status only"));
        return;
    }
    if (containsAny(lowered, {"nsurlerrordomain", "hostname could not be found", "dns", "-1003", "timed out",
                              "could not connect", "network error", "not reachable", "connection failed"})) {
        defer([this] { setStatus(QStringLiteral("Network error contacting provider")); });
        // The notice goes into the live buffer and reaches the chat with the next
        // updateLiveMessage(). The run stays open until a completion event, a cancel or the
        // agent's exit.
        m_liveMessageBuffer.appendAgentMessage(networkNotice);
        return;
    }
    m_liveMessageBuffer.appendAgentMessage(QStringLiteral("⚠️ Error: ") + errorText);
    // Queued, so it also comes after a "Ready" set by a completion in the same batch and the error
    // stays visible in the status.
    defer([this] { setStatus(QStringLiteral("Error occurred")); });
}

void TovikManager::scheduleAutoCompletion()
{
    // Remembers the run that printed the text; the number will differ if a new request or a reset
    // happens during the delay.
    const quint64 run = m_runGeneration;
    m_scheduler.schedule(std::chrono::milliseconds(autoCompletionDelayMs), this,
                         [this, run] { autoCompleteStalledCommand(run); });
}

// A duplicate-file scan that said it is done ends its own run 3 s later if the agent has not
// ended it; it never ends a later run.
void TovikManager::autoCompleteStalledCommand(quint64 runGeneration)
{
    if (runGeneration != m_runGeneration || !(m_isCurrentlyExecuting && m_isProcessing))
        return;
    Diagnostics::print(QStringLiteral("⚠️ Auto-completing command that appears finished but didn't send exec_command_end"));
    // The same test is repeated inside the queued step, since the agent's own completion or a new
    // request can get in between.
    defer([this, runGeneration] {
        if (runGeneration != m_runGeneration || !m_isCurrentlyExecuting)
            return;
        m_isCurrentlyExecuting = false;
        setIsProcessing(false);
        setStatus(QStringLiteral("Command completed"));
        if (m_conversationViewModel && m_liveResponseMessage) {
            // Closes the buffer session and puts its final text in the chat. The message is then
            // let go, so later output does not rewrite it.
            m_liveResponseMessage->content = m_liveMessageBuffer.finishSession();
            m_conversationViewModel->upsertMessage(*m_liveResponseMessage);
            m_liveResponseMessage.reset();
        }
        m_didReceiveTaskCompleteForCurrentRun = true;
        setTovikState(TovikState::ready);
        clearThinkingIds();
        recomputePauseFlag();
    });
}

// ---- cancel, reset, stop -----------------------------------------------------------------

bool TovikManager::storeHoldsPlaceholder() const
{
    if (!m_conversationViewModel || !m_liveResponseMessage)
        return false;
    // Looks the message up by id, because clearing the chat removes it from the store while this
    // object still keeps its own copy.
    const QString &id = m_liveResponseMessage->id;
    const QList<ChatMessage> &messages = m_conversationViewModel->messages();
    return std::any_of(messages.begin(), messages.end(), [&](const ChatMessage &m) { return m.id == id; });
}

void TovikManager::markRunCancelled()
{
    // Not tied to a generation: stopAgentRun() raises it through resetSession() before this step
    // runs, and a comparison would skip the cancellation.
    defer([this] {
        setIsProcessing(false);
        setIsThinking(false);
        m_isCurrentlyExecuting = false;
        setStatus(QStringLiteral("Cancelled"));
        setStoreSending(false);
        setTovikState(TovikState::ready);
        clearThinkingIds();
        setShouldShowPauseButton(false);
        m_liveMessageBuffer.setIsActive(false);
        if (m_liveResponseMessage && m_conversationViewModel) {
            // Closing the session comes before this but the text is still taken from the buffer.
            // Partial text "Found 3" ends up as "Found 3", a blank line and "[Cancelled]".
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
    // The agent is ended before its state is reset, and the read position goes back to 0 together
    // with the log. A position kept from the old log would hide the start of the new one.
    m_cliRunner->terminate();
    m_cliRunner->resetState();
    stopPolling();
    m_lastLogLength = 0;
    // The log it came from is gone, so an unfinished line would never be completed.
    if (m_streamParser)
        m_streamParser->discardUnfinishedLine();
    // Raised at once, not in the queued step, so that warnings and completions still waiting for
    // the old run are already void.
    ++m_runGeneration;
    // Closes whatever run is open when it executes, without comparing generations. A new request
    // belongs after this step: one sent before the event loop has run it would lose its executing
    // flag and run id.
    defer([this] {
        setStatus(QStringLiteral("Ready"));
        setCurrentMessage(QString());
        setIsProcessing(false);
        setIsThinking(false);
        m_isCurrentlyExecuting = false;
        // Only the link is dropped; messages already in the chat stay there.
        m_liveResponseMessage.reset();
        m_isFirstMessageInConversation = true;
        m_messageSequence = 0;
        // The next request sends the turn context again, as a new agent does not know it.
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
    m_cliRunner->terminate();
    stopPolling();
    // The order matters: the cancel step is queued first and saves the partial answer, then the
    // reset step drops the link to that message. The status therefore passes through "Cancelled"
    // and ends at "Ready".
    markRunCancelled();
    resetSession();
    // Leaves no old agent before a new one is started for the next request. Polling stays off
    // until then, and what the new agent logs meanwhile is passed over by skipUnreadAgentOutput().
    m_cliRunner->terminate();
    m_cliRunner->startProtoSession();
}

void TovikManager::shutdownAgent()
{
    // Done directly: the event loop is about to end, so a deferred step might never run.
    m_cliRunner->stopAllAgentsNow();
}

// ---- Full Disk Access gate ---------------------------------------------------------------

bool TovikManager::requiresFullDiskAccess(const QString &request) const
{
    return FullDiskAccessGate::requiresFullDiskAccess(request);
}

bool TovikManager::probeFullDiskAccess() const
{
    return m_gate.probeFullDiskAccess();
}

void TovikManager::presentFullDiskAccessAlert(const QString &request)
{
    // Kept until the user answers. Another request held back before that takes its place, and the
    // limited button sends the one held last.
    m_pendingMessage = request;
    defer([this] {
        AlertPresenter *alerts = m_services.alerts ? m_services.alerts : AlertPresenter::shared();
        if (!alerts) {
            Diagnostics::print(QStringLiteral("⚠️ TovikManager: No alert presenter; the request needing Full Disk Access was not sent"));
            return;
        }
        AlertRequest alert;
        alert.messageText = QStringLiteral("Full Disk Access Required");
        alert.informativeText = FullDiskAccessGate::alertInformativeText();
        alert.style = AlertRequest::Style::Informational;
        alert.iconSymbol = QStringLiteral("shield.checkered");
        alert.iconDescription = QStringLiteral("Security Shield");
        alert.buttons = {QStringLiteral("Open Settings"), QStringLiteral("Continue Limited"), QStringLiteral("Cancel")};
        // The alert can be answered after this manager is gone; the guarded pointer is null then
        // and the answer is ignored.
        QPointer<TovikManager> self(this);
        alerts->present(alert, [self](int button) {
            if (!self)
                return;
            // The index follows the order of alert.buttons: 0 opens the settings, 1 sends the
            // request in limited mode, and Cancel or any other value sends nothing.
            if (button == 0)
                self->openFullDiskAccessSettings();
            else if (button == 1)
                self->executeLimitedAccess(self->m_pendingMessage);
        });
    });
}

void TovikManager::executeLimitedAccess(const QString &request)
{
    // Answering the alert can come late, or twice, while a run is open. Both flags are tested
    // because m_isProcessing is set later than m_isCurrentlyExecuting.
    if (m_isCurrentlyExecuting || m_isProcessing) {
        Diagnostics::print(QStringLiteral("⚠️ TovikManager: Ignoring duplicate limited message while already executing "
                                          "(isCurrentlyExecuting: ")
                           + boolText(m_isCurrentlyExecuting) + QStringLiteral(", isProcessing: ") + boolText(m_isProcessing)
                           + QLatin1Char(')'));
        return;
    }
    // Goes to the agent without asking the gate again, which would only bring the same alert back.
    const QString text = request + FullDiskAccessGate::limitedModeNote();
    Diagnostics::print(QStringLiteral("🚀 TovikManager: Starting limited access execution with message: '")
                       + Diagnostics::prefix(request, 50) + QStringLiteral("...'"));
    // A limited run has its own run id and a fresh parser, so an unfinished line from earlier
    // output is gone as well.
    m_currentRunId = RecordClock::newUuidString();
    m_streamParser = makeStreamParser();
    m_isCurrentlyExecuting = true;
    m_hasReceivedFirstResponse = false;
    ++m_runGeneration;
    m_lastEventAtMs = m_clock.nowMs();
    defer([this] { openingStep(true); });
    // As in sendToAgent(), earlier output is passed over before the input is sent, so only text
    // logged from here on belongs to this run.
    skipUnreadAgentOutput();
    startPolling();
    m_cliRunner->startProtoSession();
    m_cliRunner->sendUserInput(text);
}

void TovikManager::openFullDiskAccessSettings()
{
    const QUrl url(FullDiskAccessGate::settingsUrl());
    UrlOpener *opener = m_services.urlOpener ? m_services.urlOpener : UrlOpener::shared();
    if (opener)
        opener->openUrl(url);
    else
        Diagnostics::print(QStringLiteral("⚠️ TovikManager: No URL opener for ") + url.toString());
    // The instructions follow a second later, to appear after the settings have had time to open.
    // They are shown even when no opener was found.
    m_scheduler.schedule(std::chrono::milliseconds(1000), this, [this] { showGrantPermissionInstructions(); });
}

void TovikManager::showGrantPermissionInstructions()
{
    AlertPresenter *alerts = m_services.alerts ? m_services.alerts : AlertPresenter::shared();
    if (!alerts) {
        Diagnostics::print(QStringLiteral("⚠️ TovikManager: No alert presenter for the permission instructions"));
        return;
    }
    AlertRequest alert;
    alert.messageText = QStringLiteral("Grant Permission");
    alert.informativeText = FullDiskAccessGate::instructionsInformativeText();
    alert.style = AlertRequest::Style::Informational;
    alert.buttons = {QStringLiteral("OK")};
    // The single button just closes the alert. The request that was held back is not sent from
    // here.
    alerts->present(alert, [](int) {});
}
