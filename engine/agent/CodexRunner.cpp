#include "CodexRunner.h"

#include "AppBundle.h"
#include "Diagnostics.h"
#include "SecretBlanker.h"
#include "TranscriptLines.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString apiKeyName = QStringLiteral("OPENAI_API_KEY");
const QString missingExecutableDescription =
    QStringLiteral("codex executable not found in app bundle at Contents/Resources/Helpers/codex");
const QString extraPathPrefix = QStringLiteral("/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin");

// The agent leads a session of its own, so the commands it runs share its process group and a
// signal to the group reaches them too: a stopped agent leaves no command running.
void signalProcessGroup(qint64 leaderPid, int signal)
{
    if (leaderPid > 0)
        ::kill(-pid_t(leaderPid), signal);
}

using TranscriptLines::isLineBreak;

// The terminate signal to a live agent and its group. Right after the launch the agent may not
// lead its group yet: then it alone is signalled.
void terminateAgentGroup(QProcess *agent)
{
    const qint64 pid = agent->processId();
    if (pid > 0 && ::kill(-pid_t(pid), SIGTERM) != 0 && errno == ESRCH && agent->state() != QProcess::NotRunning)
        ::kill(pid_t(pid), SIGTERM);
}

constexpr int agentOutputPipeBytes = 256 * 1024;
constexpr qsizetype decodedSliceBytes = 64 * 1024;

} // namespace

// One launched agent with its pipes. Each output pipe has its own stateful UTF-8 decoder, so a
// character split across two reads is kept.
class CodexRunner::AgentProcess : public QObject {
public:
    explicit AgentProcess(QObject *parent)
        : QObject(parent)
        , process(new QProcess(this))
    {
    }

    QProcess *process;
    // The agent's TMPDIR, gone with it: the agent leaves a folder of tool links in its temporary
    // folder at every start and never removes it, nor do the commands it runs always clean up.
    QTemporaryDir temporaryFolder{QDir::tempPath() + QStringLiteral("/tovik-agent-XXXXXX")};
    // Standard output's bytes of the current read. Kept between reads: a fresh buffer for
    // every read of a busy pipe costs its page faults each time.
    QByteArray stdoutBytes;
    QStringDecoder stdoutDecoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    QStringDecoder stderrDecoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    QString stderrPartialLine;
    // The last characters of standard output, held until the next read shows whether they
    // begin the API key (SecretBlanker::blankedStreamPart).
    QString stdoutHeld;
    // Standard output ends inside a line in the log; error lines wait in `heldErrorLines`
    // until that line is complete.
    bool outputLineOpen = false;
    QString heldErrorLines;
    QString apiKey;               // the key it was given, blanked in what it reports
    SecretBlanker blanker;        // of that key
    bool isTerminating = false;   // terminate was asked: its output is discarded from then on
    bool hasEnded = false;

    bool isAlive() const { return !hasEnded && process->state() != QProcess::NotRunning; }
};

CodexRunner::CodexRunner(const QString &configuredApiKey, QObject *parent)
    : AgentRunner(parent)
    , m_configuredApiKey(configuredApiKey)
    , m_executablePath(AppBundle::resourcePath(QStringLiteral("Helpers/codex")))
{
}

CodexRunner::~CodexRunner()
{
    for (AgentProcess *agent : findChildren<AgentProcess *>(Qt::FindDirectChildrenOnly))
        agent->process->disconnect(this);
    stopAllAgentsNow();
}

void CodexRunner::stopAllAgentsNow()
{
    // Every live agent is asked to end with its commands; after the grace time whatever is left
    // of its group is killed, and so are the groups of agents terminated earlier whose forced
    // kill has not come yet.
    QList<QPair<qint64, QProcess *>> live;
    for (AgentProcess *agent : findChildren<AgentProcess *>(Qt::FindDirectChildrenOnly)) {
        if (!agent->isAlive())
            continue;
        const qint64 pid = agent->process->processId();
        agent->isTerminating = true;
        terminateAgentGroup(agent->process);
        m_groupsAwaitingKill.insert(pid);
        live.append({pid, agent->process});
    }
    for (const auto &[pid, process] : live) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(forcedKillDelayMs);
    }
    for (qint64 pid : std::as_const(m_groupsAwaitingKill))
        signalProcessGroup(pid, SIGKILL);
    m_groupsAwaitingKill.clear();
    for (const auto &[pid, process] : live) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(forcedKillDelayMs);
    }
}

