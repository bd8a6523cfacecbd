// Whole runs through TovikManager with the scripted stand-in agent process: starting, stopping and
// keying the agent. How each agent event is handled: tst_tovik_manager_events.
#include <QtTest>

#include "ApiKeyStore.h"
#include "CodexRunner.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "EngineFakes.h"
#include "KeyRunSearch.h"
#include "ManagerFakes.h"
#include "MarkdownExport.h"
#include "ProcessTree.h"
#include "RecordClock.h"
#include "SecretBlanker.h"
#include "SoundManager.h"
#include "TestSupportPaths.h"
#include "TovikManager.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <memory>

namespace {

using ProcessTree::anyAlive;
using ProcessTree::descendantsOf;

// The agent runs a command of a shell and two processes, as `sleep 30 | cat` is run.
const char *pipelineScenario = R"(
[user_input]
task_started
exec call1 ["bash","-lc","sleep 30 | cat"]
spawn sleep 30 | cat
sleep 60000
)";

} // namespace

class TovikManagerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_played;
    std::unique_ptr<SoundManager> m_sounds;
    FakeSecretStore m_keyring;
    std::unique_ptr<ApiKeyStore> m_keys;
    ManagerFakes m_fakes;
    ConversationViewModel *m_store = nullptr;
    std::unique_ptr<TovikManager> m_manager;
    int m_scenarioCount = 0;

    QString inputLogPath() const { return m_dir.filePath("input.log"); }

    QStringList inputLines() const
    {
        QFile file(inputLogPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList inputOps() const
    {
        QStringList ops;
        for (const QString &line : inputLines()) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            ops << object.value("id").toString() + ":" + object.value("op").toObject().value("type").toString();
        }
        return ops;
    }

    QString writeScenario(const QString &text)
    {
        const QString path = m_dir.filePath(QString("scenario%1.txt").arg(++m_scenarioCount));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        return path;
    }

    TovikManager::Services services(const QString &executable = TOVIK_STANDIN_AGENT_PATH)
    {
        TovikManager::Services s = m_fakes.services(m_dir, m_sounds.get(), m_keys.get(), executable);
        s.pollIntervalMs = 10;
        return s;
    }

    // A manager on the stand-in agent playing `scenario` (the built-in one when empty).
    TovikManager &makeManager(const QString &scenario = QString(), const QString &executable = TOVIK_STANDIN_AGENT_PATH)
    {
        m_manager = std::make_unique<TovikManager>(services(executable));
        m_manager->setConversationViewModel(m_store);
        auto &env = m_manager->cliRunner()->environmentVariables;
        env.insert("STANDIN_INPUT_LOG", inputLogPath());
        env.insert("STANDIN_DUMP", m_dir.filePath("dump.json"));
        if (!scenario.isEmpty())
            env.insert("STANDIN_SCENARIO", writeScenario(scenario));
        return *m_manager;
    }

    // A manager on the built-in scenario whose key store is `keys`; the agent dumps its start.
    TovikManager &makeManagerWithKeys(ApiKeyStore &keys)
    {
        TovikManager::Services s = services();
        s.apiKeys = &keys;
        m_manager = std::make_unique<TovikManager>(s);
        m_manager->setConversationViewModel(m_store);
        m_manager->cliRunner()->environmentVariables.insert("STANDIN_DUMP", m_dir.filePath("dump.json"));
        QFile::remove(m_dir.filePath("dump.json"));
        return *m_manager;
    }

    // What the chat screen does on send.
    void send(const QString &text)
    {
        sendAsTheChatScreen(*m_store, *m_manager, text);
    }

    // The environment the last agent started with (from the stand-in's dump).
    QJsonObject agentEnvironment() const
    {
        QFile dump(m_dir.filePath("dump.json"));
        if (!dump.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(dump.readAll()).object().value("environment").toObject();
    }

    QStringList roles() const { return rolesOf(*m_store); }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        QDir(m_dir.path()).mkpath("home");
        m_sounds = m_fakes.recordingSounds(m_dir, m_played);
        m_keyring.available = false;
        m_keys = std::make_unique<ApiKeyStore>(m_keyring);
    }

    void init()
    {
        m_played.clear();
        QFile::remove(inputLogPath());
        m_store = new ConversationViewModel(this);
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
        // The app's inherited key: without any key no agent is started.
        qputenv("OPENAI_API_KEY", "sk-test");
    }

    void cleanup()
    {
        m_manager.reset();
        delete m_store;
        m_store = nullptr;
        SecretBlanker::forgetRemembered();
    }

    void runWithACommandAndAnAnswer()
    {
        TovikManager &manager = makeManager(R"(
[start]
emit {"id":"","msg":{"type":"session_configured","model":"gpt-4o-mini"}}
[user_input]
task_started
exec call1 ["bash","-lc","printf 'h\u00e9llo w\u00f6rld'"]
output call1 stdout 3 h\xc3\xa9llo w\xc3\xb6rld\n
end call1 0 h\xc3\xa9llo w\xc3\xb6rld\n
message Here is what I found.
task_complete
)");
        send("list my files");
        QCOMPARE(manager.tovikState(), TovikManager::TovikState::working);
        QVERIFY(manager.shouldShowPauseButton());
        QVERIFY(m_store->isSending());
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCoreApplication::processEvents();

        QCOMPARE(manager.status(), QString("Ready"));
        QCOMPARE(manager.tovikState(), TovikManager::TovikState::ready);
        QVERIFY(!manager.isProcessing());
        QVERIFY(!manager.isThinking());
        QVERIFY(!manager.shouldShowPauseButton());
        QVERIFY(!m_store->isSending());
        // The empty placeholder left; the answer is its own message, below the request.
        QCOMPARE(roles(), QStringList({"user", "assistant"}));
        QCOMPARE(m_store->messages().last().content, QString("Here is what I found."));
        QVERIFY(m_store->messages().last().timeCreated <= RecordClock::nowSeconds());
        // The command's output shows once, whole, even though chunks were cut inside characters.
        QCOMPARE(sessionOutputs(manager), QStringList({"h\u00e9llo w\u00f6rld\n"}));
        QVERIFY(manager.liveMessageBuffer()->toolSessions().first().isComplete);
        QCOMPARE(manager.liveMessageBuffer()->toolSessions().first().command,
                 QString("bash -lc \"printf 'h\u00e9llo w\u00f6rld'\""));
        QCOMPARE(m_played.last(), QString("finished"));
        QVERIFY(m_played.contains("thinking"));
        // The override went first, then the request.
        QCOMPARE(inputOps(), QStringList({"cfg1:override_turn_context", "msg2:user_input"}));
    }

    void requestDuringAnOpenTurn_data()
    {
        QTest::addColumn<bool>("stopBeforeTheTurnEnds");
        QTest::newRow("sent when the turn ends") << false;
        QTest::newRow("stopped meanwhile") << true;
    }

    // The agent drops a request written while its turn is open. One sent then waits, with a
    // note under it, and goes out when the turn has ended; each answer stays under its request.
    // A stop meanwhile sends nothing, and the note says the request was not sent.
    void requestDuringAnOpenTurn()
    {
        QFETCH(bool, stopBeforeTheTurnEnds);
        const QString endTurn = m_dir.filePath("end-turn");
        QFile::remove(endTurn);
        TovikManager &manager = makeManager(QString(R"(
[user_input]
task_started
message First answer.
wait_file %1
task_complete
[user_input]
task_started
message Answer to: $TEXT
task_complete
)").arg(endTurn));
        send("first");
        QTRY_COMPARE(m_store->messages().last().content, QString("First answer."));
        const int writtenBefore = manager.cliRunner()->protoMessageCounter();

        send("second");
        QCOMPARE(manager.cliRunner()->protoMessageCounter(), writtenBefore); // nothing written yet
        QCOMPARE(manager.heldRequestCount(), 1);
        QCOMPARE(m_store->messages().last().content, QString(TovikManager::waitingNote));

        if (stopBeforeTheTurnEnds) {
            const qint64 stoppedAgent = manager.cliRunner()->processId();
            manager.stopAgentRun();
            QCoreApplication::processEvents();
            QCOMPARE(manager.heldRequestCount(), 0);
            QCOMPARE(m_store->messages().last().content, QString(TovikManager::notSentNote));
            // A fresh agent took the stopped one's place, and was sent nothing.
            QTRY_VERIFY(!ProcessTree::isAlive(stoppedAgent));
            QVERIFY(manager.cliRunner()->hasProcess() && manager.cliRunner()->processId() != stoppedAgent);
            QCOMPARE(inputOps(), QStringList({"cfg1:override_turn_context", "msg2:user_input"}));
            return;
        }
        QFile(endTurn).open(QIODevice::WriteOnly);
        QTRY_COMPARE(m_store->messages().last().content, QString("Answer to: second"));
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(manager.heldRequestCount(), 0);
        QStringList chat;
        for (const ChatMessage &message : m_store->messages())
            chat << message.role + ": " + message.content;
        QCOMPARE(chat, QStringList({"user: first", "assistant: First answer.", "user: second",
                                    "assistant: Answer to: second"}));
        QCOMPARE(inputOps(), QStringList({"cfg1:override_turn_context", "msg2:user_input", "msg3:user_input"}));
    }

    // A command's output comes in Base64 chunks cut anywhere. The key it writes is blanked in
    // the terminal block however the chunks cut it: on either stream, split by an invisible
    // character, or with standard error output coming between two standard output chunks; also
    // in the output the command's end reports, and the chat and its export never show it. What
    // a stream holds back (the start of the key that ends the output) shows when the command ends.
    void theKeyACommandWritesIsBlankedInItsTerminalBlock()
    {
        const QString key = QStringLiteral("sk-proj-Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Paabcd");
        qputenv("OPENAI_API_KEY", key.toUtf8());
        const QString goAhead = m_dir.filePath("go-ahead");
        QFile::remove(goAhead);
        TovikManager &manager = makeManager(QStringLiteral(R"(
[user_input]
task_started
exec call1 ["bash","-lc","env"]
output call1 stdout 5 whole $KEY\n
output call1 stdout 3 split $KEY_HEAD
output call1 stderr 4 warning\n
output call1 stdout 3 $KEY_TAIL\n
output call1 stderr 6 cr $KEY_HEAD\r$KEY_TAIL\n
output call1 stdout 4 osc $KEY_HEAD\x1b]0;t\x07$KEY_TAIL\n
output call1 stdout 2 ready: sk-proj
wait_file %1
end call1 0
exec call2 ["bash","-lc","env"]
output call2 stdout 4 x\n
end call2 0 aggregated $KEY\n
message The key was $KEY
task_complete
)").arg(goAhead));
        send("show my environment");
        QTRY_VERIFY(sessionOutputs(manager).value(0).contains("ready: "));
        const QString streamed = sessionOutputs(manager).value(0);
        QVERIFY2(keyRunIn(streamed, key).isEmpty(), qPrintable(streamed));
        QVERIFY2(streamed.endsWith("ready: "), qPrintable(streamed));

        QFile file(goAhead);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCoreApplication::processEvents();
        const QString removed = SecretBlanker::replacement();
        const QStringList outputs = sessionOutputs(manager);
        QCOMPARE(outputs.size(), 2);
        QVERIFY2(outputs[0].endsWith("\nready: sk-proj"), qPrintable(outputs[0]));
        QCOMPARE(outputs[0].count(removed), 4);
        QCOMPARE(outputs[1], "aggregated " + removed + "\n");
        QCOMPARE(m_store->messages().last().content, "The key was " + removed);
        const QString exported = QString::fromUtf8(MarkdownExport::markdownExportData(m_store->messages()));
        for (const QString &shown : {outputs[0], outputs[1], exported})
            QVERIFY2(keyRunIn(shown, key).isEmpty(), qPrintable(shown));
    }

    // An agent that cannot start its session (here: its home is not a folder) exits at once;
    // the chat shows its last error line with the exit status, not only the status.
    void agentStoppingWithAnErrorSaysWhy()
    {
        TovikManager &manager = makeManager(R"([start]
stderr \x1b[2m2026-12-18T06:14:02.451770Z\x1b[0m \x1b[31mERROR\x1b[0m codex_core::config: Failed to read config.toml: Not a directory (os error 20)
stderr Error: Not a directory (os error 20)
stderr \nStack backtrace:\n   0: <unknown>
exit 1
)");
        send("hello");
        QTRY_VERIFY(!manager.isCurrentlyExecuting());
        const QString reason("Agent stopped (exit status 1): Error: Not a directory (os error 20)");
        QCOMPARE(manager.status(), reason);
        QCOMPARE(m_store->messages().last().content, "⚠️ " + reason);
    }

    // An agent file without the permission to run names the file in the chat.
    void anAgentFileThatCannotRunIsNamed()
    {
        const QString path = m_dir.filePath("plain/codex");
        QDir(m_dir.path()).mkpath("plain");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        TovikManager &manager = makeManager(QString(), path);
        send("hello");
        QTRY_VERIFY(!manager.isCurrentlyExecuting());
        QCOMPARE(m_store->messages().last().content, "⚠️ Agent could not start: " + path + " is not executable");
    }

    // Without any key (no keyring entry, no OPENAI_API_KEY) no agent is started: the chat says
    // so once and tells the two ways to give one, and the run ends.
    void withoutAnApiKeyTheChatSaysHowToGiveOne()
    {
        qunsetenv("OPENAI_API_KEY");
        TovikManager &manager = makeManager();
        send("hello");
        QTRY_VERIFY(!manager.isCurrentlyExecuting());
        QVERIFY(!manager.cliRunner()->hasProcess());
        QVERIFY(!QFile::exists(inputLogPath()));
        QCOMPARE(manager.status(), QString("No API key"));
        QVERIFY(!manager.isProcessing());
        QVERIFY(!m_store->isSending());
        QCOMPARE(roles(), QStringList({"user", "assistant"}));
        const QString text = m_store->messages().last().content;
        QCOMPARE(text, TovikManager::missingApiKeyMessage());
        QVERIFY(text.contains("OPENAI_API_KEY"));
        QVERIFY(text.contains("secret-tool store --label='Tovik API key' \\\n    user openApiKey server Tovik \\\n    type plaintext"));

        // Once a key is there, the next request starts the agent.
        qputenv("OPENAI_API_KEY", "sk-given");
        send("again");
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(agentEnvironment().value("OPENAI_API_KEY").toString(), QString("sk-given"));
    }

    void launchFailureTellsTheUserWhyNothingAnswers()
    {
        TovikManager &manager = makeManager(QString(), m_dir.filePath("missing/codex"));
        send("hello");
        QTRY_VERIFY(!manager.isCurrentlyExecuting());
        QVERIFY(manager.status().startsWith("Agent could not start: "));
        QVERIFY(manager.status().contains("codex executable not found"));
        QVERIFY(!manager.isProcessing());
        QVERIFY(!manager.isThinking());
        QVERIFY(!m_store->isSending());
        QCOMPARE(roles(), QStringList({"user", "assistant"}));
        QVERIFY(m_store->messages().last().content.contains("codex executable not found"));
    }

    void stopButton_data()
    {
        QTest::addColumn<bool>("clearChat");
        QTest::newRow("chat cleared") << true;
        QTest::newRow("chat kept") << false;
    }

    // terminate, stop polling, cancel, reset, terminate, start; then the chat screen clears.
    void stopButton()
    {
        QFETCH(bool, clearChat);
        TovikManager &manager = makeManager(R"(
[user_input]
task_started
emit {"id":"$ID","msg":{"type":"delta","content":"partial answer "}}
sleep 60000
)");
        send("write a long answer");
        QTRY_COMPARE(manager.currentMessage(), QString("partial answer "));
        const qint64 firstAgent = manager.cliRunner()->processId();

        manager.stopAgentRun();
        if (clearChat)
            m_store->clearMessages();
        QCoreApplication::processEvents();
        QCOMPARE(manager.status(), QString("Ready")); // "Cancelled", then the reset's "Ready"
        QVERIFY(!manager.isProcessing() && !manager.isThinking() && !manager.shouldShowPauseButton());
        QVERIFY(!m_store->isSending());
        QVERIFY(!manager.isPolling());
        if (clearChat) {
            QVERIFY(m_store->messages().isEmpty());
        } else {
            QCOMPARE(roles(), QStringList({"user", "assistant"}));
            QCOMPARE(m_store->messages().last().content, QString("partial answer\n\n[Cancelled]"));
        }
        // The stopped agent ends and a fresh one takes its place.
        QTRY_VERIFY(!ProcessTree::isAlive(firstAgent));
        QVERIFY(manager.cliRunner()->hasProcess() && manager.cliRunner()->processId() != firstAgent);

        // The next request goes to the fresh agent, which gets the override again.
        QFile::remove(inputLogPath());
        send("again");
        QTRY_VERIFY(manager.currentMessage() == "partial answer ");
        QVERIFY(manager.cliRunner()->processId() != firstAgent);
        QCOMPARE(inputOps(), QStringList({"cfg1:override_turn_context", "msg2:user_input"}));
    }

    void requestRightAfterAResetReachesANewAgent_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("after Clear Chat") << false;
        QTest::newRow("after Stop") << true;
    }

    // A request sent at once after Clear Chat or Stop, while the agent they terminated is still
    // ending (here it lingers until the forced kill), goes to a new agent and is answered; the
    // old agent's exit ends no run.
    void requestRightAfterAResetReachesANewAgent()
    {
        QFETCH(bool, byStop);
        TovikManager &manager = makeManager(R"([start]
ignore_sigterm
[user_input]
task_started
message Answer to: $TEXT
task_complete
)");
        send("first");
        QTRY_COMPARE(m_store->messages().last().content, QString("Answer to: first"));
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        const qint64 firstAgent = manager.cliRunner()->processId();

        if (byStop)
            manager.stopAgentRun();
        else
            manager.resetSession();
        m_store->clearMessages();
        send("second");
        QVERIFY(ProcessTree::isAlive(firstAgent)); // still ending: the kill comes 1 s later
        QTRY_COMPARE(m_store->messages().last().content, QString("Answer to: second"));
        QVERIFY(manager.cliRunner()->processId() != firstAgent);
        QTRY_VERIFY(!ProcessTree::isAlive(firstAgent));
        QCoreApplication::processEvents();
        QCOMPARE(roles(), QStringList({"user", "assistant"}));
        QVERIFY2(!manager.status().startsWith("Agent stopped"), qPrintable(manager.status()));
        QVERIFY(manager.cliRunner()->isRunning());
    }

    void stopEndsTheRunningCommand_data()
    {
        QTest::addColumn<QString>("start");
        QTest::newRow("command ends on terminate") << "";
        // The agent and its command ignore the terminate signal: the kill 1 s later ends them.
        QTest::newRow("command ignores terminate") << "[start]\nignore_sigterm\n";
    }

    // After Stop the command the agent was running is gone too, not only the agent.
    void stopEndsTheRunningCommand()
    {
        QFETCH(QString, start);
        TovikManager &manager = makeManager(start + pipelineScenario);
        send("wait for it");
        QTRY_VERIFY(manager.cliRunner()->processId() > 0);
        const qint64 agent = manager.cliRunner()->processId();
        QTRY_COMPARE(descendantsOf(agent).size(), 3); // sh, sleep, cat
        const QList<qint64> command = descendantsOf(agent);

        manager.stopAgentRun();
        QTRY_VERIFY_WITH_TIMEOUT(!anyAlive(command), 30'000);
        QTRY_VERIFY(!ProcessTree::isAlive(agent));
        QVERIFY(manager.cliRunner()->processId() != agent);
    }

    void errorClasses_data()
    {
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("answer");
        const QString network = "⚠️ Network error talking to the AI service. Please check your internet/DNS, VPN or "
                                "iCloud Private Relay settings, and any firewall/proxy. We'll finalize this run; try "
                                "again when connectivity is stable.";
        for (const char *reads : {"one read", "two reads"}) {
            QTest::addRow("rate limit, %s", reads) << "HTTP 429 Too Many Requests" << "Rate limited, retrying..." << "";
            QTest::addRow("network, %s", reads) << "getaddrinfo: DNS lookup failed" << "Network error contacting provider"
                                                << network;
            QTest::addRow("other, %s", reads) << "Unauthorized" << "Error occurred" << "⚠️ Error: Unauthorized";
        }
    }

    // The error comes as "error" and the run then ends: the error's status is what stays,
    // whether the two events arrive in one read or in two.
    void errorClasses()
    {
        QFETCH(QString, errorText);
        QFETCH(QString, status);
        QFETCH(QString, answer);
        const bool twoReads = QString(QTest::currentDataTag()).endsWith("two reads");
        // In two reads the agent holds the run's end back until the test has seen the error.
        const QString goAhead = m_dir.filePath("go-ahead");
        QFile::remove(goAhead);
        TovikManager &manager = makeManager(QString(R"(
[user_input]
raw {"id":"$ID","msg":{"type":"error","message":"$TEXT"}}\n%1{"id":"$ID","msg":{"type":"task_complete"}}\n
sleep 60000
)").arg(twoReads ? "\nwait_file " + goAhead + "\nraw " : ""));
        send(errorText);
        if (twoReads) {
            QTRY_COMPARE(manager.status(), status);
            QVERIFY(!manager.didReceiveTaskCompleteForCurrentRun());
            QFile(goAhead).open(QIODevice::WriteOnly);
        }
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCoreApplication::processEvents();
        QCOMPARE(manager.status(), status);
        if (answer.isEmpty()) {
            QCOMPARE(roles(), QStringList({"user"})); // nothing reached the chat
        } else {
            QCOMPARE(roles(), QStringList({"user", "assistant"}));
            QCOMPARE(m_store->messages().last().content, answer);
        }
    }

    void noOrphanAgent_data()
    {
        QTest::addColumn<bool>("destroyManager");
        QTest::newRow("manager destroyed") << true;
        QTest::newRow("app quits") << false;
    }

    // Even an agent that ignores the terminate signal, with a command that ignores it too (it
    // inherits that), ends with its manager or when the app quits.
    void noOrphanAgent()
    {
        QFETCH(bool, destroyManager);
        TovikManager &manager = makeManager(QString("[start]\nignore_sigterm\n") + pipelineScenario);
        send("stay");
        QTRY_VERIFY(manager.cliRunner()->processId() > 0);
        const qint64 agent = manager.cliRunner()->processId();
        QTRY_COMPARE(descendantsOf(agent).size(), 3);
        const QList<qint64> processes = descendantsOf(agent) << agent;
        if (destroyManager) {
            m_manager.reset();
        } else {
            // The application's own quit: its event loop ends and the manager hears of it.
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
            QCoreApplication::exec();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!anyAlive(processes), 30'000);
    }

    // The keyring did not answer at launch (locked, or slow): the request that needs the agent
    // asks again, and the agent starts with the stored key once the keyring answers.
    void anAgentStartedAfterAFailedKeyringReadGetsTheStoredKey()
    {
        qunsetenv("OPENAI_API_KEY");
        FakeSecretStore keyring;
        keyring.entries.insert("openApiKey", "sk-stored");
        keyring.holdAnswers = true;
        keyring.failing = true;
        ApiKeyStore keys(keyring);
        QVERIFY(keyring.answerHeld()); // the read at launch fails
        keyring.failing = false;
        TovikManager &manager = makeManagerWithKeys(keys);

        send("hi");
        QCOMPARE(keyring.reads, 2);
        QCoreApplication::processEvents();
        QVERIFY(!manager.cliRunner()->hasProcess()); // waits for the answer
        QVERIFY(manager.isCurrentlyExecuting());
        QVERIFY(keyring.answerHeld());
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(agentEnvironment().value("OPENAI_API_KEY").toString(), QString("sk-stored"));
        QVERIFY(!qEnvironmentVariableIsSet("OPENAI_API_KEY"));
    }

    // At launch the chat screen configures the manager before the keyring has answered, with the
    // inherited key, the only one known by then. The agent started later gets the stored key,
    // the one the chat service uses too; without a stored key the configured or inherited one.
    void anAgentGetsTheKeyStoresAnswerOfWhenItStarts_data()
    {
        QTest::addColumn<QString>("storedKey");     // empty: none stored
        QTest::addColumn<QString>("configuredKey"); // "-": what the key store knows at launch
        QTest::addColumn<QString>("agentKey");
        QTest::newRow("stored key") << "sk-stored" << "-" << "sk-stored";
        QTest::newRow("none stored") << "" << "-" << "sk-inherited";
        QTest::newRow("none stored, one configured") << "" << "sk-configured" << "sk-configured";
    }

    void anAgentGetsTheKeyStoresAnswerOfWhenItStarts()
    {
        QFETCH(QString, storedKey);
        QFETCH(QString, configuredKey);
        QFETCH(QString, agentKey);
        qputenv("OPENAI_API_KEY", "sk-inherited");
        FakeSecretStore keyring;
        if (!storedKey.isEmpty())
            keyring.entries.insert("openApiKey", storedKey);
        keyring.holdAnswers = true;
        ApiKeyStore keys(keyring);
        TovikManager &manager = makeManagerWithKeys(keys);

        manager.configure(configuredKey == "-" ? keys.configuredApiKey() : configuredKey);
        QVERIFY(keyring.answerHeld());
        send("hi");
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(agentEnvironment().value("OPENAI_API_KEY").toString(), agentKey);
        qunsetenv("OPENAI_API_KEY");
    }

    // A key saved or deleted after an agent ran reaches the next agent: nothing of the key an
    // earlier agent got stays behind for it.
    void theNextAgentGetsAKeyChangedSinceTheLastOne_data()
    {
        QTest::addColumn<QString>("newKey"); // empty: the key is deleted
        QTest::newRow("key replaced") << "sk-new";
        QTest::newRow("key deleted") << "";
    }

    void theNextAgentGetsAKeyChangedSinceTheLastOne()
    {
        QFETCH(QString, newKey);
        qunsetenv("OPENAI_API_KEY");
        FakeSecretStore keyring;
        keyring.entries.insert("openApiKey", "sk-old");
        ApiKeyStore keys(keyring);
        TovikManager &manager = makeManagerWithKeys(keys);
        send("hi");
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(agentEnvironment().value("OPENAI_API_KEY").toString(), QString("sk-old"));
        manager.cliRunner()->terminate();
        QTRY_VERIFY(!manager.cliRunner()->isRunning());

        if (newKey.isEmpty())
            keys.deleteApiKey();
        else
            keys.saveApiKey(newKey);
        QFile::remove(m_dir.filePath("dump.json"));
        send("again");
        if (newKey.isEmpty()) {
            // No key is left: no agent starts, and the chat says how to give one.
            QTRY_VERIFY(!manager.isCurrentlyExecuting());
            QVERIFY(!QFile::exists(m_dir.filePath("dump.json")));
            QCOMPARE(m_store->messages().last().content, TovikManager::missingApiKeyMessage());
            return;
        }
        QTRY_VERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(agentEnvironment().value("OPENAI_API_KEY").toString(), newKey);
    }

    void apiKeyConfigurationAndDeletion()
    {
        qputenv("OPENAI_API_KEY", "sk-inherited");
        TovikManager &manager = makeManager();
        manager.configure(QString()); // empty: the inherited key stays
        QCOMPARE(manager.status(), QString("ZidorUrorod initialized - Ready for intelligent operations"));
        QCOMPARE(qgetenv("OPENAI_API_KEY"), QByteArray("sk-inherited"));
        QVERIFY(!manager.cliRunner()->environmentVariables.contains("OPENAI_API_KEY"));

        manager.configure("sk-configured");
        QCOMPARE(m_keys->configuredApiKey(), QString("sk-configured")); // the key the next agent gets
        QCOMPARE(qgetenv("OPENAI_API_KEY"), QByteArray("sk-configured"));

        m_keys->deleteApiKey(); // "API Key deleted!" is true: no agent gets a key, so none starts
        QVERIFY(!manager.cliRunner()->environmentVariables.contains("OPENAI_API_KEY"));
        QVERIFY(!qEnvironmentVariableIsSet("OPENAI_API_KEY"));
        send("hi");
        QTRY_VERIFY(!manager.isCurrentlyExecuting());
        QVERIFY(!manager.cliRunner()->hasProcess());
        QCOMPARE(m_store->messages().last().content, TovikManager::missingApiKeyMessage());
    }
};

QTEST_GUILESS_MAIN(TovikManagerTest)
#include "tst_tovik_manager.moc"
