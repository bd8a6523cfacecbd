/*
 * Collects a run's answer text and the output of its commands, and signals observers after each
 * change. Streamed output passes through the blanker before it joins a session, so a stream's last
 * characters may lag behind until the command completes, its output is replaced or the run
 * finishes. These release steps add their text through updateToolOutput, which needs an active
 * buffer and a known session; they must therefore come before the buffer is made inactive.
 */
#include "LiveMessageBuffer.h"

#include "Diagnostics.h"
#include "SecretBlanker.h"

LiveMessageBuffer::LiveMessageBuffer(QObject *parent)
    : QObject(parent)
{
}

// Every write notifies, as observers expect of a published value.
void LiveMessageBuffer::setContent(const QString &content)
{
    m_content = content;
    emit contentChanged();
}

void LiveMessageBuffer::setIsActive(bool active)
{
    m_isActive = active;
    emit isActiveChanged();
}

void LiveMessageBuffer::startSession()
{
    // The text is emptied before the buffer turns active, so observers of that signal do not find
    // the last answer.
    setContent(QString());
    setIsActive(true);
    m_toolSessions.clear();
    // Drops characters held from an earlier run, which a reused call id would otherwise continue.
    m_outputBlanker.clear();
    emit toolSessionsChanged();
    Diagnostics::print(QStringLiteral("🔴 LiveMessageBuffer: Started new session"));
}

void LiveMessageBuffer::appendAgentMessage(const QString &text)
{
    if (!m_isActive) {
        Diagnostics::print(QStringLiteral("❌ LiveMessageBuffer: Cannot append agent message - buffer not active"));
        return;
    }
    QString updated = m_content;
    // Separates messages by a blank line: "a" then "b" reads "a\n\nb". No separator is added at
    // the start or after text that already ends in one.
    if (!updated.isEmpty() && !updated.endsWith(QLatin1StringView("\n\n")))
        updated += QLatin1StringView("\n\n");
    updated += text;
    setContent(updated);
    Diagnostics::print(QStringLiteral("🟢 LiveMessageBuffer: Added agent message: '") + text
                       + QStringLiteral("' (total content now: %1 chars)").arg(Diagnostics::characterCount(m_content)));
}

void LiveMessageBuffer::startToolCall(const QString &callId, const QString &command)
{
    if (!m_isActive)
        return;
    // Ids are not checked for duplicates; with a repeated id, later output goes to the earlier
    // session.
    m_toolSessions.append(ToolSession{callId, command, {}, false, QDateTime::currentDateTime()});
    emit toolSessionsChanged();
    Diagnostics::print(QStringLiteral("🔧 LiveMessageBuffer: Started tool call: ") + command);
}

void LiveMessageBuffer::updateToolOutput(const QString &callId, const QString &chunk)
{
    if (!m_isActive)
        return;
    ToolSession *session = firstSession(callId);
    if (!session)
        return;
    session->output.append(chunk);
    emit toolSessionsChanged();
    // Runs for every output chunk: the line's text is built only when the console is on.
    if (Diagnostics::isEnabled())
        Diagnostics::print(QStringLiteral("🔧 LiveMessageBuffer: Updated tool output for ") + callId + QStringLiteral(": ")
                           + Diagnostics::prefix(chunk, 50) + QStringLiteral("..."));
}

void LiveMessageBuffer::appendCommandOutput(const QString &callId, const QString &stream, const QString &chunk)
{
    // Chunks of unknown commands stop here, so the blanker opens no stream for them.
    if (!m_isActive || !firstSession(callId))
        return;
    const QString shown = m_outputBlanker.blankedChunk(callId, stream, chunk);
    // Empty when the whole chunk is being held back; no empty chunk is stored then.
    if (!shown.isEmpty())
        updateToolOutput(callId, shown);
}

// What the command's streams held back, once no chunk can follow.
void LiveMessageBuffer::releaseHeldOutput(const QString &callId)
{
    // This also removes the command's streams, so a second release adds nothing.
    const QString rest = m_outputBlanker.finishCommand(callId);
    if (!rest.isEmpty())
        updateToolOutput(callId, rest);
}

namespace {

bool chunksReadAs(const QStringList &chunks, QStringView text)
{
    // Compares piece by piece without joining: "ab", "c" match "abc" but not "abcd", since
    // position ends at 3 of 4. The size test comes first because sliced() needs a range inside the
    // text.
    qsizetype position = 0;
    for (const QString &chunk : chunks) {
        if (text.size() - position < chunk.size() || text.sliced(position, chunk.size()) != chunk)
            return false;
        position += chunk.size();
    }
    return position == text.size();
}

} // namespace

void LiveMessageBuffer::replaceToolOutput(const QString &callId, const QString &output)
{
    if (!m_isActive)
        return;
    // Held characters go out first, or the chunks would lack their end in the comparison below.
    // The session is looked up afterwards because the release signals observers, and the pointer
    // should not outlive a change to the list.
    releaseHeldOutput(callId);
    ToolSession *session = firstSession(callId);
    const QString shown = SecretBlanker::blankedWithRemembered(output);
    if (!session || chunksReadAs(session->output, shown))
        return;
    session->output = QStringList{shown};
    emit toolSessionsChanged();
    Diagnostics::print(QStringLiteral("🔧 LiveMessageBuffer: Replaced tool output for ") + callId + QStringLiteral(": ")
                       + Diagnostics::prefix(shown, 50) + QStringLiteral("..."));
}

void LiveMessageBuffer::completeToolCall(const QString &callId)
{
    if (!m_isActive)
        return;
    releaseHeldOutput(callId);
    ToolSession *session = firstSession(callId);
    if (!session)
        return;
    // Marks the session for display; later output for this id is still accepted.
    session->isComplete = true;
    emit toolSessionsChanged();
    Diagnostics::print(QStringLiteral("🔧 LiveMessageBuffer: Completed tool call ") + callId);
}

void LiveMessageBuffer::clearToolSessions()
{
    if (!m_toolSessions.isEmpty())
        Diagnostics::print(QStringLiteral("🧹 LiveMessageBuffer: Clearing %1 tool sessions").arg(m_toolSessions.size()));
    m_toolSessions.clear();
    m_outputBlanker.clear();
    emit toolSessionsChanged();
}

QString LiveMessageBuffer::finishSession()
{
    if (m_isActive) {
        // Ids are copied first because each release can modify the session list and signal
        // observers, which must not happen while iterating over it.
        QStringList callIds;
        for (const ToolSession &session : std::as_const(m_toolSessions))
            callIds.append(session.id);
        for (const QString &callId : std::as_const(callIds))
            releaseHeldOutput(callId);
    }
    // Copied before the signal below, so a slot that rewrites the content does not alter the
    // returned text.
    const QString taken = m_content;
    setIsActive(false);
    Diagnostics::print(QStringLiteral("🔴 LiveMessageBuffer: Finished session with %1 chars (terminal sessions preserved)")
                           .arg(Diagnostics::characterCount(taken)));
    return taken;
}

ToolSession *LiveMessageBuffer::firstSession(const QString &callId)
{
    for (ToolSession &session : m_toolSessions) {
        if (session.id == callId)
            return &session;
    }
    return nullptr;
}