QString CodexRunner::logSince(qsizetype offset) const
{
    return m_log.joined(qMax<qsizetype>(0, offset - m_logStart));
}

QList<QString> CodexRunner::logTextsSince(qsizetype offset) const
{
    return m_log.since(qMax<qsizetype>(0, offset - m_logStart));
}

void CodexRunner::releaseLogBefore(qsizetype offset)
{
    const qsizetype count = qMin(offset - m_logStart, m_log.size);
    if (count <= 0)
        return;
    m_log.dropFirst(count);
    m_logStart += count;
}

void CodexRunner::TextPieces::append(const QString &text)
{
    if (text.isEmpty())
        return;
    texts.append(text);
    size += text.size();
}

void CodexRunner::TextPieces::dropFirst(qsizetype count)
{
    while (count > 0 && !texts.isEmpty()) {
        QString &first = texts.first();
        if (first.size() > count) {
            first.remove(0, count);
            size -= count;
            return;
        }
        count -= first.size();
        size -= first.size();
        texts.removeFirst();
    }
}

void CodexRunner::TextPieces::clear()
{
    texts.clear();
    size = 0;
}

QList<QString> CodexRunner::TextPieces::since(qsizetype from) const
{
    QList<QString> taken;
    for (const QString &text : texts) {
        if (from >= text.size()) {
            from -= text.size();
            continue;
        }
        taken.append(from > 0 ? text.sliced(from) : text);
        from = 0;
    }
    return taken;
}

QString CodexRunner::TextPieces::joined(qsizetype from) const
{
    const QList<QString> taken = since(from);
    if (taken.size() == 1)
        return taken.first();
    QString text;
    text.reserve(qMax<qsizetype>(0, size - from));
    for (const QString &part : taken)
        text.append(part);
    return text;
}

QString CodexRunner::homeDirectory() const
{
    return m_homeDirectory.isEmpty() ? QDir::homePath() : m_homeDirectory;
}

QString CodexRunner::ownApiKey() const
{
    return environmentVariables.value(apiKeyName);
}

bool CodexRunner::hasProcess() const
{
    return !m_process.isNull();
}

qint64 CodexRunner::processId() const
{
    return m_process ? m_process->process->processId() : 0;
}

QStringList CodexRunner::protoArguments(const QString &homeDirectory)
{
    return {
        QStringLiteral("-s"), QStringLiteral("danger-full-access"),
        QStringLiteral("-c"), QStringLiteral("sandbox_permissions=[\"disk-full-read-access\"]"),
        QStringLiteral("-c"), QStringLiteral("approval_policy=\"never\""),
        QStringLiteral("-c"), QStringLiteral("cwd=\"") + homeDirectory + QLatin1Char('"'),
        QStringLiteral("-c"), QStringLiteral("exec.force_individual_commands=true"),
        QStringLiteral("-c"), QStringLiteral("exec.disable_batch_execution=true"),
        QStringLiteral("-c"), QStringLiteral("exec.sequential_only=true"),
        QStringLiteral("-c"), QStringLiteral("exec.disable_sudo=true"),
        QStringLiteral("-c"), QStringLiteral("shell_environment_policy.inherit=all"),
        QStringLiteral("proto"),
    };
}

