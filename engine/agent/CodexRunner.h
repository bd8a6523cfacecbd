#pragma once

#include "AgentRunner.h"
#include "ChecklistItem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QProcess;
class QProcessEnvironment;

// Runs the bundled agent executable in its JSON-lines protocol mode: starts it with a fixed
// argument list, composed environment and the home folder as working directory, writes the
// override and request messages to its standard input, collects its standard output and
// standard error together with the runner's own lines into `log`, and stops it.
//
// It never interprets the agent's output. Standard output is appended to `log` as it arrives,
// also an unfinished line, so a huge event line never waits whole in the runner; standard
// error is appended in whole lines, and only while standard output is between two lines, so
// an error line can never land in the middle of an event line. The agent's API key is blanked
// in both before they reach the log (SecretBlanker): standard output keeps back its last few
// characters until the next read shows whether they begin the key.
//
// Readers take new text with `logLength()` and `logSince(offset)`, both cheap however long
// the log. `logLength()` counts the whole stream since the last `resetState`; the log keeps
// only the text that its reader has not released with `releaseLogBefore` yet, so a long run
// does not hold its whole transcript (the agent can write hundreds of megabytes).
//
// Main thread only.
class CodexRunner : public AgentRunner {
    Q_OBJECT
    Q_PROPERTY(QString log READ log NOTIFY logChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QVariant lastExitStatus READ lastExitStatusValue NOTIFY lastExitStatusChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(bool shouldShowTerminal READ shouldShowTerminal NOTIFY shouldShowTerminalChanged)
    Q_PROPERTY(QString terminalOutput READ terminalOutput NOTIFY terminalOutputChanged)

public:
    // `configuredApiKey` is the API key of the settings; an empty one configures nothing.
    explicit CodexRunner(const QString &configuredApiKey = QString(), QObject *parent = nullptr);
    // Ends running agents and their commands (`stopAllAgentsNow`): they would otherwise outlive
    // the app, since closing its input does not stop an agent.
    ~CodexRunner() override;

    // Published state. `log()` is not the whole transcript: it is what its reader (the run
    // orchestrator, which releases what it has read) has not taken yet. For diagnostics,
    // `terminalOutput()` keeps the latest part of the whole transcript.
    QString log() const { return m_log.joined(); }
    // Characters written to the log since the last reset, released ones included.
    qsizetype logLength() const override { return m_logStart + m_log.size; }
    // The log from `offset` (in the units of `logLength`) to its end; empty when the log is not
    // longer than `offset`. An offset inside the released part gives the retained text.
    // Copies only the new text.
    QString logSince(qsizetype offset) const override;
    // The same text as the texts it was logged in, in order, shared rather than copied (only a
    // text that `offset` cuts is copied from there on). For the reader of megabytes.
    QList<QString> logTextsSince(qsizetype offset) const override;
    // The reader has taken everything before `offset`: that text is dropped from the log.
    void releaseLogBefore(qsizetype offset) override;
    bool isRunning() const override { return m_isRunning; }
    std::optional<int> lastExitStatus() const override { return m_lastExitStatus; }
    std::optional<QString> lastError() const override { return m_lastError; }
    // The line of the current (or last ended) agent's standard error that names why it failed,
    // as it would be shown to the user: without colour codes or log time stamp, the agent's API
    // key blanked. It is the latest error line that reports an operating-system error ("(os
    // error 13)"), else the first error line: later ones mostly report what followed. None
    // before the agent wrote one; cleared by a start and by `resetState`.
    std::optional<QString> lastAgentErrorLine() const override { return m_lastAgentErrorLine; }
    // The error line of `line` (one line of the agent's standard error), or none when it
    // reports no error (an info line, a stack backtrace line).
    static std::optional<QString> agentErrorLine(const QString &line, const QString &apiKey);
    // Whether an error line reports an operating-system error.
    static bool namesOperatingSystemError(const QString &errorLine);
    const QList<ChecklistItem> &currentChecklist() const { return m_currentChecklist; }
    bool shouldShowTerminal() const { return m_shouldShowTerminal; }
    // The transcript's latest `terminalOutputLimit` characters (everything given to `appendLog`,
    // all of it while shorter): what to print when a run went wrong. Bounded, since a whole copy
    // of the transcript would double the runner's memory; composed when asked for, so the
    // agent's output is not copied for it on every read.
    QString terminalOutput() const;
    static constexpr qsizetype terminalOutputLimit = 64 * 1024;

    // Extra environment for the agent, winning over the app's own.
    QMap<QString, QString> environmentVariables;
    // The OPENAI_API_KEY of `environmentVariables`.
    QString ownApiKey() const override;

    // The key an agent started from now on gets, unless `environmentVariables` names one.
    const QString &configuredApiKey() const { return m_configuredApiKey; }
    void setConfiguredApiKey(const QString &key) override { m_configuredApiKey = key; }

    // The agent executable; by default Helpers/codex in the bundle's resources.
    const QString &executablePath() const { return m_executablePath; }
    void setExecutablePath(const QString &path) { m_executablePath = path; }

    // The folder the agent works in and that HOME names; by default the user's home folder.
    QString homeDirectory() const override;
    void setHomeDirectory(const QString &path) { m_homeDirectory = path; }

    // Number of the last input message written since the last launch.
    int protoMessageCounter() const override { return m_protoMessageCounter; }
    // True while an agent process is current (from launch until its end has been handled).
    bool hasProcess() const;
    // Process id of the current agent, 0 without one.
    qint64 processId() const;

    // The 19 launch arguments for a home folder, ending in "proto".
    static QStringList protoArguments(const QString &homeDirectory);
    // The agent's environment: `base`, then `extra` (an empty OPENAI_API_KEY never replaces
    // an inherited one), then the fixed HOME/USER/LOGNAME/PWD, SHELL, PATH and output settings.
    static QProcessEnvironment composeEnvironment(const QProcessEnvironment &base,
                                                  const QMap<QString, QString> &extra,
                                                  const QString &homeDirectory);

    // A request's "~/" and then "$HOME/" replaced by the home folder and "/"; a "$HOME" not
    // followed by "/" stays.
    static QString expandHomeReferences(const QString &text, const QString &homeDirectory);

    // Starts the agent unless the current one still runs; one being terminated is replaced.
    Q_INVOKABLE void startProtoSession() override;
    Q_INVOKABLE void sendOverrideTurnContext(const QString &workingDirectory, const QString &approvalPolicy,
                                             const QString &sandboxMode, const QString &model = QString()) override;
    Q_INVOKABLE void sendUserInput(const QString &text) override;
    // Asks the current agent and the commands it runs (its process group) to end; 1 s later
    // kills whatever is left of that group. Its output from now on is read and discarded, so it
    // never reaches a later run.
    Q_INVOKABLE void terminate() override;
    // Ends every agent of this runner and its commands now: terminate, up to 1 s of grace for
    // the agents, then kill what is left of their groups. For quitting; it blocks meanwhile.
    void stopAllAgentsNow() override;
    // Empties `log` and the checklist and clears the last exit status and error.
    Q_INVOKABLE void resetState() override;
    Q_INVOKABLE void appendLog(const QString &text);
    // The console line `appendLog` prints for a text: the text without its final line feed, cut
    // to its first `consoleLineLimit` characters with the number of those left out.
    static QString consoleLineOf(const QString &text);
    static constexpr qsizetype consoleLineLimit = 200;

    // Delay between the terminate request and the forced kill.
    static constexpr int forcedKillDelayMs = 1000;

signals:
    void isRunningChanged();
    void lastExitStatusChanged();
    void lastErrorChanged();
    void currentChecklistChanged();
    void shouldShowTerminalChanged();
    void terminalOutputChanged();

private:
    class AgentProcess;

    QMap<QString, QString> launchVariables();
    void failLaunch(const QString &description);
    void readOutput(AgentProcess *agent, bool fromErrorPipe);
    static const QByteArray &readStandardOutput(AgentProcess *agent);
    void appendOutputText(AgentProcess *agent, const QString &text);
    void appendErrorLines(AgentProcess *agent, const QString &lines);
    void closeOpenOutputLine(AgentProcess *agent);
    void flushHeldErrorLines(AgentProcess *agent);
    void handleLaunchError(AgentProcess *agent);
    void noteErrorLines(AgentProcess *agent, const QString &lines);
    void handleTermination(AgentProcess *agent);
    void writeMessage(const QByteArray &json);
    // Texts kept in order without copying them: each is shared with whoever else holds it.
    struct TextPieces {
        QList<QString> texts;
        qsizetype size = 0;   // characters in all of them

        void append(const QString &text);
        void dropFirst(qsizetype count);
        void clear();
        QList<QString> since(qsizetype from) const;
        QString joined(qsizetype from = 0) const;
    };

    void keepRecentText(const QString &text);
    void setIsRunning(bool running);
    void setLastExitStatus(std::optional<int> status);
    void setLastError(std::optional<QString> error);
    QVariant lastExitStatusValue() const;
    QVariant lastErrorValue() const;

    TextPieces m_log;
    qsizetype m_logStart = 0;   // stream position of the log's first retained character
    bool m_isRunning = false;
    std::optional<int> m_lastExitStatus;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastAgentErrorLine;
    QList<ChecklistItem> m_currentChecklist;
    bool m_shouldShowTerminal = false;
    // The latest texts given to `appendLog`: together at least `terminalOutputLimit`
    // characters once the transcript is that long, without the oldest text when the others
    // alone are that long.
    TextPieces m_recentTexts;

    QString m_configuredApiKey;
    QString m_executablePath;
    QString m_homeDirectory;
    QPointer<AgentProcess> m_process;
    // Process groups of terminated agents whose forced kill is still to come.
    QSet<qint64> m_groupsAwaitingKill;
    int m_protoMessageCounter = 0;
};
