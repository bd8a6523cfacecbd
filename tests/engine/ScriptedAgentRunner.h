#pragma once

// An agent without a process: the test writes the agent's output lines itself and reads what the
// orchestrator sent. Messages are numbered as the real runner numbers them ("cfg1", "msg2", ...,
// from 1 again for each agent started).

#include "AgentRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

class ScriptedAgentRunner final : public AgentRunner {
public:
    // ---- the test's side ----

    // The agent writes `lines`, each followed by a line feed.
    void writeLines(const QStringList &lines)
    {
        QString text;
        for (const QString &line : lines)
            text += line + QLatin1Char('\n');
        writeText(text);
    }
    // The agent writes `text` as it is (a line may stay unfinished).
    void writeText(const QString &text)
    {
        m_log += text;
        emit logChanged();
    }
    // The agent exits by itself.
    void exit(int status)
    {
        m_isRunning = false;
        m_lastExitStatus = status;
    }

    // What was written to the agents, "<id>:<op type>" each, and the texts of the requests.
    QStringList inputOps;
    QStringList requests;
    int starts = 0;
    int terminations = 0;
    QString apiKey;   // the agent's own key; empty: none
    QString home = QStringLiteral("/home/tester");

    // ---- AgentRunner ----

    void setConfiguredApiKey(const QString &key) override { configuredApiKey = key; }
    QString ownApiKey() const override { return apiKey; }
    void startProtoSession() override
    {
        if (m_isRunning)
            return;
        m_isRunning = true;
        m_lastExitStatus.reset();
        m_counter = 0;
        ++starts;
        emit agentStarted();
    }
    bool isRunning() const override { return m_isRunning; }
    QString homeDirectory() const override { return home; }

    void sendOverrideTurnContext(const QString &workingDirectory, const QString &approvalPolicy,
                                 const QString &sandboxMode, const QString &model) override
    {
        inputOps << QStringLiteral("cfg%1:override_turn_context").arg(++m_counter);
        lastOverride = {workingDirectory, approvalPolicy, sandboxMode, model};
    }
    void sendUserInput(const QString &text) override
    {
        inputOps << QStringLiteral("msg%1:user_input").arg(++m_counter);
        requests << text;
    }
    int protoMessageCounter() const override { return m_counter; }

    qsizetype logLength() const override { return m_logStart + m_log.size(); }
    QString logSince(qsizetype offset) const override { return m_log.sliced(qMax<qsizetype>(0, offset - m_logStart)); }
    QList<QString> logTextsSince(qsizetype offset) const override { return {logSince(offset)}; }
    void releaseLogBefore(qsizetype offset) override
    {
        const qsizetype count = qMin(offset - m_logStart, m_log.size());
        if (count <= 0)
            return;
        m_log.remove(0, count);
        m_logStart += count;
    }

    std::optional<QString> lastError() const override { return std::nullopt; }
    std::optional<int> lastExitStatus() const override { return m_lastExitStatus; }
    std::optional<QString> lastAgentErrorLine() const override { return std::nullopt; }

    // As a real agent, a terminated one runs on until it has exited: the test says when, with
    // exit(143). Meanwhile no new agent starts.
    void terminate() override
    {
        if (m_isRunning)
            ++terminations;
    }
    void stopAllAgentsNow() override
    {
        if (m_isRunning)
            exit(143);
    }
    void resetState() override
    {
        m_log.clear();
        m_logStart = 0;
        m_lastExitStatus.reset();
    }

    QString configuredApiKey;
    QStringList lastOverride;   // working directory, approval policy, sandbox mode, model

private:
    QString m_log;
    qsizetype m_logStart = 0;
    bool m_isRunning = false;
    std::optional<int> m_lastExitStatus;
    int m_counter = 0;
};

// Agent output lines of one request, as the agent writes them.
namespace AgentLines {

inline QString event(const QString &id, QJsonObject msg)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"msg", msg}}).toJson(QJsonDocument::Compact));
}
inline QString taskStarted(const QString &id = "msg2")
{
    return event(id, {{"type", "task_started"}, {"model_context_window", 128000}});
}
inline QString taskComplete(const QString &id = "msg2")
{
    return event(id, {{"type", "task_complete"}, {"last_agent_message", QJsonValue::Null}});
}
inline QString message(const QString &text, const QString &id = "msg2")
{
    return event(id, {{"type", "agent_message"}, {"message", text}});
}
inline QString delta(const QString &text, const QString &id = "msg2")
{
    return event(id, {{"type", "delta"}, {"content", text}});
}
inline QString error(const QString &text, const QString &id = "msg2")
{
    return event(id, {{"type", "error"}, {"message", text}});
}
inline QString exec(const QString &callId, const QStringList &command, const QString &id = "msg2")
{
    return event(id, {{"type", "exec_command_begin"}, {"call_id", callId}, {"command", QJsonArray::fromStringList(command)},
                      {"cwd", "/home/tester"}});
}
// The output `bytes` of a command, cut into chunks of `chunkSize` bytes.
inline QStringList output(const QString &callId, const QString &stream, const QByteArray &bytes, int chunkSize,
                          const QString &id = "msg2")
{
    QStringList lines;
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize)
        lines << event(id, {{"type", "exec_command_output_delta"}, {"call_id", callId}, {"stream", stream},
                            {"chunk", QString::fromLatin1(bytes.mid(at, chunkSize).toBase64())}});
    return lines;
}
inline QString end(const QString &callId, int exitCode, const QString &aggregated, const QString &id = "msg2")
{
    return event(id, {{"type", "exec_command_end"}, {"call_id", callId}, {"stdout", aggregated}, {"stderr", ""},
                      {"aggregated_output", aggregated}, {"exit_code", exitCode},
                      {"duration", QJsonObject{{"secs", 0}, {"nanos", 1000}}}});
}

} // namespace AgentLines