QProcessEnvironment CodexRunner::composeEnvironment(const QProcessEnvironment &base,
                                                    const QMap<QString, QString> &extra,
                                                    const QString &homeDirectory)
{
    QProcessEnvironment environment = base;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (it.key() == apiKeyName && it.value().isEmpty())
            continue;
        environment.insert(it.key(), it.value());
    }

    const QString userName = QFileInfo(homeDirectory).fileName();
    environment.insert(QStringLiteral("HOME"), homeDirectory);
    environment.insert(QStringLiteral("USER"), userName);
    environment.insert(QStringLiteral("LOGNAME"), userName);
    environment.insert(QStringLiteral("PWD"), homeDirectory);

    if (environment.value(QStringLiteral("SHELL")).isEmpty())
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/zsh"));

    const QString path = environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"), path.isEmpty() ? extraPathPrefix : extraPathPrefix + QLatin1Char(':') + path);

    environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    environment.insert(QStringLiteral("CI"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("FORCE_COLOR"), QStringLiteral("0"));
    environment.insert(QStringLiteral("NO_TTY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    return environment;
}

// The extra environment of an agent starting now. It gets the key of `environmentVariables` when
// there is one, else the configured key, else the app's own OPENAI_API_KEY. Composed for each
// start and kept nowhere, so a key configured later reaches the next agent. The runner never
// changes the app's environment.
QMap<QString, QString> CodexRunner::launchVariables()
{
    QMap<QString, QString> variables = environmentVariables;
    if (!variables.value(apiKeyName).isEmpty())
        return variables;
    if (m_configuredApiKey.isEmpty()) {
        // Nothing to configure: the agent inherits whatever key the app has.
        variables.remove(apiKeyName);
        return variables;
    }
    variables.insert(apiKeyName, m_configuredApiKey);
    appendLog(QStringLiteral("[codex] API key automatically configured\n"));
    return variables;
}

void CodexRunner::startProtoSession()
{
    // An agent being terminated drops whatever it reads and is about to exit: a request cannot
    // wait for it, so a new agent takes its place while it ends (its exit then ends no run).
    if (m_process && m_process->isAlive() && !m_process->isTerminating)
        return;

    const QMap<QString, QString> variables = launchVariables();

    const QString executable = m_executablePath;
    if (!QFileInfo(executable).isFile()) {
        failLaunch(missingExecutableDescription);
        return;
    }

    const QString home = homeDirectory();
    auto *agent = new AgentProcess(this);
    QProcessEnvironment environment = composeEnvironment(QProcessEnvironment::systemEnvironment(), variables, home);
    if (agent->temporaryFolder.isValid())
        environment.insert(QStringLiteral("TMPDIR"), agent->temporaryFolder.path());
    const QStringList arguments = protoArguments(home);

    appendLog(QStringLiteral("[proto] launching with args: ") + arguments.join(QLatin1Char(' ')) + QLatin1Char('\n'));
    appendLog(QStringLiteral("[proto] resolved HOME=%1, USER=%2, LOGNAME=%3, PWD=%4\n")
                  .arg(environment.value(QStringLiteral("HOME")), environment.value(QStringLiteral("USER")),
                       environment.value(QStringLiteral("LOGNAME")), environment.value(QStringLiteral("PWD"))));

    QProcess *process = agent->process;
    process->setProgram(executable);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(home);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setChildProcessModifier([] {
        ::setsid();
        // A fast writer fills the default 64 KiB pipe between two reads: a larger one halves
        // the app's system time per megabyte (fewer reads and wake-ups). Refused, it stays.
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, agentOutputPipeBytes);
    });

    connect(process, &QProcess::readyReadStandardOutput, this, [this, agent] { readOutput(agent, false); });
    connect(process, &QProcess::readyReadStandardError, this, [this, agent] { readOutput(agent, true); });
    connect(process, &QProcess::finished, this, [this, agent] { handleTermination(agent); });
    connect(process, &QProcess::errorOccurred, this, [this, agent](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            handleLaunchError(agent);
        else if (error == QProcess::WriteError)
            appendLog(QStringLiteral("[runner:error] failed to write to agent: ") + agent->process->errorString() + QLatin1Char('\n'));
    });

    agent->apiKey = environment.value(apiKeyName);
    agent->blanker = SecretBlanker(agent->apiKey);
    // The console and the analytics blank it too, wherever they quote the agent.
    SecretBlanker::remember(agent->apiKey);

    const QPointer<AgentProcess> previous = m_process;
    if (previous && previous->hasEnded)
        previous->deleteLater();
    setLastExitStatus(std::nullopt);
    setLastError(std::nullopt);
    m_lastAgentErrorLine.reset();
    m_process = agent;
    setIsRunning(true);
    m_protoMessageCounter = 0;

    process->start(QIODevice::ReadWrite);
    emit agentStarted();
}

void CodexRunner::failLaunch(const QString &description)
{
    setLastError(description);
    appendLog(QStringLiteral("[runner:error] ") + description + QLatin1Char('\n'));
    setIsRunning(false);
}

// The system refused the launch. The unlaunched process is dropped, so later writes report
// that no session runs instead of vanishing into a pipe nobody reads. The description names the
// file, since the system's own text ("execve: Permission denied") does not.
void CodexRunner::handleLaunchError(AgentProcess *agent)
{
    agent->hasEnded = true;
    const QString program = agent->process->program();
    const QFileInfo file(program);
    const QString description = file.isFile() && !file.isExecutable()
        ? program + QStringLiteral(" is not executable")
        : program + QStringLiteral(": ") + agent->process->errorString();
    agent->deleteLater();
    if (agent != m_process)
        return;
    m_process = nullptr;
    failLaunch(description);
}

void CodexRunner::readOutput(AgentProcess *agent, bool fromErrorPipe)
{
    if (!fromErrorPipe) {
        const QByteArray &bytes = readStandardOutput(agent);
        if (agent->isTerminating)
            return;
        // Decoded in slices, so each text the parser reads stays small enough for the cache.
        for (qsizetype at = 0; at < bytes.size(); at += decodedSliceBytes) {
            const QByteArrayView slice = QByteArrayView(bytes).sliced(at, qMin(decodedSliceBytes, bytes.size() - at));
            const QString decoded = agent->stdoutDecoder.decode(slice);
            appendOutputText(agent, agent->blanker.blankedStreamPart(agent->stdoutHeld, decoded));
        }
        return;
    }
    const QByteArray bytes = agent->process->readAllStandardError();
    if (bytes.isEmpty() || agent->isTerminating)
        return;
    QString &partial = agent->stderrPartialLine;
    const qsizetype scanFrom = partial.size();
    partial.append(agent->stderrDecoder.decode(bytes));
    // Lines end at a line feed only: a carriage return or line separator inside a line may
    // split the API key, which is blanked a whole line at a time.
    const qsizetype lastBreak = partial.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < scanFrom)
        return;
    const QString completeLines = agent->blanker.blanked(QStringView(partial).first(lastBreak + 1));
    partial.remove(0, lastBreak + 1);
    noteErrorLines(agent, completeLines);
    appendErrorLines(agent, completeLines);
}

