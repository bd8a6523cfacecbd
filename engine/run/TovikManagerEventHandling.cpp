// How each agent event changes the run: chat entries, status texts, thinking flags, sounds,
// the terminal sessions of the live answer, and the run's end.
#include "TovikManager.h"

#include "Diagnostics.h"
#include "RecordClock.h"
#include "ShellQuoting.h"

namespace {

const QString networkNotice = QStringLiteral(
    "⚠️ Network error talking to the AI service. Please check your internet/DNS, VPN or iCloud Private Relay "
    "settings, and any firewall/proxy. We'll finalize this run; try again when connectivity is stable.");

} // namespace

void TovikManager::handleEvent(const CodexEvent &event)
{
    using T = CodexEventType;
    switch (event.type) {
    case T::taskStarted: {
        // Deferred to after the batch. A run that ended in the meantime stays ended, and one
        // whose answer has begun is past thinking.
        const quint64 run = m_run.generation();
        defer([this, run] {
            if (run != m_run.generation() || !m_run.isOpen() || m_run.hasAnswerBegun())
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
        if (m_run.beginAnswer()) {
            setStoreSending(false);
            removeThinkingId(QStringLiteral("task"));
        }
        break;
    case T::toolCall:
        if (event.toolCallId && event.toolCommand)
            m_liveMessageBuffer.startToolCall(*event.toolCallId, *event.toolCommand);
        break;
    case T::toolLog:
        if (!event.toolCallId || !event.toolOutput)
            return;
        if (Diagnostics::isEnabled())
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
        createAgentMessage(*event.agentMessage);
        playSound(QStringLiteral("finished"));
        Diagnostics::print(QStringLiteral("💬 Created agent message immediately: ")
                           + Diagnostics::prefix(*event.agentMessage, 50) + QStringLiteral("..."));
        clearThinkingIds();
        recomputePauseFlag();
        m_run.beginAnswer();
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
        m_liveMessageBuffer.startToolCall(id, ShellQuoting::joined(QStringList(*event.commandArray)));
        addThinkingId(QStringLiteral("exec:") + id);
        recomputePauseFlag();
        if (m_activeThinkingIds.size() <= 1)
            playSound(QStringLiteral("thinking"));
        break;
    }
    case T::execCommandOutputDelta: {
        if (!event.commandId || !event.commandOutput)
            return;
        const QString &id = *event.commandId;
        m_liveMessageBuffer.appendCommandOutput(id, event.commandStream.value_or(QString()), *event.commandOutput);
        removeThinkingId(QStringLiteral("exec:") + id);
        recomputePauseFlag();
        if (m_duplicateScanDetector.chunkReportsScanDone(id, event.commandStream.value_or(QString()),
                                                         *event.commandOutput))
            scheduleAutoCompletion();
        break;
    }
    case T::execCommandEnd: {
        if (!event.commandId)
            return;
        const QString &id = *event.commandId;
        const qint64 exitCode = event.commandExitCode.value_or(-1);
        // The aggregated output is the command's whole output: it replaces the streamed chunks,
        // so the terminal block shows it once. The parser leaves it out when it equals what was
        // streamed: the chunks then stay as they are.
        if (!event.commandOutputIsStreamedOutput && event.commandOutput && !event.commandOutput->isEmpty())
            m_liveMessageBuffer.replaceToolOutput(id, *event.commandOutput);
        m_liveMessageBuffer.completeToolCall(id);
        m_duplicateScanDetector.forgetCommand(id);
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
        // The run ends with this status however its end is cut into reads.
        m_runErrorStatus = errorStatus(*event.errorMessage);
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
    if (m_liveResponseMessage && m_liveResponseMessage->content.trimmed().isEmpty() && m_conversationViewModel) {
        m_conversationViewModel->deleteMessage(*m_liveResponseMessage);
        m_liveResponseMessage.reset();
    }
    m_run.complete();
    setIsProcessing(false);
    setStoreSending(false);
    setStatus(m_runErrorStatus.value_or(QStringLiteral("Ready")));
    setTovikState(TovikState::ready);
    clearThinkingIds();
    recomputePauseFlag();
    playSound(QStringLiteral("finished"));
    closeAgentTurn();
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

TovikManager::ErrorClass TovikManager::classifyError(const QString &errorText)
{
    const QString lowered = errorText.toLower();
    if (containsAnyOf(lowered, {"429", "too many requests", "rate limit"}))
        return ErrorClass::rateLimit;
    if (containsAnyOf(lowered, {"nsurlerrordomain", "hostname could not be found", "dns", "-1003", "timed out",
                                "could not connect", "network error", "not reachable", "connection failed"}))
        return ErrorClass::network;
    return ErrorClass::other;
}

QString TovikManager::errorStatus(const QString &errorText)
{
    switch (classifyError(errorText)) {
    case ErrorClass::rateLimit: return QStringLiteral("Rate limited, retrying...");
    case ErrorClass::network: return QStringLiteral("Network error contacting provider");
    case ErrorClass::other: break;
    }
    return QStringLiteral("Error occurred");
}

void TovikManager::handleStreamError(const QString &errorText)
{
    Diagnostics::print(QStringLiteral("❌ TovikManager: Stream error: ") + errorText);
    const ErrorClass errorClass = classifyError(errorText);
    // The status follows after the batch, unless the run has ended by then: its end status
    // stands.
    const QString status = errorStatus(errorText);
    const quint64 run = m_run.generation();
    const bool runWasOpen = m_run.isOpen();
    defer([this, status, run, runWasOpen] {
        if (runWasOpen && (run != m_run.generation() || !m_run.isOpen()))
            return;
        setStatus(status);
    });
    switch (errorClass) {
    case ErrorClass::rateLimit:
        Diagnostics::print(QStringLiteral("🔄 Rate limiting detected, updating status only"));
        break;
    case ErrorClass::network:
        m_liveMessageBuffer.appendAgentMessage(networkNotice);
        break;
    case ErrorClass::other:
        m_liveMessageBuffer.appendAgentMessage(QStringLiteral("⚠️ Error: ") + errorText);
        break;
    }
}

void TovikManager::scheduleAutoCompletion()
{
    const quint64 run = m_run.generation();
    m_scheduler.schedule(std::chrono::milliseconds(autoCompletionDelayMs), this,
                         [this, run] { autoCompleteStalledCommand(run); });
}

// A duplicate-file scan that said it is done ends its own run 3 s later if the agent has not
// ended it; it never ends a later run.
void TovikManager::autoCompleteStalledCommand(quint64 runGeneration)
{
    if (runGeneration != m_run.generation() || !(m_run.isOpen() && m_isProcessing))
        return;
    Diagnostics::print(QStringLiteral("⚠️ Auto-completing command that appears finished but didn't send exec_command_end"));
    defer([this, runGeneration] {
        if (runGeneration != m_run.generation() || !m_run.isOpen())
            return;
        m_run.complete();
        setIsProcessing(false);
        setStatus(QStringLiteral("Command completed"));
        if (m_conversationViewModel && m_liveResponseMessage) {
            m_liveResponseMessage->content = m_liveMessageBuffer.finishSession();
            m_conversationViewModel->upsertMessage(*m_liveResponseMessage);
            m_liveResponseMessage.reset();
        }
        setTovikState(TovikState::ready);
        clearThinkingIds();
        recomputePauseFlag();
    });
}
