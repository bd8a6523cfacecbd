#include <QtTest>

#include "CodexRunner.h"
#include "CodexStreamParser.h"
#include "Diagnostics.h"
#include "KeyRunSearch.h"
#include "ProcessTree.h"
#include "SecretBlanker.h"
#include "TestSupportPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace {

// Upper limit in milliseconds for a polled wait. The waits return as soon as their condition
// holds, so a generous value costs time only when a test fails.
constexpr int waitMs = 10000;

// Restores one variable of this process's environment when it goes out of scope.
class ScopedEnvironmentVariable {
public:
    // Whether the variable was set is recorded apart from its value, because qgetenv returns an
    // empty array both for an unset variable and for one set to nothing, and the destructor has to
    // tell the two apart.
    explicit ScopedEnvironmentVariable(const char *name)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_value(qgetenv(name))
    {
    }
    ~ScopedEnvironmentVariable()
    {
        // An unset variable must become unset again, not empty, since the API key test checks
        // whether the variable exists. Being in a destructor, this also runs when a failed check
        // returns early from a test.
        if (m_wasSet)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not a copy of the text, so the name must outlive the object. The tests
    // pass string literals.
    const char *m_name;
    bool m_wasSet;
    QByteArray m_value;
};

// The console lines printed while it lives.
struct ConsoleCapture {
    // Filled by the sink in order of printing, one entry for each line handed to it.
    QStringList lines;

    ConsoleCapture()
    {
        Diagnostics::setEnabled(true);
        // The sink holds a pointer to this object, so the object must stay at its address for as
        // long as the sink is installed.
        Diagnostics::setSink([this](const QString &line) { lines.append(line); });
    }
    ~ConsoleCapture()
    {
        // The sink goes first, before `lines` is destroyed; left installed, it would append to a
        // dead object. A runner that may still print must therefore be declared after the capture,
        // so that it is destroyed before it.
        Diagnostics::setSink({});
        Diagnostics::setEnabled(false);
    }
    // A copy would not be filled, as the sink points to the original, and its destructor would
    // take the sink away from the original while that is still in use.
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;
};

} // namespace

