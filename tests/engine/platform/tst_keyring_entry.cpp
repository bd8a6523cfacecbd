// The API key entry as the README tells a user to store it (with secret-tool) is the entry the
// app reads, on a real secret service: a private session bus with its own gnome-keyring, so the
// test touches no keyring of the machine. Skipped where no secret service can be started.
#include <QtTest>

#include "ApiKeyStore.h"
#include "Diagnostics.h"
#include "KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// A session bus of our own with no services to start on demand: a service is there only
// while we run it.
const char *busConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=%1</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// The command of the README's key section; the key comes on standard input as a user types it.
const QStringList storeCommand{"store", "--label=Tovik API key", "user", "openApiKey", "server", "Tovik", "type", "plaintext"};

} // namespace

class KeyringEntryTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    QProcess m_keyring;

    SecretStore::Result readResult(KeychainSecretStore &store, QString *value = nullptr)
    {
        std::optional<SecretStore::Result> result;
        store.read("openApiKey", [&](SecretStore::Result answer, const QString &text) {
            result = answer;
            if (value)
                *value = text;
        });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return SecretStore::Result::Failed;
        return *result;
    }

    bool storeWithSecretTool(const QString &key)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start("secret-tool", storeCommand);
        tool.write(key.toUtf8());
        tool.closeWriteChannel();
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        for (const char *tool : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed: no secret service to test against").arg(tool)));
        }
        const QString home = m_dir.filePath("home");
        const QString runtime = m_dir.filePath("run");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(m_dir.filePath("bus.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QString::fromLatin1(busConfig).arg(runtime).toUtf8());
        config.close();

        m_bus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!m_bus.waitForReadyRead(5000))
            QSKIP("no private session bus could be started");
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", home);
        m_environment.insert("XDG_DATA_HOME", home + "/.local/share");
        m_environment.insert("XDG_RUNTIME_DIR", runtime);
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        m_environment.remove("XDG_CURRENT_DESKTOP");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    void cleanupTestCase()
    {
        for (QProcess *process : {&m_keyring, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

    // A bus with no keyring service on it: that alone means "no keyring".
    void aBusWithoutKeyringServiceIsNoKeyring()
    {
        KeychainSecretStore store(QString::fromLatin1(KeychainSecretStore::defaultService), std::chrono::milliseconds(5000));
        QCOMPARE(readResult(store), SecretStore::Result::Unavailable);
    }

    void theReadmeCommandsEntryIsTheKeyTheAppReads()
    {
        // A fresh login keyring, unlocked with a password given on standard input.
        m_keyring.setProcessEnvironment(m_environment);
        m_keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!m_keyring.waitForStarted(5000))
            QSKIP("gnome-keyring-daemon does not start");
        m_keyring.write("tovik-test");
        m_keyring.closeWriteChannel();
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus);
        if (!QTest::qWaitFor([&] { return bus->isServiceRegistered("org.freedesktop.secrets").value(); }, 10000))
            QSKIP("the secret service did not come up on the private bus");
        // The login collection can lag behind the service name by a moment.
        QVERIFY(QTest::qWaitFor([&] { return storeWithSecretTool("sk-stored-by-hand"); }, 10000));

        KeychainSecretStore keyring;
        ApiKeyStore keys(keyring);
        QTRY_VERIFY_WITH_TIMEOUT(keys.isKeyKnown(), 10000);
        QVERIFY(keys.isKeyringAvailable());
        QVERIFY(keys.hasStoredApiKey());
        QCOMPARE(keys.configuredApiKey(), QString("sk-stored-by-hand"));
    }
};

QTEST_GUILESS_MAIN(KeyringEntryTest)
#include "tst_keyring_entry.moc"