std::optional<QString> CodexRunner::agentErrorLine(const QString &line, const QString &apiKey)
{
    static const QRegularExpression colourCodes(QStringLiteral("\\x1b\\[[0-9;]*[A-Za-z]"));
    static const QRegularExpression timeStamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\S+\\s+"));
    static const QRegularExpression reportsError(
        QStringLiteral("^(ERROR\\b|Error\\b|error\\b|fatal\\b|FATAL\\b)|panicked at"));
    QString text = line;
    text.remove(colourCodes);
    text = text.trimmed();
    text.remove(timeStamp);
    if (!reportsError.match(text).hasMatch())
        return std::nullopt;
    // The key is blanked before the cut, so a cut never leaves part of it behind.
    constexpr qsizetype longestCharacters = 300;
    const SecretBlanker blanker(apiKey);
    const QString shown = blanker.blanked(text);
    if (shown.size() <= longestCharacters)
        return shown;
    return Diagnostics::prefix(shown, longestCharacters) + QStringLiteral("…");
}

bool CodexRunner::namesOperatingSystemError(const QString &errorLine)
{
    static const QRegularExpression osError(QStringLiteral("\\(os error \\d+\\)"));
    return osError.match(errorLine).hasMatch();
}

// Remembers the current agent's error line that names the cause, for when it stops by itself:
// the latest one that reports an operating-system error, else the first one. Lines without one
// that come later mostly report what followed ("agent loop died unexpectedly").
void CodexRunner::noteErrorLines(AgentProcess *agent, const QString &lines)
{
    if (agent != m_process)
        return;
    for (const QStringView line : QStringView(lines).split(QLatin1Char('\n'))) {
        std::optional<QString> errorLine = agentErrorLine(line.toString(), agent->apiKey);
        if (errorLine && (!m_lastAgentErrorLine || namesOperatingSystemError(*errorLine)))
            m_lastAgentErrorLine = std::move(errorLine);
    }
}

