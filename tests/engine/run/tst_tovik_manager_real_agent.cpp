// One whole run through TovikManager with the real bundled agent against a local fake
// chat-completions server: it ends "Ready" with the answer, and the command's terminal session
// holds exactly the command's real output, once.
#include <QtTest>

#include "ApiKeyStore.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "EngineFakes.h"
#include "FakeChatCompletionsServer.h"
#include "ManagerFakes.h"
#include "ProcessTree.h"
#include "SoundManager.h"
#include "TestSupportPaths.h"
#include "TovikManager.h"

#include <QJsonArray>
#include <QProcess>

#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A manager wired to the bundled agent, with a temporary home and agent home that point the agent
// at the local fake model server, a keyring that does not answer and no audio.
struct RealAgentRun {
    QTemporaryDir temp;
    FakeChatCompletionsServer server;
    FakeSecretStore keyring;
    std::unique_ptr<ApiKeyStore> keys;
    std::unique_ptr<SoundManager> sounds;
    std::unique_ptr<TovikManager> manager;
    ConversationViewModel store;

    bool start()
    {
        const QString home = temp.filePath("home");
        const QString codexHome = temp.filePath("codex-home");
        if (!temp.isValid() || !QDir().mkpath(home) || !server.listen() || !server.writeAgentConfig(codexHome))
            return false;
        keyring.available = false;
        keys = std::make_unique<ApiKeyStore>(keyring);
        sounds = std::make_unique<SoundManager>(nullptr, temp.filePath("no-audio"));
        TovikManager::Services services;
        services.sounds = sounds.get();
        services.apiKeys = keys.get();
        services.agentExecutable = TOVIK_BUNDLED_AGENT_PATH;
        services.homeDirectory = home;
        manager = std::make_unique<TovikManager>(services);
        manager->cliRunner()->environmentVariables.insert("CODEX_HOME", codexHome);
        manager->cliRunner()->environmentVariables.insert("RUST_LOG", "error");
        manager->configure("sk-fake-key");
        manager->setConversationViewModel(&store);
        return true;
    }

    bool runHasEnded() const
    {
        return manager->didReceiveTaskCompleteForCurrentRun() || !manager->isCurrentlyExecuting();
    }
};

// How many bytes wait in the standard input pipe of process `pid`, unread by it.
int unreadInputBytes(qint64 pid)
{
    const int fd = ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/fd/0").constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    int unread = -1;
    if (::ioctl(fd, FIONREAD, &unread) != 0)
        unread = -1;
    ::close(fd);
    return unread;
}

} // namespace

class TovikManagerRealAgentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Diagnostics::setEnabled(false); }

    void runEndsReadyWithTheAnswerAndTheCommandOutputOnce()
    {
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");

        // Several output chunks, both streams. The pause keeps the order of the two streams the
        // same in the reference run and in the agent's own reading of its pipes.
        const QStringList command{"bash", "-c", "seq 1 4000; sleep 0.3; echo to-stderr >&2"};
        QProcess reference;
        reference.setProcessChannelMode(QProcess::MergedChannels);
        reference.start(command.first(), command.mid(1));
        QVERIFY(reference.waitForFinished(10000));
        const QString realOutput = QString::fromUtf8(reference.readAll());

        RealAgentRun run;
        QVERIFY(run.start());
        run.server.enqueueToolCall("call_fake_1", command);
        run.server.enqueueText("All done.");
        TovikManager &manager = *run.manager;
        ConversationViewModel &store = run.store;
        store.setIsSending(true);
        manager.sendToAgent("Count to four thousand with a shell command.");

        QTRY_VERIFY2_WITH_TIMEOUT(run.runHasEnded(), qPrintable(manager.cliRunner()->terminalOutput()), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(manager.status(), QString("Ready"));
        QVERIFY(!manager.isThinking());
        QVERIFY(!store.isSending());
        QCOMPARE(store.messages().size(), 1);
        QCOMPARE(store.messages().first().role, QString("assistant"));
        QCOMPARE(store.messages().first().content, QString("All done."));

        const QList<ToolSession> &sessions = manager.liveMessageBuffer()->toolSessions();
        QCOMPARE(sessions.size(), 1);
        QVERIFY(sessions.first().isComplete);
        QCOMPARE(sessions.first().id, QString("call_fake_1"));
        QCOMPARE(sessions.first().output.join(QString()), realOutput);

        manager.shutdownAgent();
        QTRY_VERIFY_WITH_TIMEOUT(!manager.cliRunner()->isRunning(), 30'000);
    }

    // A model failure comes as "error" and then "task_complete", usually in one batch: the
    // error text stays in the chat and in the status.
    void modelFailureIsShown()
    {
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");
        RealAgentRun run;
        QVERIFY(run.start());
        run.server.enqueueFailure(500);
        TovikManager &manager = *run.manager;
        ConversationViewModel &store = run.store;
        manager.sendToAgent("Hello there.");

        QTRY_VERIFY2_WITH_TIMEOUT(run.runHasEnded(), qPrintable(manager.cliRunner()->terminalOutput()), 60000);
        QCoreApplication::processEvents();
        QVERIFY2(manager.didReceiveTaskCompleteForCurrentRun(), qPrintable(manager.cliRunner()->terminalOutput()));
        QCOMPARE(manager.status(), QString("Error occurred"));
        QCOMPARE(store.messages().size(), 1);
        QVERIFY2(store.messages().first().content.startsWith("⚠️ Error: "), qPrintable(store.messages().first().content));
        manager.shutdownAgent();
    }

    // A follow-up typed while the model still writes the answer: the agent would drop a request
    // written during its turn, so it waits and goes out after the turn; the model gets it, and
    // each answer shows under its own request.
    void followUpWhileTheAnswerIsWrittenIsAnswered()
    {
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");
        RealAgentRun run;
        QVERIFY(run.start());
        run.server.enqueueHeldText("First answer.");
        run.server.enqueueText("Second answer.");
        TovikManager &manager = *run.manager;
        ConversationViewModel &store = run.store;
        sendAsTheChatScreen(store, manager, "first question");
        QTRY_COMPARE_WITH_TIMEOUT(run.server.requests().size(), 1, 30000);

        QTRY_VERIFY_WITH_TIMEOUT(manager.isThinking(), 30000); // the agent's turn is open
        sendAsTheChatScreen(store, manager, "second question");
        // Whatever was written to the agent has been read by it before the model's answer ends.
        QTRY_VERIFY_WITH_TIMEOUT(unreadInputBytes(manager.cliRunner()->processId()) == 0, 30000);
        run.server.releaseHeldReplies();

        QTRY_VERIFY2_WITH_TIMEOUT(store.messages().last().content == "Second answer.",
                                  qPrintable(manager.cliRunner()->terminalOutput()), 60000);
        QCOMPARE(run.server.requests().size(), 2);
        const QJsonArray sent = run.server.requests().last().value("messages").toArray();
        QCOMPARE(sent.last().toObject().value("content").toString(), QString("second question"));
        QStringList chat;
        for (const ChatMessage &message : store.messages())
            chat << message.role + ": " + message.content;
        QCOMPARE(chat, QStringList({"user: first question", "assistant: First answer.", "user: second question",
                                    "assistant: Second answer."}));
        manager.shutdownAgent();
    }

    // The agent runs its commands as processes of its own; after Stop none of them is left.
    void stopEndsTheCommandTheAgentRuns()
    {
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");
        RealAgentRun run;
        QVERIFY(run.start());
        run.server.enqueueToolCall("call_fake_1", {"bash", "-lc", "sleep 30 | cat"});
        TovikManager &manager = *run.manager;
        manager.sendToAgent("Wait half a minute.");
        QTRY_VERIFY_WITH_TIMEOUT(manager.cliRunner()->processId() > 0, 10000);
        const qint64 agent = manager.cliRunner()->processId();
        const auto sleepRuns = [&] {
            const QList<qint64> processes = ProcessTree::descendantsOf(agent);
            return std::any_of(processes.begin(), processes.end(), [](qint64 pid) { return ProcessTree::name(pid) == "sleep"; });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(sleepRuns(), qPrintable(manager.cliRunner()->terminalOutput()), 30000);
        const QList<qint64> processes = ProcessTree::descendantsOf(agent) << agent;

        manager.stopAgentRun();
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::anyAlive(processes), 30'000);
    }
};

QTEST_GUILESS_MAIN(TovikManagerRealAgentTest)
#include "tst_tovik_manager_real_agent.moc"
