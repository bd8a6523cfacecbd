#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What the run orchestrator needs of the agent's process: start it, write its two kinds of input
// message, read the text it wrote since an offset and release what was read, tell why it
// stopped, and stop it. `CodexRunner` is the real one; tests drive the orchestrator through a
// scripted one, without a child process.
//
// The log is one stream of text: `logLength()` counts every character written since the last
// `resetState`, released ones included. Main thread only.
class AgentRunner : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starting. The key is the one an agent started from now on gets.
    virtual void setConfiguredApiKey(const QString &key) = 0;
    // An API key set for the agent directly, which wins over the configured one; empty without.
    virtual QString ownApiKey() const = 0;
    // Starts the agent unless one still runs; one being terminated is replaced.
    virtual void startProtoSession() = 0;
    virtual bool isRunning() const = 0;
    // The folder the agent works in.
    virtual QString homeDirectory() const = 0;

    // Writing. The counter numbers the messages written since the agent was started.
    virtual void sendOverrideTurnContext(const QString &workingDirectory, const QString &approvalPolicy,
                                         const QString &sandboxMode, const QString &model) = 0;
    virtual void sendUserInput(const QString &text) = 0;
    virtual int protoMessageCounter() const = 0;

    // Reading.
    virtual qsizetype logLength() const = 0;
    virtual QString logSince(qsizetype offset) const = 0;
    // The same text as the texts it was written in, in order, for the reader of megabytes.
    virtual QList<QString> logTextsSince(qsizetype offset) const = 0;
    virtual void releaseLogBefore(qsizetype offset) = 0;

    // Why the agent is gone: a launch error, its exit status, its last error line.
    virtual std::optional<QString> lastError() const = 0;
    virtual std::optional<int> lastExitStatus() const = 0;
    virtual std::optional<QString> lastAgentErrorLine() const = 0;

    // Stopping. `terminate` asks the agent to end (it is killed a while later); `stopAllAgentsNow`
    // ends every agent before it returns; `resetState` empties the log and forgets why the last
    // agent stopped.
    virtual void terminate() = 0;
    virtual void stopAllAgentsNow() = 0;
    virtual void resetState() = 0;

signals:
    // A new agent process was started (its output has not been read yet).
    void agentStarted();
    // The log grew or was emptied.
    void logChanged();
};