// All that standard output holds, read into the agent's own buffer.
const QByteArray &CodexRunner::readStandardOutput(AgentProcess *agent)
{
    QProcess *process = agent->process;
    const QProcess::ProcessChannel previous = process->readChannel();
    process->setReadChannel(QProcess::StandardOutput);
    QByteArray &bytes = agent->stdoutBytes;
    bytes.resize(process->bytesAvailable());
    bytes.resize(qMax<qint64>(0, process->read(bytes.data(), bytes.size())));
    process->setReadChannel(previous);
    return bytes;
}

// Output goes into the log at once, an unfinished last line too; error lines held back while
// that line was open follow as soon as it is complete.
void CodexRunner::appendOutputText(AgentProcess *agent, const QString &text)
{
    if (text.isEmpty())
        return;
    if (agent->heldErrorLines.isEmpty()) {
        // The usual case: nothing waits for the open line, so the text goes in whole.
        appendLog(text);
        agent->outputLineOpen = !isLineBreak(text.back());
        return;
    }
    const qsizetype lastBreak = TranscriptLines::lastIndexOfLineBreak(text);
    if (lastBreak < 0) {
        appendLog(text);
        agent->outputLineOpen = true;
        return;
    }
    if (lastBreak == text.size() - 1) {
        appendLog(text);
    } else {
        appendLog(text.first(lastBreak + 1));
    }
    agent->outputLineOpen = false;
    flushHeldErrorLines(agent);
    if (lastBreak < text.size() - 1) {
        appendLog(text.sliced(lastBreak + 1));
        agent->outputLineOpen = true;
    }
}

void CodexRunner::appendErrorLines(AgentProcess *agent, const QString &lines)
{
    if (lines.isEmpty())
        return;
    if (agent->outputLineOpen) {
        agent->heldErrorLines += lines;
        return;
    }
    appendLog(QStringLiteral("[codex:err] ") + lines);
}

// Error lines held while an output line was open, once it has ended.
void CodexRunner::flushHeldErrorLines(AgentProcess *agent)
{
    if (!agent->heldErrorLines.isEmpty())
        appendLog(QStringLiteral("[codex:err] ") + std::exchange(agent->heldErrorLines, QString()));
}

// Ends an output line left open in the log, so that it cannot run into a later line.
void CodexRunner::closeOpenOutputLine(AgentProcess *agent)
{
    if (!agent->outputLineOpen)
        return;
    agent->outputLineOpen = false;
    appendLog(QStringLiteral("\n"));
}

