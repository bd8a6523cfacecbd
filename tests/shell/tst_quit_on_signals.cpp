// A terminate signal to the app quits it the ordinary way, and quitting ends the agent of every
// run orchestrator together with the command it was running.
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

class QuitOnSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void terminateSignalQuitsAndEndsTheAgentsCommand()
    {
        Diagnostics::setEnabled(false);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("command.pid");
        QFile scenario(dir.filePath("scenario.txt"));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write("[user_input]\ntask_started\nspawn echo $$ > " + pidFile.toUtf8() + "; sleep 30 | cat\nsleep 60000\n");
        scenario.close();
        QDir(dir.path()).mkpath("home");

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
        QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
        QFile pidText(pidFile);
        QVERIFY(pidText.open(QIODevice::ReadOnly));
        const qint64 command = pidText.readAll().trimmed().toLongLong();
        const qint64 agent = manager.cliRunner()->processId();
        QVERIFY(ProcessTree::isAlive(command) && ProcessTree::isAlive(agent));

        ZelbitApp::quitOnTerminationSignals();
        QSignalSpy aboutToQuit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        QCoreApplication::exec();
        QCOMPARE(aboutToQuit.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::isAlive(command) && !ProcessTree::isAlive(agent), 30'000);
    }
};

QTEST_GUILESS_MAIN(QuitOnSignalsTest)
#include "tst_quit_on_signals.moc"
