// The real bundled agent, driven through CodexRunner against a local fake chat-completions
// server: proves that the agent accepts our arguments and messages and that its events decode
// into a task start, one command with its output, an agent message and a task end.
#include <QtTest>

#include "CodexRunner.h"
#include "CodexStreamParser.h"
#include "Diagnostics.h"
#include "FakeChatCompletionsServer.h"
#include "TestSupportPaths.h"

#include <QJsonArray>
#include <QTemporaryDir>

class RealAgentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Diagnostics::setEnabled(false); }

    void runsOneCommandAndAnswers()
    {
        // Checked before anything is started, so a bundle without the agent gives a skip, not a
        // failure; isExecutable() is also false when the file doesn't exist.
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");

        // Declared before the server and the runner, so it is destroyed after them and both
        // directories outlast the objects that use them.
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        const QString home = temp.filePath("home");
        const QString codexHome = temp.filePath("codex-home");
        QVERIFY(QDir().mkpath(home));

        FakeChatCompletionsServer server;
        QVERIFY(server.listen());
        QVERIFY(server.writeAgentConfig(codexHome));
        // The answers are queued in the order of the agent's requests: the first request gets the
        // tool call, the second, which brings the tool's result, gets the closing text. The id
        // given here comes back as commandId on the output events.
        server.enqueueToolCall("call_fake_1", {"echo", "hello from the tool"});
        server.enqueueText("All done.");

        CodexRunner runner(QStringLiteral("sk-fake-key"));
        runner.setExecutablePath(TOVIK_BUNDLED_AGENT_PATH);
        runner.setHomeDirectory(home);
        // This has to be the directory that writeAgentConfig() filled, and it must be set before
        // the session starts, because a process gets its environment at launch.
        runner.environmentVariables.insert("CODEX_HOME", codexHome);
        runner.environmentVariables.insert("RUST_LOG", "error");

        runner.startProtoSession();
        QVERIFY(runner.isRunning());
        // With "never" the agent doesn't stop to ask for approval, a question that nothing in this
        // test would answer.
        runner.sendOverrideTurnContext(home, "never", "danger-full-access", "gpt-4o-mini");
        runner.sendUserInput("Say hello with a shell command.");

        CodexStreamParser parser("real-agent");
        QList<CodexEvent> events;
        qsizetype lastLogLength = 0;
        // Hands the parser just the text added since the last call: if the log grew from 120 to
        // 200, parsing goes on at 120. Events pile up in one list, so the search for taskFinished
        // covers earlier rounds too.
        auto poll = [&] {
            if (lastLogLength < runner.logLength()) {
                events += parser.parse(runner.logSince(lastLogLength));
                lastLogLength = runner.logLength();
            }
            return std::any_of(events.cbegin(), events.cend(),
                               [](const CodexEvent &e) { return e.type == CodexEventType::taskFinished; });
        };
        // The wait also ends when the agent exits, so an early crash doesn't cost the full minute.
        // The check after it tells the two endings apart.
        QTRY_VERIFY2_WITH_TIMEOUT(poll() || !runner.isRunning(), qPrintable(runner.log()), 60000);
        QVERIFY2(runner.isRunning(), qPrintable(runner.log()));

        QList<CodexEventType> kinds;
        QString output;
        std::optional<QList<QString>> command;
        std::optional<qint64> exitCode;
        QString message;
        for (const CodexEvent &e : events) {
            kinds.append(e.type);
            if (e.type == CodexEventType::execCommandOutputDelta) {
                QCOMPARE(e.commandId, std::optional<QString>("call_fake_1"));
                // Output may come in several pieces, so they are joined in order of arrival.
                output += e.commandOutput.value_or(QString());
            } else if (e.type == CodexEventType::execCommandBegin) {
                command = e.commandArray;
            } else if (e.type == CodexEventType::execCommandEnd) {
                exitCode = e.commandExitCode;
            } else if (e.type == CodexEventType::agentMessage) {
                message = e.agentMessage.value_or(QString());
            }
        }
        const QString log = runner.log();
        QVERIFY2(kinds.contains(CodexEventType::providerConfig), qPrintable(log));
        QVERIFY2(kinds.contains(CodexEventType::taskStarted), qPrintable(log));
        QCOMPARE(kinds.count(CodexEventType::execCommandBegin), 1);
        QCOMPARE(kinds.count(CodexEventType::execCommandEnd), 1);
        QVERIFY(command.has_value() && command->contains("hello from the tool"));
        QCOMPARE(output, QString("hello from the tool\n"));
        QCOMPARE(exitCode, std::optional<qint64>(0));
        QCOMPARE(message, QString("All done."));
        // indexOf() gives -1 for a missing kind, which would pass as "earlier"; the presence
        // checks above rule that out.
        QVERIFY(kinds.indexOf(CodexEventType::taskStarted) < kinds.indexOf(CodexEventType::execCommandBegin));
        QVERIFY(kinds.indexOf(CodexEventType::execCommandEnd) < kinds.indexOf(CodexEventType::agentMessage));
        QCOMPARE(kinds.last(), CodexEventType::taskFinished);

        // The model saw our request and then the tool's result.
        QCOMPARE(server.requests().size(), 2);
        // Index 1 is valid because the size was compared first. The request repeats the
        // conversation so far, so both texts must be in it.
        const QString secondRequest = QString::fromUtf8(QJsonDocument(server.requests()[1]).toJson());
        QVERIFY(secondRequest.contains("Say hello with a shell command."));
        QVERIFY(secondRequest.contains("hello from the tool"));

        runner.terminate();
        QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 30'000);
        QVERIFY(runner.lastExitStatus().has_value());
    }
};

QTEST_GUILESS_MAIN(RealAgentTest)
#include "tst_real_agent.moc"