void CodexRunner::handleTermination(AgentProcess *agent)
{
    if (agent->hasEnded)
        return;
    Diagnostics::print(QStringLiteral("CODEX PROCESS FINISHED"));

    // Whatever the pipes still hold, then an unfinished last line, closed so that it cannot
    // run into the first line of a later process.
    readOutput(agent, false);
    readOutput(agent, true);
    if (!agent->isTerminating) {
        appendOutputText(agent, agent->blanker.blanked(std::exchange(agent->stdoutHeld, QString())));
        closeOpenOutputLine(agent);
        // Error lines that waited for that line to end: often the agent's last words.
        flushHeldErrorLines(agent);
        if (!agent->stderrPartialLine.isEmpty()) {
            const QString lastLine = agent->blanker.blanked(agent->stderrPartialLine);
            noteErrorLines(agent, lastLine);
            appendErrorLines(agent, lastLine + QLatin1Char('\n'));
        }
    }
    closeOpenOutputLine(agent);
    agent->stderrPartialLine.clear();
    agent->heldErrorLines.clear();
    agent->hasEnded = true;

    if (agent != m_process) {
        agent->deleteLater();
        return;
    }
    const int status = agent->process->exitCode();
    m_process = nullptr;
    agent->deleteLater();
    setIsRunning(false);
    setLastExitStatus(status);
}

void CodexRunner::terminate()
{
    AgentProcess *agent = m_process;
    if (!agent || !agent->isAlive())
        return;
    agent->isTerminating = true;
    // Its output from now on is dropped: an unfinished line ends here, held error lines go.
    closeOpenOutputLine(agent);
    agent->heldErrorLines.clear();
    const qint64 pid = agent->process->processId();
    terminateAgentGroup(agent->process);
    // The kill reaches the whole group, also when the agent itself has ended by then but a
    // command of it has not. It touches nothing else: the runner's current agent is spared even
    // if the system gave it the same number.
    m_groupsAwaitingKill.insert(pid);
    QTimer::singleShot(forcedKillDelayMs, this, [this, pid] {
        if (!m_groupsAwaitingKill.remove(pid))
            return;
        if (m_process && !m_process->hasEnded && m_process->process->processId() == pid && !m_process->isTerminating)
            return;
        signalProcessGroup(pid, SIGKILL);
    });
}

void CodexRunner::resetState()
{
    m_log.clear();
    m_logStart = 0;
    emit logChanged();
    setLastExitStatus(std::nullopt);
    setLastError(std::nullopt);
    m_lastAgentErrorLine.reset();
    m_currentChecklist.clear();
    emit currentChecklistChanged();
}

void CodexRunner::appendLog(const QString &text)
{
    m_log.append(text);
    keepRecentText(text);
    if (!text.isEmpty() && !m_shouldShowTerminal) {
        m_shouldShowTerminal = true;
        emit shouldShowTerminalChanged();
    }
    emit logChanged();
    emit terminalOutputChanged();
    if (Diagnostics::isEnabled())
        Diagnostics::print(consoleLineOf(text));
}

// What the console shows of a logged text: its start, so a command's output (megabytes of it)
// never floods the terminal the app was started from.
QString CodexRunner::consoleLineOf(const QString &text)
{
    const QStringView line = text.endsWith(QLatin1Char('\n')) ? QStringView(text).chopped(1) : QStringView(text);
    if (line.size() <= consoleLineLimit)
        return line.toString();
    const QString shown = Diagnostics::prefix(line, consoleLineLimit);
    return shown + QStringLiteral("… (%1 more characters)").arg(line.size() - shown.size());
}

void CodexRunner::keepRecentText(const QString &text)
{
    if (text.isEmpty())
        return;
    m_recentTexts.append(text);
    while (m_recentTexts.size - m_recentTexts.texts.first().size() >= terminalOutputLimit)
        m_recentTexts.dropFirst(m_recentTexts.texts.first().size());
}

QString CodexRunner::terminalOutput() const
{
    return m_recentTexts.joined(qMax<qsizetype>(0, m_recentTexts.size - terminalOutputLimit));
}

QString CodexRunner::expandHomeReferences(const QString &text, const QString &homeDirectory)
{
    if (!text.contains(QLatin1StringView("~/")) && !text.contains(QLatin1StringView("$HOME")))
        return text;
    const QString homeWithSlash = homeDirectory + QLatin1Char('/');
    QString expanded = text;
    expanded.replace(QLatin1StringView("~/"), homeWithSlash);
    expanded.replace(QLatin1StringView("$HOME/"), homeWithSlash);
    return expanded;
}

