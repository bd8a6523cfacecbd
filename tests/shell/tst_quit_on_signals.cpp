// A terminate signal to the app quits it the ordinary way when its event loop turns, and ends it
// all the same within 3 s when the loop is stuck; either way the agent of the run orchestrator
// and the command it runs have ended with it. Each case ends its process, so this program plays
// the app itself, run again with the helper function `appUntilSignalled`.
#include <QtTest>

#include "ApiKeyStore.h"
#include "Diagnostics.h"
#include "ProcessTree.h"
#include "EngineFakes.h"
#include "SoundManager.h"
#include "TestSupportPaths.h"
#include "TovikManager.h"
#include "ZelbitApp.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {
const char helperFolder[] = "TOVIK_QUIT_HELPER_DIR";
const char helperLoopStuck[] = "TOVIK_QUIT_HELPER_LOOP_STUCK";
}

class QuitOnSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void terminateSignalEndsTheAppAndTheAgentsCommand_data()
    {
        QTest::addColumn<bool>("loopStuck");
        QTest::newRow("event loop turning") << false;
        QTest::newRow("event loop stuck") << true;
    }

    void terminateSignalEndsTheAppAndTheAgentsCommand()
    {
        QFETCH(bool, loopStuck);
        if (qEnvironmentVariableIsSet(helperFolder))
            QSKIP("this run plays the app");
        QTemporaryDir dir;
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(helperFolder, dir.path());
        environment.insert(helperLoopStuck, loopStuck ? "1" : "0");
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QCoreApplication::applicationFilePath(), {"appUntilSignalled"});
        QVERIFY(app.waitForStarted());
        // The helper writes the pids once its agent runs the command and the signals are taken.
        const QString pids = dir.filePath("pids");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pids), 30'000);
        QFile pidText(pids);
        QVERIFY(pidText.open(QIODevice::ReadOnly));
        const QList<QByteArray> numbers = pidText.readAll().split(' ');
        QCOMPARE(numbers.size(), 2);
        const qint64 agent = numbers[0].toLongLong();
        const qint64 command = numbers[1].toLongLong();
        QVERIFY(ProcessTree::isAlive(agent) && ProcessTree::isAlive(command));

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::kill(pid_t(app.processId()), SIGTERM), 0);
        QVERIFY(app.waitForFinished(30'000));
        // The bound is the behaviour: ended within 3 s of the signal, however stuck.
        const qint64 took = sinceSignal.elapsed();
        QVERIFY2(took < 3000, qPrintable(QString("ended %1 ms after the signal").arg(took)));
        const QByteArray output = app.readAllStandardOutput();
        if (loopStuck) {
            QCOMPARE(app.exitStatus(), QProcess::CrashExit);  // ended by the signal
            QVERIFY2(!output.contains("about to quit"), output.constData());
        } else {
            QCOMPARE(app.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.exitCode(), 0);
            QCOMPARE(output.count("about to quit"), 1);
        }
        // Signalled before the app ended; reaped by whoever inherits them.
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::isAlive(command) && !ProcessTree::isAlive(agent), 10'000);
    }

    // The app, for the test above: a run orchestrator whose agent runs a long command, the
    // termination signals taken as main() takes them, and an event loop that turns or not.
    void appUntilSignalled()
    {
        const QString folder = qEnvironmentVariable(helperFolder);
        if (folder.isEmpty())
            QSKIP("run by terminateSignalEndsTheAppAndTheAgentsCommand as the app");
        Diagnostics::setEnabled(false);
        const QDir dir(folder);
        const QString pidFile = dir.filePath("command.pid");
        QFile scenario(dir.filePath("scenario.txt"));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write("[user_input]\ntask_started\nspawn echo $$ > " + pidFile.toUtf8() + "; sleep 30 | cat\nsleep 60000\n");
        scenario.close();
        QVERIFY(dir.mkpath("home"));

        FakeSecretStore keyring;
        keyring.available = false;
        ApiKeyStore keys(keyring);
        SoundManager sounds(nullptr, dir.filePath("no-audio"));
        TovikManager::Services services;
        services.apiKeys = &keys;
        services.sounds = &sounds;
        services.agentExecutable = TOVIK_STANDIN_AGENT_PATH;
        services.homeDirectory = dir.filePath("home");
        TovikManager manager(services);
        manager.cliRunner()->environmentVariables.insert("STANDIN_SCENARIO", scenario.fileName());
        manager.cliRunner()->environmentVariables.insert("OPENAI_API_KEY", "sk-test"); // no key, no agent
        manager.sendToAgent("run something long");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 30'000);
        QFile pidText(pidFile);
        QVERIFY(pidText.open(QIODevice::ReadOnly));
        const QByteArray command = pidText.readAll().trimmed();

        ZelbitApp::quitOnTerminationSignals();
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            std::printf("about to quit\n");
            std::fflush(stdout);
        });
        QSaveFile pids(dir.filePath("pids"));
        QVERIFY(pids.open(QIODevice::WriteOnly));
        pids.write(QByteArray::number(manager.cliRunner()->processId()) + ' ' + command);
        QVERIFY(pids.commit());
        if (qEnvironmentVariable(helperLoopStuck) == "1") {
            // A loop that never turns again (as while a window waits for its render thread).
            for (;;)
                ::pause();
        }
        QCoreApplication::exec();
    }
};

QTEST_GUILESS_MAIN(QuitOnSignalsTest)
#include "tst_quit_on_signals.moc"