// Qt Test runs the private slots as tests. A slot with a twin ending in `_data` runs once for each
// row the twin adds, and `init` runs again before every row, so rows do not see each other's
// files.
class CodexRunnerTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir;
    // The last part of this path matters: the runner takes USER and LOGNAME from it, so a home of
    // ".../alice" gives the user "alice" whatever account runs the tests.
    QString home;

    // A runner on the stand-in agent with the given scenario, its home in the test folder.
    std::unique_ptr<CodexRunner> makeRunner(const QString &scenario = QString(), const QString &apiKey = QStringLiteral("sk-test"))
    {
        auto runner = std::make_unique<CodexRunner>(apiKey);
        runner->setExecutablePath(QStringLiteral(TOVIK_STANDIN_AGENT_PATH));
        runner->setHomeDirectory(home);
        // These entries travel to the agent in its environment and tell it where to write. The
        // paths are the ones readDump and readInputs open, so the two sides must stay in step.
        runner->environmentVariables.insert("STANDIN_DUMP", dumpPath());
        runner->environmentVariables.insert("STANDIN_INPUT_LOG", inputLogPath());
        if (!scenario.isEmpty()) {
            QFile file(workDir.filePath("scenario.txt"));
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(scenario.toUtf8());
            // The file object goes out of scope right after this line, which closes it and flushes
            // the text before a caller can start the agent.
            runner->environmentVariables.insert("STANDIN_SCENARIO", file.fileName());
        }
        return runner;
    }

    QString dumpPath() const { return workDir.filePath("dump.json"); }
    QString inputLogPath() const { return workDir.filePath("input.log"); }

    // Gives an empty object while the file is missing, and also while it is half written and does
    // not parse yet. Callers therefore poll until the result is not empty before they read fields
    // from it.
    QJsonObject readDump()
    {
        QFile file(dumpPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Gives the messages the agent received, in order of arrival, one JSON object to a line. A
    // missing file counts as no messages, so a test can begin polling the size before the agent
    // has written anything.
    QList<QJsonObject> readInputs()
    {
        QList<QJsonObject> inputs;
        QFile file(inputLogPath());
        if (!file.open(QIODevice::ReadOnly))
            return inputs;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Splitting text that ends in a line feed leaves an empty last piece, which would
            // otherwise count as one message too many.
            if (!line.isEmpty())
                inputs.append(QJsonDocument::fromJson(line).object());
        }
        return inputs;
    }

    // qWaitFor processes events between its checks, so that exit notices and timers can reach the
    // runner; a plain sleep would block them. It returns false when the time runs out, so callers
    // wrap it in QVERIFY.
    static bool waitForEnd(CodexRunner &runner)
    {
        return QTest::qWaitFor([&] { return !runner.isRunning(); }, waitMs);
    }

private slots:
    void initTestCase()
    {
        // Console output is off by default here; ConsoleCapture switches it on for the tests that
        // look at it and off again afterwards.
        Diagnostics::setEnabled(false);
        QVERIFY(workDir.isValid());
        home = workDir.filePath("alice");
        // The folder has to exist before the first launch, because the agent is started with it as
        // its working directory.
        QVERIFY(QDir().mkpath(home));
    }

    void init()
    {
        // The tests wait for these files to appear or to fill. One left by the previous test would
        // satisfy such a wait at once, with the data of the wrong agent.
        QFile::remove(dumpPath());
        QFile::remove(inputLogPath());
    }

    void startsTheAgentWithTheFixedArgumentsEnvironmentAndFolder()
    {
        ScopedEnvironmentVariable shell("SHELL");
        // A fixed value makes the expectation independent of the machine. It also differs from the
        // fallback "/bin/zsh", so the check below proves that the inherited shell is passed on.
        qputenv("SHELL", "/bin/bash");
        auto runner = makeRunner();
        runner->startProtoSession();
        QVERIFY(runner->isRunning());
        // The launch returns before the agent has written its dump, so the file is polled rather
        // than read once.
        QTRY_VERIFY_WITH_TIMEOUT(!readDump().isEmpty(), waitMs);
        const QJsonObject dump = readDump();

        // The comparison is exact, order included: an option added, dropped or moved in the runner
        // must be changed here as well. Only the `cwd` value depends on the test, through the home
        // folder.
        const QStringList expectedArguments{
            "-s", "danger-full-access", "-c", "sandbox_permissions=[\"disk-full-read-access\"]",
            "-c", "approval_policy=\"never\"", "-c", "cwd=\"" + home + "\"",
            "-c", "exec.force_individual_commands=true", "-c", "exec.disable_batch_execution=true",
            "-c", "exec.sequential_only=true", "-c", "exec.disable_sudo=true",
            "-c", "shell_environment_policy.inherit=all", "proto"};
        // Guards the expected list itself: nine pairs of an option and its value, plus the final
        // "proto", make 19. A comma lost between two literals would join them without a compile
        // error and show up here.
        QCOMPARE(expectedArguments.size(), 19);
        QStringList arguments;
        for (const QJsonValue &v : dump.value("arguments").toArray())
            arguments.append(v.toString());
        QCOMPARE(arguments, expectedArguments);
        QCOMPARE(dump.value("cwd").toString(), home);

        const QJsonObject env = dump.value("environment").toObject();
        QCOMPARE(env.value("HOME").toString(), home);
        QCOMPARE(env.value("USER").toString(), QString("alice"));
        QCOMPARE(env.value("LOGNAME").toString(), QString("alice"));
        QCOMPARE(env.value("PWD").toString(), home);
        QCOMPARE(env.value("SHELL").toString(), QString("/bin/bash"));
        // Only the start is compared, because the PATH inherited from the machine follows the last
        // colon.
        QVERIFY(env.value("PATH").toString().startsWith("/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin:"));
        QCOMPARE(env.value("TERM").toString(), QString("dumb"));
        QCOMPARE(env.value("CI").toString(), QString("1"));
        QCOMPARE(env.value("NO_COLOR").toString(), QString("1"));
        QCOMPARE(env.value("FORCE_COLOR").toString(), QString("0"));
        QCOMPARE(env.value("NO_TTY").toString(), QString("1"));
        QCOMPARE(env.value("PYTHONUNBUFFERED").toString(), QString("1"));
        QCOMPARE(env.value("OPENAI_API_KEY").toString(), QString("sk-test"));
        QCOMPARE(env.value("STANDIN_DUMP").toString(), dumpPath());

        // The log shows the arguments joined by single spaces, without shell quoting, so the same
        // list serves for both checks.
        QVERIFY(runner->log().contains("[proto] launching with args: " + expectedArguments.join(' ') + "\n"));
        QVERIFY(runner->log().contains(QString("[proto] resolved HOME=%1, USER=alice, LOGNAME=alice, PWD=%1\n").arg(home)));
        QVERIFY(runner->shouldShowTerminal());
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    void eachAgentHasItsOwnTemporaryFolderRemovedWhenItEnds()
    {
        auto runner = makeRunner();
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(!readDump().isEmpty(), waitMs);
        // The folder's path is known only to the agent's environment, so it is read from the dump
        // while the agent still runs.
        const QString folder = readDump().value("environment").toObject().value("TMPDIR").toString();
        QVERIFY(QFileInfo(folder).isDir());
        // The folder must sit directly in the system's temporary folder: absolutePath gives the
        // parent of `folder`, which is compared with the temporary folder itself.
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // With a file in it the folder is not empty, so the removal has to delete the contents
        // too.
        QFile left(folder + "/.tmpLeftBehind");  // what the agent leaves at every start
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
        // Polled separately from the exit, so the folder may disappear slightly later than the
        // moment the runner stops reporting a running agent.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), waitMs);
    }

    void environmentCompositionRules_data()
    {
        // `base` stands for the environment the app inherited and `extra` for the runner's own
        // variables, both as NAME=value entries. Each row looks at one variable of the composed
        // result.
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("shell kept") << QStringList{"SHELL=/bin/fish"} << QStringList{} << "SHELL" << "/bin/fish";
        QTest::newRow("shell missing") << QStringList{} << QStringList{} << "SHELL" << "/bin/zsh";
        // An empty shell counts as a missing one, so both rows end at "/bin/zsh".
        QTest::newRow("shell empty") << QStringList{"SHELL="} << QStringList{} << "SHELL" << "/bin/zsh";
        // With nothing inherited the value must not end in a colon, since an empty entry in PATH
        // means the current directory. With "/x" inherited, as in the next row, ":/x" is added at
        // the end.
        QTest::newRow("path missing") << QStringList{} << QStringList{} << "PATH" << "/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin";
        QTest::newRow("path kept after ours") << QStringList{"PATH=/x"} << QStringList{} << "PATH" << "/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin:/x";
        // The order of precedence: extra entries replace inherited ones, and fixed values such as
        // HOME and TERM replace both, as the two rows after this one show.
        QTest::newRow("extra wins") << QStringList{"FOO=app"} << QStringList{"FOO=extra"} << "FOO" << "extra";
        QTest::newRow("home is fixed") << QStringList{} << QStringList{"HOME=/elsewhere"} << "HOME" << "/home/bob";
        QTest::newRow("term is fixed") << QStringList{"TERM=xterm"} << QStringList{"TERM=vt100"} << "TERM" << "dumb";
        QTest::newRow("key from extra") << QStringList{"OPENAI_API_KEY=inherited"} << QStringList{"OPENAI_API_KEY=configured"} << "OPENAI_API_KEY" << "configured";
        // The exception to "extra wins": an empty extra key does not erase the inherited one.
        QTest::newRow("empty key keeps inherited") << QStringList{"OPENAI_API_KEY=inherited"} << QStringList{"OPENAI_API_KEY="} << "OPENAI_API_KEY" << "inherited";
        QTest::newRow("user from home") << QStringList{"USER=root"} << QStringList{} << "USER" << "bob";
    }

    void environmentCompositionRules()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, extra);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QProcessEnvironment baseEnvironment;
        // The name is the part before the first "=", and the value is everything after it, further
        // "=" signs included. "SHELL=" thus sets SHELL to an empty text, while an empty list
        // leaves it missing.
        for (const QString &entry : base)
            baseEnvironment.insert(entry.section('=', 0, 0), entry.section('=', 1));
        QMap<QString, QString> extraMap;
        for (const QString &entry : extra)
            extraMap.insert(entry.section('=', 0, 0), entry.section('=', 1));
        // Composing starts no process, so "/home/bob" need not exist. It also supplies the
        // expected user name "bob".
        const QProcessEnvironment composed = CodexRunner::composeEnvironment(baseEnvironment, extraMap, "/home/bob");
        QCOMPARE(composed.value(name), value);
    }

    // An empty configured key never replaces an inherited one, the key line is logged only
    // when a key was configured, and the app's own environment stays as it was.
    void apiKeyConfiguration_data()
    {
        // This is the key given to the constructor. The runner's own entry and the inherited
        // variable are set up separately, and an empty text there differs from "-": it inserts an
        // entry with no value.
        QTest::addColumn<QString>("configuredKey");
        QTest::addColumn<QString>("runnerKey");   // "-" for no entry
        QTest::addColumn<QString>("inheritedKey"); // "-" for unset
        QTest::addColumn<QString>("agentKey");
        QTest::addColumn<bool>("logsConfigured");
        // The runner's entry is removed after construction, yet the agent must still get "sk-set"
        // instead of "sk-env". The configured key therefore has to be applied at the launch, not
        // just once in the constructor.
        QTest::newRow("configured, inherited") << "sk-set" << "-" << "sk-env" << "sk-set" << true;
        QTest::newRow("configured, none inherited") << "sk-set" << "" << "-" << "sk-set" << true;
        // A non-empty entry of the runner wins over both other keys, and since the configured key
        // was not used, the log line is not written.
        QTest::newRow("runner has one") << "sk-set" << "sk-runner" << "sk-env" << "sk-runner" << false;
        QTest::newRow("nothing configured keeps inherited") << "" << "" << "sk-env" << "sk-env" << false;
        // The expected empty text also covers a variable that is absent from the dump, because a
        // missing JSON value reads as an empty string.
        QTest::newRow("nothing anywhere") << "" << "-" << "-" << "" << false;
    }

    void apiKeyConfiguration()
    {
        QFETCH(QString, configuredKey);
        QFETCH(QString, runnerKey);
        QFETCH(QString, inheritedKey);
        QFETCH(QString, agentKey);
        QFETCH(bool, logsConfigured);
        ScopedEnvironmentVariable key("OPENAI_API_KEY");
        if (inheritedKey == "-")
            qunsetenv("OPENAI_API_KEY");
        else
            qputenv("OPENAI_API_KEY", inheritedKey.toUtf8());

        // The key of the row replaces the default "sk-test", so no other key can reach the agent
        // by accident.
        auto runner = makeRunner(QString(), configuredKey);
        if (runnerKey == "-")
            runner->environmentVariables.remove("OPENAI_API_KEY");
        else
            runner->environmentVariables.insert("OPENAI_API_KEY", runnerKey);
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(!readDump().isEmpty(), waitMs);
        QCOMPARE(readDump().value("environment").toObject().value("OPENAI_API_KEY").toString(), agentKey);
        QCOMPARE(runner->log().contains("[codex] API key automatically configured\n"), logsConfigured);
        // The app's own variable has one owner, the API key store: the runner never writes it.
        QCOMPARE(qEnvironmentVariableIsSet("OPENAI_API_KEY"), inheritedKey != "-");
        if (inheritedKey != "-")
            QCOMPARE(qgetenv("OPENAI_API_KEY"), inheritedKey.toUtf8());
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    void messagesCarryNumberedIdsAndTheirFields()
    {
        auto runner = makeRunner("[start]\n");
        runner->startProtoSession();
        // Messages may be sent straight after the start, without waiting for the agent to report
        // that it is ready; they must still arrive in this order.
        runner->sendOverrideTurnContext(home, "never", "danger-full-access", "gpt-4o-mini");
        runner->sendUserInput("first");
        runner->sendUserInput("list ~/Documents");
        QTRY_COMPARE_WITH_TIMEOUT(readInputs().size(), 3, waitMs);
        const QList<QJsonObject> inputs = readInputs();

        // Both kinds of message draw on one counter and differ only in the prefix, so one override
        // and two inputs become cfg1, msg2 and msg3.
        QCOMPARE(inputs[0].value("id").toString(), QString("cfg1"));
        const QJsonObject override = inputs[0].value("op").toObject();
        QCOMPARE(override.value("type").toString(), QString("override_turn_context"));
        QCOMPARE(override.value("cwd").toString(), home);
        QCOMPARE(override.value("approval_policy").toString(), QString("never"));
        QCOMPARE(override.value("sandbox_policy").toObject().value("mode").toString(), QString("danger-full-access"));
        QCOMPARE(override.value("model").toString(), QString("gpt-4o-mini"));
        const QJsonObject exec = override.value("exec").toObject();
        // The fields are compared as JSON values, not as text, so a true sent as the string "true"
        // or a number sent in quotes would fail.
        QCOMPARE(exec.value("force_individual_commands"), QJsonValue(true));
        QCOMPARE(exec.value("disable_batch_execution"), QJsonValue(true));
        QCOMPARE(exec.value("sequential_only"), QJsonValue(true));
        QCOMPARE(exec.value("max_parallel_commands"), QJsonValue(1));
        QCOMPARE(exec.value("timeout_per_command"), QJsonValue(30));

        QCOMPARE(inputs[1].value("id").toString(), QString("msg2"));
        const QJsonObject op = inputs[1].value("op").toObject();
        QCOMPARE(op.value("type").toString(), QString("user_input"));
        QCOMPARE(op.value("items").toArray(), (QJsonArray{QJsonObject{{"type", "text"}, {"text", "first"}}}));
        QCOMPARE(inputs[2].value("id").toString(), QString("msg3"));
        // The text typed as "list ~/Documents" arrives with the home folder in place of the tilde:
        // the runner expands it before sending, because no shell sees the message.
        QCOMPARE(inputs[2].value("op").toObject().value("items").toArray()[0].toObject().value("text").toString(), "list " + home + "/Documents");

        QVERIFY(runner->log().contains(QString("[proto] sending override_turn_context: cwd=%1, approval=never, sandbox=danger-full-access\n").arg(home)));
        // What the user types is kept out of the log, although the override is recorded there.
        QVERIFY(!runner->log().contains("first"));

        // A new launch numbers from 1 again; an override without a model has no "model" key.
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
        // The old input log is removed while no agent is running, so the size of 1 awaited below
        // counts the new launch alone.
        QFile::remove(inputLogPath());
        runner->startProtoSession();
        runner->sendOverrideTurnContext(home, "never", "danger-full-access", QString());
        QTRY_COMPARE_WITH_TIMEOUT(readInputs().size(), 1, waitMs);
        QCOMPARE(readInputs()[0].value("id").toString(), QString("cfg1"));
        QVERIFY(!readInputs()[0].value("op").toObject().contains("model"));
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    void homeReferencesAreExpanded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        // The rule is a plain replacement of "~/" and "$HOME/" by the home folder and a slash. A
        // reference without a following slash stays as typed, which the rows with a bare "$HOME"
        // or "~" pin down.
        QTest::newRow("tilde and $HOME") << "scan ~/Documents and $HOME/Desktop" << "scan /Users/a/Documents and /Users/a/Desktop";
        QTest::newRow("bare $HOME at the end") << "cd $HOME" << "cd $HOME";
        // Word boundaries play no part: "a", then "/Users/a/" for "~/", then "b" gives
        // "a/Users/a/b".
        QTest::newRow("inside a word") << "a~/b" << "a/Users/a/b";
        QTest::newRow("bare tilde") << "ls ~" << "ls ~";
        QTest::newRow("bare $HOME with tilde elsewhere") << "~/x $HOME" << "/Users/a/x $HOME";
    }

    void homeReferencesAreExpanded()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        QCOMPARE(CodexRunner::expandHomeReferences(text, "/Users/a"), sent);
    }

    void writingWithoutASessionLogsAnError()
    {
        auto runner = makeRunner();
        runner->sendUserInput("hello");
        runner->sendOverrideTurnContext(home, "never", "danger-full-access", "m");
        // The whole log is compared, so each refused message must leave exactly one line and
        // nothing else.
        QCOMPARE(runner->log(), QString("[runner:error] proto session not started\n[runner:error] proto session not started\n"));
        // A refused message uses up no number; the first message of a later session is still
        // number 1.
        QCOMPARE(runner->protoMessageCounter(), 0);
    }

    void missingExecutableIsTheLaunchError()
    {
        auto runner = makeRunner();
        runner->setExecutablePath(workDir.filePath("no-such-agent"));
        QSignalSpy running(runner.get(), &CodexRunner::isRunningChanged);
        runner->startProtoSession();
        // A missing file is noticed inside the start call, so these checks need no waiting, unlike
        // the refused launch tested further down.
        QVERIFY(!runner->isRunning());
        QVERIFY(!runner->hasProcess());
        QCOMPARE(runner->lastError(), std::optional<QString>("codex executable not found in app bundle at Contents/Resources/Helpers/codex"));
        QVERIFY(runner->log().endsWith("[runner:error] codex executable not found in app bundle at Contents/Resources/Helpers/codex\n"));
        // The launch line is written only once the executable has been found.
        QVERIFY(!runner->log().contains("[proto] launching"));
    }

    // Which lines of the agent's standard error say why it stopped: its error log lines and its
    // final "Error:" line, shown without colour codes, time stamp or the API key; info lines and
    // the stack backtrace that follows an error are not.
    void agentErrorLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown"); // "-": none
        QTest::newRow("final error") << "Error: Not a directory (os error 20)" << "Error: Not a directory (os error 20)";
        // The expected text is what remains when the colour codes are removed and the leading time
        // stamp is dropped: it begins at the level, "ERROR".
        QTest::newRow("error log line")
            << "\x1b[2m2026-12-18T06:14:02.451770Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[2mcodex_core::config\x1b[0m\x1b[2m:\x1b[0m Failed to read config.toml: Not a directory (os error 20)"
            << "ERROR codex_core::config: Failed to read config.toml: Not a directory (os error 20)";
        QTest::newRow("info log line")
            << "2026-12-18T06:13:55.508398Z  INFO codex_core::config: config.toml not found, using defaults" << "-";
        QTest::newRow("backtrace heading") << "Stack backtrace:" << "-";
        QTest::newRow("backtrace frame") << "   3: <unknown>" << "-";
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("panic") << "thread 'main' panicked at src/main.rs:1:1" << "thread 'main' panicked at src/main.rs:1:1";
        QTest::newRow("key blanked") << "Error: invalid key sk-secret-123 given" << "Error: invalid key [key] given";
        // A long line is cut; a key that the cut would split shows none of its characters.
        const QString lead = QStringLiteral("Error: ") + QString(QLatin1Char('x')).repeated(283);
        QTest::newRow("key across the cut") << lead + "sk-secret-123 and more" << lead + "[key]";
    }

    void agentErrorLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        const std::optional<QString> errorLine = CodexRunner::agentErrorLine(line, "sk-secret-123");
        if (shown == "-") {
            QVERIFY2(!errorLine, qPrintable(errorLine.value_or(QString())));
            return;
        }
        QVERIFY(errorLine);
        QVERIFY(!errorLine->contains("sk-secret-123"));
        // These are the first 8 of the key's 13 characters. A piece left behind by a cut would
        // pass the check for the whole key above and fail here.
        QVERIFY2(!errorLine->contains("sk-secre"), qPrintable(*errorLine));
        // "[key]" stands for whatever blanks the key out.
        const QStringList around = shown.split("[key]");
        QVERIFY2(errorLine->startsWith(around.first()) && errorLine->endsWith(around.last()), qPrintable(*errorLine));
        if (around.size() == 1)
            QCOMPARE(*errorLine, shown);
    }

    // An agent that stops by itself leaves the error line that names the cause: the latest one
    // with an operating-system error, else the first one; what it writes after that (the
    // consequence, a backtrace) does not replace it. The next start clears it.
    void anAgentThatStopsLeavesTheErrorLineThatNamesTheCause_data()
    {
        QTest::addColumn<QString>("errorLines"); // standard-error directives
        QTest::addColumn<QString>("cause");
        // The info line is no error, the second line carries an operating-system error, and the
        // final "Error:" line has none, so the second one stays.
        QTest::newRow("home not writable")
            << "stderr \\x1b[2m2026-12-18T06:14:02.451770Z\\x1b[0m  INFO codex_core: starting\n"
               "stderr \\x1b[31mERROR\\x1b[0m codex_core::rollout: failed to create session file: Permission denied (os error 13)\n"
               "stderr Error: internal error; agent loop died unexpectedly\n"
            << "ERROR codex_core::rollout: failed to create session file: Permission denied (os error 13)";
        // The first error is held until one with an operating-system error arrives and replaces
        // it; the third has none and changes nothing.
        QTest::newRow("operating-system error after another error")
            << "stderr ERROR codex_core: model provider not configured\n"
               "stderr Error: Not a directory (os error 20)\n"
               "stderr Error: internal error\n"
            << "Error: Not a directory (os error 20)";
        // Both lines carry an operating-system error, so the later one wins.
        QTest::newRow("the final error repeats the operating-system error")
            << "stderr ERROR codex_core::config: Failed to read config.toml: Not a directory (os error 20)\n"
               "stderr Error: Not a directory (os error 20)\n"
            << "Error: Not a directory (os error 20)";
        QTest::newRow("no operating-system error: the first")
            << "stderr ERROR codex_core: stream disconnected before completion\n"
               "stderr Error: internal error; agent loop died unexpectedly\n"
            << "ERROR codex_core: stream disconnected before completion";
    }

    void anAgentThatStopsLeavesTheErrorLineThatNamesTheCause()
    {
        QFETCH(QString, errorLines);
        QFETCH(QString, cause);
        auto runner = makeRunner("[start]\n" + errorLines + R"(stderr \nStack backtrace:\n   0: <unknown>\n   1: <unknown>
exit 1
)");
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), waitMs);
        QCOMPARE(runner->lastExitStatus(), std::optional<int>(1));
        QCOMPARE(runner->lastAgentErrorLine(), std::optional<QString>(cause));
        // Without the scenario the second agent writes no errors and keeps running, so an empty
        // error line can only come from the start having cleared it.
        runner->environmentVariables.remove("STANDIN_SCENARIO");
        runner->startProtoSession();
        // Checked right after the start returns, before any event is processed, so the clearing
        // must happen within the call.
        QVERIFY(!runner->lastAgentErrorLine());
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    // The key the agent writes, whole or split by a character nobody sees, is blanked in every
    // place the runner passes its text on: the log, the terminal output, the error line, the
    // console, and the events decoded from the log. Standard output also split across writes.
    void theKeyTheAgentWritesIsBlankedEverywhere()
    {
        const QString key = QStringLiteral("sk-proj-Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Paabcd");
        // Declared before the runner so that it is destroyed after it: lines the runner prints
        // while it shuts down still have a living sink.
        ConsoleCapture console;
        auto runner = makeRunner(R"([start]
emit {"id":"","msg":{"type":"agent_message","message":"whole $KEY"}}
raw {"id":"","msg":{"type":"agent_message","message":"split $KEY_HEAD\\r$KEY_TAIL"}}\n
raw {"id":"","msg":{"type":"agent_message","message":"across writes $KEY_HEAD
sleep 100
raw $KEY_TAIL"}}\n
stderr Error: invalid key $KEY
stderr Error: split $KEY_HEAD\r$KEY_TAIL
stderr Error: split $KEY_HEAD\xE2\x80\xA8$KEY_TAIL
stderr Error: split $KEY_HEAD\x1b]0;title\x07$KEY_TAIL (os error 13)
exit 1
)", key);
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), waitMs);
        const QString log = runner->log();
        // Three events and four error lines each carry the key once, which makes 7. A smaller
        // count means a key was missed, a larger one that a split key was replaced piece by piece.
        QCOMPARE(log.count(SecretBlanker::replacement()), 7);
        // The search looks for runs of the key and not just the whole of it, so half a key left in
        // one of these texts fails too.
        for (const QString &shown : {log, runner->terminalOutput(), runner->lastAgentErrorLine().value_or(QString()),
                                     console.lines.join('\n')})
            QVERIFY2(keyRunIn(shown, key).isEmpty(), qPrintable(shown));
        // The last line is the one with an operating-system error, so it has replaced the first as
        // the cause. The check also shows that the text after the blanked key is kept.
        QVERIFY2(runner->lastAgentErrorLine()->contains("(os error 13)"), qPrintable(*runner->lastAgentErrorLine()));

        // Parsing the blanked log proves that the replacement left the JSON intact, including the
        // event whose key arrived in two writes 100 ms apart.
        CodexStreamParser parser(QStringLiteral("run"));
        QStringList messages;
        for (const CodexEvent &event : parser.parse(log))
            messages.append(event.agentMessage.value_or(QString()));
        QCOMPARE(messages, (QStringList{"whole " + SecretBlanker::replacement(), "split " + SecretBlanker::replacement(),
                                        "across writes " + SecretBlanker::replacement()}));
    }

    // The console gets the start of each logged text, never a command's whole output.
    void theConsoleShowsOnlyTheStartOfLongTexts()
    {
        ConsoleCapture console;
        const QString output = QString("0123456789abcdef").repeated(20000) + "\\n";
        auto runner = makeRunner("[start]\noutput call_1 stdout 8192 " + output + "\nstderr " + output + "\nexit 0\n");
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), waitMs);
        qsizetype printed = 0;
        for (const QString &line : std::as_const(console.lines)) {
            // The 40 extra characters leave room for the note on how much was left out; "… (50
            // more characters)" takes 22 of them.
            QVERIFY2(line.size() <= CodexRunner::consoleLineLimit + 40, qPrintable(line.left(300)));
            printed += line.size();
        }
        // The limit for one line is not enough, since many short lines could still add up. All
        // printed text together must stay under a twentieth of the log.
        QVERIFY2(printed < runner->logLength() / 20, qPrintable(QString("%1 of %2").arg(printed).arg(runner->logLength())));
        QCOMPARE(CodexRunner::consoleLineOf("short line\n"), QString("short line"));
        // 250 characters are cut to the first 200, and the note counts the other 50. The line
        // above shows that a short line loses its line feed and gains no note.
        QCOMPARE(CodexRunner::consoleLineOf(QString(250, 'x')), QString(200, 'x') + "… (50 more characters)");
    }

    void refusedLaunchIsReportedAndLaterWritesSayNoSession()
    {
        auto runner = makeRunner();
        // A file created this way has no execute permission, so it passes the check for existence
        // and is refused when it is to be run.
        QFile notExecutable(workDir.filePath("not-executable"));
        QVERIFY(notExecutable.open(QIODevice::WriteOnly));
        notExecutable.write("data");
        notExecutable.close();
        runner->setExecutablePath(notExecutable.fileName());
        runner->startProtoSession();
        // Polled, because the refusal may be reported only after the start call has returned.
        QTRY_VERIFY_WITH_TIMEOUT(runner->lastError().has_value(), waitMs);
        QVERIFY(!runner->isRunning());
        // The error names the file the system refused to run.
        QCOMPARE(*runner->lastError(), notExecutable.fileName() + " is not executable");
        QVERIFY(runner->log().contains("[runner:error] " + *runner->lastError() + "\n"));
        runner->sendUserInput("lost?");
        // A failed launch leaves no session behind, so a message is refused as if nothing had been
        // started.
        QVERIFY(runner->log().endsWith("[runner:error] proto session not started\n"));

        // The next start tries again and clears the error.
        runner->setExecutablePath(TOVIK_STANDIN_AGENT_PATH);
        runner->startProtoSession();
        QVERIFY(runner->isRunning());
        QVERIFY(!runner->lastError());
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    void secondStartWhileRunningDoesNothing()
    {
        auto runner = makeRunner();
        runner->startProtoSession();
        // Waiting for this event lets the start-up lines reach the log before its text is
        // remembered, so that they are not mistaken for the effect of the second start.
        QTRY_VERIFY_WITH_TIMEOUT(runner->log().contains("session_configured"), waitMs);
        const qint64 pid = runner->processId();
        const QString logBefore = runner->log();
        // One message raises the counter first. A second start that launched again would number
        // afresh, and the comparison below would notice it.
        runner->sendUserInput("x");
        const int counter = runner->protoMessageCounter();
        runner->startProtoSession();
        QCOMPARE(runner->processId(), pid);
        QCOMPARE(runner->protoMessageCounter(), counter);
        // Only the text logged since `logBefore` is searched; the first start has already written
        // its own "[proto]" lines further up.
        QVERIFY(!runner->log().sliced(logBefore.size()).contains("[proto]"));
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    // Characters cut between reads are kept; only invalid bytes become U+FFFD. Standard-error
    // chunks are tagged once per chunk, and never land inside an output line.
    void outputIsDecodedPerPipeAndKeptInWholeLines()
    {
        // The euro sign is the bytes E2 82 AC: two are written, then the third 200 ms later, with
        // an error chunk in between. The sleeps keep the writes in separate reads. The log must
        // show the finished line first and the error chunk after it.
        auto runner = makeRunner(
            "[start]\n"
            "raw {\"a\":\"\\xE2\\x82\n"
            "sleep 100\n"
            "stderr warn one\\nwarn two\n"
            "sleep 100\n"
            "raw \\xAC\"}\\n\n"
            "raw bad \\xFF byte\\n\n"
            "raw no line feed at the end\n"
            "sleep 100\n"
            "stderr last words\n"
            "sleep 50\n"
            "exit 3\n");
        runner->startProtoSession();
        QVERIFY(waitForEnd(*runner));
        const QString log = runner->log();
        QVERIFY2(log.contains(QString::fromUtf8("{\"a\":\"€\"}\n")), qPrintable(log));
        QVERIFY(log.contains("[codex:err] warn one\nwarn two\n"));
        // The first chunk has two lines but gets one tag, and the last words get the other, which
        // makes 2.
        QCOMPARE(log.count("[codex:err]"), 2);
        QVERIFY(log.contains(QString("bad ") + QChar(0xFFFD) + " byte\n"));
        // Error lines held back behind the open last line are kept when the agent exits.
        QVERIFY2(log.endsWith("no line feed at the end\n[codex:err] last words\n"), qPrintable(log));
        QCOMPARE(runner->lastExitStatus(), std::optional<int>(3));
        QVERIFY(!runner->hasProcess());
        // The terminal copy equals the log here because nothing was released and the text is far
        // from filling a tail.
        QCOMPARE(runner->terminalOutput(), log);
    }

    void logIsReadFromAnOffset()
    {
        // No process is needed: the log is fed directly, so the offsets can be counted by hand.
        CodexRunner runner;
        runner.appendLog("abc\n");
        const qsizetype seen = runner.logLength();
        runner.appendLog("def\n");
        QCOMPARE(runner.logSince(seen), QString("def\n"));
        QCOMPARE(runner.logSince(runner.logLength()), QString());
        // Offsets outside the log are clamped: past the end there is nothing to read, and a
        // negative one reads from the start.
        QCOMPARE(runner.logSince(1000), QString());
        QCOMPARE(runner.logSince(-5), QString("abc\ndef\n"));

        // Released text leaves the log; offsets keep counting the whole stream.
        runner.releaseLogBefore(seen);
        QCOMPARE(runner.log(), QString("def\n"));
        // Both texts of 4 characters count, although only the second is still held.
        QCOMPARE(runner.logLength(), 8);
        QCOMPARE(runner.logSince(seen), QString("def\n"));
        // An offset in the released part reads from the oldest text still held, so a reader that
        // falls behind loses text without getting an error.
        QCOMPARE(runner.logSince(0), QString("def\n"));
        // Releasing up to a point that is already gone changes nothing; the start of the log never
        // moves back.
        runner.releaseLogBefore(2);
        QCOMPARE(runner.log(), QString("def\n"));
        runner.appendLog("ghi\n");
        QCOMPARE(runner.logSince(8), QString("ghi\n"));

        // The texts as logged, shared; one cut by the offset is taken from there.
        runner.appendLog("jkl\n");
        QCOMPARE(runner.logTextsSince(0), QList<QString>({"def\n", "ghi\n", "jkl\n"}));
        // The three texts held begin at offsets 4, 8 and 12. Offset 10 falls inside "ghi\n", after
        // "gh", so that text is shortened to "i\n" and the next one is given whole.
        QCOMPARE(runner.logTextsSince(10), QList<QString>({"i\n", "jkl\n"}));
        QCOMPARE(runner.logTextsSince(16), QList<QString>());
        runner.releaseLogBefore(10);
        QCOMPARE(runner.log(), QString("i\njkl\n"));
        QCOMPARE(runner.logSince(0), QString("i\njkl\n"));
        // After the release at 10 the first text is "i\n", starting at offset 10, so offset 11
        // leaves just its line feed.
        QCOMPARE(runner.logTextsSince(11), QList<QString>({"\n", "jkl\n"}));
        QCOMPARE(runner.logLength(), 16);
        // Releasing past the end empties the log and leaves the length at 16. The start does not
        // jump to 1000, so later text continues from 16.
        runner.releaseLogBefore(1000);
        QVERIFY(runner.log().isEmpty());
        QCOMPARE(runner.logLength(), 16);
        runner.resetState();
        // A reset counts from 0 again, so a reader has to set its own offset back as well.
        QCOMPARE(runner.logLength(), 0);
    }

    // The terminal copy keeps a bounded tail, however much the agent writes: its latest
    // `terminalOutputLimit` characters, whatever the sizes of the texts it came in.
    void terminalOutputKeepsTheLatestText()
    {
        CodexRunner runner;
        QString transcript;
        for (int i = 0; i < 1000; ++i) {
            // Every seventh text has 70,000 characters and the others between 1 and 300, so the
            // limit can fall inside a long text as well as between many short ones.
            const QString text = QString(i % 7 == 0 ? 70'000 : 1 + i % 300, QChar(u'a' + i % 26)) + "\n";
            runner.appendLog(text);
            transcript += text;
            // An early check, while little has been written. QString::right returns the whole text
            // when it is shorter than the limit, so the same comparison holds before and after
            // trimming begins.
            if (i == 3)
                QCOMPARE(runner.terminalOutput(), transcript.right(CodexRunner::terminalOutputLimit));
        }
        runner.appendLog("last\n");
        transcript += "last\n";
        QCOMPARE(runner.terminalOutput(), transcript.right(CodexRunner::terminalOutputLimit));
        // The bound applies to the terminal copy alone: the log still counts the full transcript,
        // over ten million characters.
        QCOMPARE(runner.logLength(), transcript.size());
    }

    void resetStateEmptiesOnlyTheLogErrorsAndChecklist()
    {
        auto runner = makeRunner();
        // A launch that fails at once fills the log, the error and the terminal output without any
        // process to wait for.
        runner->setExecutablePath(workDir.filePath("missing"));
        runner->startProtoSession();
        runner->environmentVariables.insert("X", "1");
        const QString terminal = runner->terminalOutput();
        runner->resetState();
        QVERIFY(runner->log().isEmpty());
        QVERIFY(!runner->lastError());
        QVERIFY(!runner->lastExitStatus());
        QVERIFY(runner->currentChecklist().isEmpty());
        // The terminal copy, the flag that shows it and the environment variables outlive a reset;
        // they are not part of what it empties.
        QCOMPARE(runner->terminalOutput(), terminal);
        QVERIFY(runner->shouldShowTerminal());
        QCOMPARE(runner->environmentVariables.value("X"), QString("1"));
    }

    // A start while the agent is being terminated does not wait for it: a new process takes its
    // place at once, the old one's exit reports nothing, and its forced kill spares the new one.
    void terminateEndsTheAgentAndASecondStartReplacesIt()
    {
        auto runner = makeRunner();
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(runner->log().contains("session_configured"), waitMs);
        const qint64 first = runner->processId();
        runner->terminate();
        // Terminating only asks the agent to stop, so the runner counts as running until the exit.
        // A start in this state must launch, unlike a start during normal running, which does
        // nothing.
        QVERIFY(runner->isRunning());
        runner->startProtoSession();
        QVERIFY(runner->isRunning());
        QVERIFY(runner->processId() != first);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::isAlive(first), waitMs);
        // Delivers notices still queued for the old process. If its exit were taken for the new
        // one's, the next two checks would fail.
        QCoreApplication::processEvents();
        QVERIFY(runner->isRunning());
        QCOMPARE(runner->lastExitStatus(), std::nullopt);

        // (A fixed wait on purpose: the predecessor's forced kill is timed, and the new process
        // must still run once that time is past.)
        QTest::qWait(CodexRunner::forcedKillDelayMs + 300);
        QVERIFY(runner->isRunning());
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
        // For an agent ended by a signal, the exit status is the number of that signal.
        QCOMPARE(runner->lastExitStatus(), std::optional<int>(SIGTERM));
    }

    void anAgentIgnoringTerminateIsKilledAndItsLaterOutputDiscarded()
    {
        // The agent reports `session_configured` only after it has begun to ignore the signal, so
        // once the log shows that event, terminating cannot end it early.
        auto runner = makeRunner(
            "[start]\n"
            "ignore_sigterm\n"
            "emit {\"id\":\"\",\"msg\":{\"type\":\"session_configured\"}}\n"
            "[user_input]\n"
            "task_started\n"
            "sleep 300\n"
            "emit {\"id\":\"$ID\",\"msg\":{\"type\":\"task_complete\"}}\n");
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(runner->log().contains("session_configured"), waitMs);
        runner->sendUserInput("go");
        QTRY_VERIFY_WITH_TIMEOUT(runner->log().contains("task_started"), waitMs);
        QElapsedTimer timer;
        timer.start();
        runner->terminate();
        // Empties the log so that the checks below see only what arrives after the termination. It
        // does not make the runner forget that the agent is stopping.
        runner->resetState();
        runner->sendUserInput("while stopping");
        QVERIFY(runner->log().contains("[runner:error] agent is stopping; message dropped\n"));
        QVERIFY(waitForEnd(*runner));
        // The agent may not be killed before its time to stop is over; the 50 ms allow for a timer
        // that fires a little early.
        QVERIFY(timer.elapsed() >= CodexRunner::forcedKillDelayMs - 50);
        QCOMPARE(runner->lastExitStatus(), std::optional<int>(SIGKILL));
        QVERIFY2(!runner->log().contains("task_complete"), qPrintable(runner->log()));
    }

    void terminateWithoutARunningAgentDoesNothing()
    {
        auto runner = makeRunner("[start]\nexit 0\n");
        // Covers both cases without an agent: before the first start and after the exit. The
        // second call must leave the recorded status 0 as it was.
        runner->terminate();
        runner->startProtoSession();
        QVERIFY(waitForEnd(*runner));
        runner->terminate();
        QCOMPARE(runner->lastExitStatus(), std::optional<int>(0));
    }

    // Writing to an agent that closed its input must not end the app; the message is lost with
    // an error line.
    void writingToAClosedInputIsContained()
    {
        // The input is closed before the event is written, so seeing the event in the log means
        // that later writes meet a closed pipe. By default such a write raises SIGPIPE, which
        // would end the whole app.
        auto runner = makeRunner("[start]\nclose_stdin\nemit {\"id\":\"\",\"msg\":{\"type\":\"session_configured\"}}\n");
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(runner->log().contains("session_configured"), waitMs);
        for (int i = 0; i < 5; ++i) {
            runner->sendUserInput(QString(70000, QLatin1Char('x')));
            QTest::qWait(20); // (pacing, not a check: the writes go out one after another)
        }
        QTRY_VERIFY_WITH_TIMEOUT(runner->log().contains("[runner:error] failed to write to agent"), waitMs);
        // The failed write costs the message, not the session: the agent is still alive and has to
        // be terminated as usual.
        QVERIFY(runner->isRunning());
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    // The stand-in's events, cut into small Base64 chunks mid-line and mid-character, slowed
    // down and mixed with standard-error lines, come out of the log whole.
    void standInEventsDecodeThroughTheParser()
    {
        // $ID and $TEXT stand for the id and text of the message being answered, here msg1 and "hi
        // there". The last event is written in two parts with an error line between them, to show
        // that the two pipes do not mix within a line.
        auto runner = makeRunner(
            "[start]\n"
            "emit {\"id\":\"\",\"msg\":{\"type\":\"session_configured\"}}\n"
            "[user_input]\n"
            "task_started\n"
            "stderr 2026-12-17 WARN starting\\nsecond line\n"
            "exec call_$ID [\"bash\",\"-lc\",\"ls\"]\n"
            "output call_$ID stdout 5 caf\xC3\xA9 \xE2\x82\xAC\\nline two\\n\n"
            "sleep 120\n"
            "output call_$ID stderr 2 \xF0\x9F\x98\x80 oops\\n\n"
            "end call_$ID 0 done\n"
            "raw {\"id\":\"$ID\",\"msg\":{\"type\":\"agent_\n"
            "sleep 60\n"
            "stderr WARN while a line is open\n"
            "sleep 60\n"
            "raw message\",\"message\":\"You said: $TEXT\"}}\\n\n"
            "task_complete\n");
        runner->startProtoSession();
        runner->sendUserInput("hi there");

        CodexStreamParser parser("standin");
        QList<CodexEvent> events;
        qsizetype seen = 0;
        // The reader releases what it took, as the manager does: nothing is lost, the log keeps
        // only unread text, and its length still counts the whole stream.
        const auto readAndRelease = [&] {
            // The order matters: parse from the old offset, move the offset to the end, then
            // release. No events are processed between these steps, so no text can arrive after
            // the parse and be released unread.
            events += parser.parse(runner->logSince(seen));
            seen = runner->logLength();
            runner->releaseLogBefore(seen);
            QVERIFY(runner->log().isEmpty());
        };
        // The comma expression runs the reader at each poll and then tests the last event, so the
        // log is taken in small portions as it grows.
        QTRY_VERIFY_WITH_TIMEOUT((readAndRelease(), !events.isEmpty() && events.last().type == CodexEventType::taskFinished),
                                 waitMs);
        QVERIFY(seen > 1000);
        QString out, err, message;
        for (const CodexEvent &e : events) {
            // The pieces are joined for each stream in order of arrival. Both streams belong to
            // the same message and command, so the ids must match on every piece.
            if (e.type == CodexEventType::execCommandOutputDelta) {
                QCOMPARE(e.id, std::optional<QString>("msg1"));
                QCOMPARE(e.commandId, std::optional<QString>("call_msg1"));
                (e.commandStream == QString("stderr") ? err : out) += *e.commandOutput;
            }
            if (e.type == CodexEventType::agentMessage)
                message = *e.agentMessage;
        }
        QCOMPARE(out, QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC\nline two\n"));
        // With pieces of 2 bytes this four-byte character is cut in half, so the parser has to
        // hold the first half until the second arrives.
        QCOMPARE(err, QString::fromUtf8("\xF0\x9F\x98\x80 oops\n"));
        QCOMPARE(message, QString("You said: hi there"));
        // An error line written while an event line was half written follows that line.
        QVERIFY(runner->terminalOutput().contains("[codex:err] 2026-12-17 WARN starting\nsecond line\n"));
        // The log has been released by now, so the order of lines is checked in the terminal copy,
        // which releasing does not touch.
        const QString transcript = runner->terminalOutput();
        const qsizetype messageLine = transcript.indexOf("\"You said: hi there\"}}\n");
        QVERIFY(messageLine > 0);
        // The leading line feed in the search text demands that the tag starts a line, and the
        // position that it comes after the finished event.
        QVERIFY(transcript.indexOf("\n[codex:err] WARN while a line is open\n") > messageLine);
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    // Whatever the agent writes, the runner and the parser carry on: bad lines are dropped, the
    // events after them still arrive.
    void badAgentOutputIsSurvived_data()
    {
        QTest::addColumn<QString>("rawOutput");   // ESCAPED text of the stand-in's `raw`
        QTest::addColumn<int>("eventsBefore");    // events decoded before the final task_complete
        // A count of 0 means the line is dropped without an event, 1 that an event is still made
        // of it.
        QTest::newRow("plain text") << "Reading prompt from stdin...\\n" << 0;
        QTest::newRow("broken JSON") << "{\"id\":\"a\",\"msg\":{\"type\":}\\n" << 0;
        QTest::newRow("JSON array") << "[1,2,3]\\n" << 0;
        // The type is readable, so the event is kept although its other fields have the wrong
        // types.
        QTest::newRow("wrong types") << "{\"id\":5,\"msg\":{\"type\":\"exec_command_end\",\"call_id\":[],\"exit_code\":\"x\"}}\\n" << 1;
        QTest::newRow("invalid UTF-8 in a string") << "{\"msg\":{\"type\":\"agent_message\",\"message\":\"a\\xFFb\"}}\\n" << 1;
        QTest::newRow("invalid Base64 chunk") << "{\"msg\":{\"type\":\"exec_command_output_delta\",\"call_id\":\"c\",\"chunk\":\"%%%\"}}\\n" << 1;
        QTest::newRow("binary") << "\\x00\\x01\\xFE\\xFF{\\x00}\\x1B[31m\\n" << 0;
        QTest::newRow("huge line") << "{\"msg\":{\"type\":\"agent_message\",\"message\":\"" + QString(2'000'000, QLatin1Char('x')) + "\"}}\\n" << 1;
        // A million open brackets would exhaust the stack of a reader that calls itself for each
        // level without a limit.
        QTest::newRow("deeply nested") << "{\"a\":" + QString(1'000'000, QLatin1Char('[')) + "}\\n" << 0;
    }

    void badAgentOutputIsSurvived()
    {
        QFETCH(QString, rawOutput);
        QFETCH(int, eventsBefore);
        // The final event is the marker for the end: once it arrives, the bad line before it has
        // been dealt with.
        auto runner = makeRunner("[start]\nraw " + rawOutput + "\nemit {\"id\":\"\",\"msg\":{\"type\":\"task_complete\"}}\n");
        runner->startProtoSession();
        CodexStreamParser parser("bad");
        QList<CodexEvent> events;
        qsizetype seen = 0;
        QTRY_VERIFY_WITH_TIMEOUT((events += parser.parse(runner->logSince(seen)), seen = runner->logLength(),
                                  !events.isEmpty() && events.last().type == CodexEventType::taskFinished), waitMs);
        // An exact count, so a bad line can neither add events nor swallow the one after it.
        QCOMPARE(events.size(), eventsBefore + 1);
        if (QByteArray(QTest::currentDataTag()) == "invalid UTF-8 in a string")
            QCOMPARE(*events[0].agentMessage, QString("a") + QChar(0xFFFD) + "b");
        // A chunk that is not valid Base64 is passed on as its own text instead of being lost.
        if (QByteArray(QTest::currentDataTag()) == "invalid Base64 chunk")
            QCOMPARE(*events[0].commandOutput, QString("%%%"));
        runner->terminate();
        QVERIFY(waitForEnd(*runner));
    }

    void releasingTheRunnerEndsItsAgent()
    {
        auto runner = makeRunner("[start]\nignore_sigterm\n");
        runner->startProtoSession();
        QTRY_VERIFY_WITH_TIMEOUT(runner->processId() > 0, waitMs);
        // The number is kept aside because the runner no longer exists when the process is
        // checked.
        const qint64 pid = runner->processId();
        runner.reset();
        // Signal 0 sends nothing and only tests whether the process exists. There is no waiting
        // here, so the destructor must have killed the agent and collected its exit before
        // returning: an exited process that nobody collected still counts as existing.
        QVERIFY(::kill(pid_t(pid), 0) != 0);
    }

    void checklistItemsEncodeAndDecode()
    {
        ChecklistItem item;
        item.title = "Scan";
        item.details = "Downloads";
        item.isCompleted = true;
        QJsonObject json = item.toJson();
        // Without a category there are six keys: an unset category is left out, not written as
        // null or empty.
        QCOMPARE(json.size(), 6);
        QVERIFY(!json.contains("category"));
        item.category = "security";
        json = item.toJson();
        QCOMPARE(json.value("category").toString(), QString("security"));

        const auto decoded = ChecklistItem::fromJson(json);
        QVERIFY(decoded);
        QCOMPARE(decoded->title, QString("Scan"));
        QCOMPARE(decoded->category, std::optional<QString>("security"));
        // A decoded item gets an id of its own, so ids cannot be used to match an item with its
        // decoded copy.
        QVERIFY(decoded->id != item.id);

        // A key other than the category is required: with "isExpanded" gone, decoding gives no
        // item instead of filling in a default.
        json.remove("isExpanded");
        QVERIFY(!ChecklistItem::fromJson(json));
    }
};

// The main function it generates creates a QCoreApplication, which supplies the event loop the
// waits depend on and needs no display.
QTEST_GUILESS_MAIN(CodexRunnerTest)
#include "tst_codex_runner.moc"