void CodexRunner::sendUserInput(const QString &text)
{
    if (!m_process) {
        appendLog(QStringLiteral("[runner:error] proto session not started\n"));
        return;
    }
    ++m_protoMessageCounter;
    const QString id = QStringLiteral("msg%1").arg(m_protoMessageCounter);
    const QString expanded = expandHomeReferences(text, homeDirectory());
    if (!QStringView(expanded).isValidUtf16()) {
        appendLog(QStringLiteral("[runner:error] failed to encode proto input: the text is not valid Unicode\n"));
        return;
    }
    const QJsonObject item{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), expanded}};
    const QJsonObject op{{QStringLiteral("type"), QStringLiteral("user_input")}, {QStringLiteral("items"), QJsonArray{item}}};
    const QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("op"), op}};
    writeMessage(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void CodexRunner::sendOverrideTurnContext(const QString &workingDirectory, const QString &approvalPolicy,
                                          const QString &sandboxMode, const QString &model)
{
    if (!m_process) {
        appendLog(QStringLiteral("[runner:error] proto session not started\n"));
        return;
    }
    ++m_protoMessageCounter;
    const QString id = QStringLiteral("cfg%1").arg(m_protoMessageCounter);
    for (const QString &value : {workingDirectory, approvalPolicy, sandboxMode, model}) {
        if (!QStringView(value).isValidUtf16()) {
            appendLog(QStringLiteral("[runner:error] failed to encode override_turn_context: a value is not valid Unicode\n"));
            return;
        }
    }
    const QJsonObject exec{
        {QStringLiteral("force_individual_commands"), true},
        {QStringLiteral("disable_batch_execution"), true},
        {QStringLiteral("sequential_only"), true},
        {QStringLiteral("max_parallel_commands"), 1},
        {QStringLiteral("timeout_per_command"), 30},
    };
    QJsonObject op{
        {QStringLiteral("type"), QStringLiteral("override_turn_context")},
        {QStringLiteral("cwd"), workingDirectory},
        {QStringLiteral("approval_policy"), approvalPolicy},
        {QStringLiteral("sandbox_policy"), QJsonObject{{QStringLiteral("mode"), sandboxMode}}},
        {QStringLiteral("exec"), exec},
    };
    if (!model.isEmpty())
        op.insert(QStringLiteral("model"), model);
    const QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("op"), op}};
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    appendLog(QStringLiteral("[proto] sending override_turn_context: cwd=%1, approval=%2, sandbox=%3\n")
                  .arg(workingDirectory, approvalPolicy, sandboxMode));
    writeMessage(json);
}

// One write per message. A failed write never ends the app (QProcess writes without raising
// SIGPIPE); the message is lost with an error line, now or when the pipe reports it.
void CodexRunner::writeMessage(const QByteArray &json)
{
    AgentProcess *agent = m_process;
    if (agent->isTerminating) {
        appendLog(QStringLiteral("[runner:error] agent is stopping; message dropped\n"));
        return;
    }
    QProcess *process = agent->process;
    const QByteArray line = json + '\n';
    if (process->state() == QProcess::NotRunning || process->write(line) != line.size())
        appendLog(QStringLiteral("[runner:error] failed to write to agent: ") + process->errorString() + QLatin1Char('\n'));
}

void CodexRunner::setIsRunning(bool running)
{
    m_isRunning = running;
    emit isRunningChanged();
}

void CodexRunner::setLastExitStatus(std::optional<int> status)
{
    m_lastExitStatus = status;
    emit lastExitStatusChanged();
}

void CodexRunner::setLastError(std::optional<QString> error)
{
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

QVariant CodexRunner::lastExitStatusValue() const
{
    return m_lastExitStatus ? QVariant(*m_lastExitStatus) : QVariant();
}

QVariant CodexRunner::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}
