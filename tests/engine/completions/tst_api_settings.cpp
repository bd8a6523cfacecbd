/*
 * Checks where the API key comes from, where it is kept and what happens when it is saved or
 * deleted, and how the API host is reset. Most tests put an ApiKeyStore, often with an
 * OpenAISettingsViewModel on top, over a FakeSecretStore whose fields make the keyring absent,
 * failing or slow; the last one asks the real keychain store. The tests share the process
 * environment and one settings file, so a value left by one test can be seen by the next. That is
 * why the settings are moved to a temporary directory first and the key variable is cleared before
 * each test.
 */
#include <QtTest>

#include "ApiKeyStore.h"
#include "Diagnostics.h"
#include "EngineFakes.h"
#include "KeychainSecretStore.h"
#include "OpenAISettingsViewModel.h"
#include "UserDefaults.h"

class ApiSettingsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;

    // Works for stores that answer inside the call: the result is returned right after
    // saveApiKey(), and the callback writes to a local variable. A refusal and an answer still
    // pending both read as false.
    static bool saved(ApiKeyStore &keys, const QString &key)
    {
        bool result = false;
        keys.saveApiKey(key, [&](bool ok) { result = ok; });
        return result;
    }

    static QString settingsFileText()
    {
        // Writes pending changes to disk first, so that the file holds what setValue() was given.
        // A file that can't be opened yields an empty string, which would satisfy any "does not
        // contain" check.
        sharedUserDefaults().sync();
        QFile file(sharedUserDefaults().fileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        // Has to happen before the settings are first used, since their file is located from this
        // variable and the two names below.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName("TovikTests");
        QCoreApplication::setApplicationName("api_settings");
    }

    // Runs before each test function. Several tests leave the variable set when they end, and it
    // would otherwise serve as a key in the next one.
    void init() { qunsetenv("OPENAI_API_KEY"); }

    void keyringKeyWinsAndNeverReachesTheSettingsFile()
    {
        FakeSecretStore keyring;
        keyring.entries.insert("openApiKey", "sk-from-keyring");
        // The two sources hold different keys, so the comparison below shows which one was taken.
        qputenv("OPENAI_API_KEY", "sk-inherited");
        ApiKeyStore keys(keyring);
        QCOMPARE(keys.configuredApiKey(), QString("sk-from-keyring"));
        QVERIFY(keys.hasStoredApiKey());
        QVERIFY(saved(keys, "sk-new"));
        QCOMPARE(keyring.entries.value("openApiKey"), QString("sk-new"));
        sharedUserDefaults().setValue("tryHardMode", true); // make sure a settings file exists
        // The prefix is common to the stored, the inherited and the newly saved key, so one check
        // covers the three.
        QVERIFY(!settingsFileText().contains("sk-"));
        QVERIFY(!settingsFileText().contains("openApiKey"));
    }

    void withoutKeyringTheInheritedVariableIsTheKeyAndItIsSaidOnce()
    {
        FakeSecretStore keyring;
        keyring.available = false;
        qputenv("OPENAI_API_KEY", "sk-inherited");
        QStringList lines;
        // Set before the store is built, so that a line written during construction is caught too.
        Diagnostics::setSink([&](const QString &line) { lines << line; });
        ApiKeyStore keys(keyring);
        QCOMPARE(keys.configuredApiKey(), QString("sk-inherited"));
        QVERIFY(!keys.isKeyringAvailable());
        QVERIFY(!keys.hasStoredApiKey());
        QVERIFY(!saved(keys, "sk-typed")); // nowhere safe to keep it: refused, not written in the clear
        QVERIFY(!settingsFileText().contains("sk-typed"));
        qunsetenv("OPENAI_API_KEY");
        // The store already existed when the variable was removed, so this shows that it keeps no
        // copy of the inherited key.
        QVERIFY(keys.configuredApiKey().isEmpty());
        Diagnostics::setSink({});
        QCOMPARE(lines, QStringList({"🔑 ApiKeyStore: No system keyring answered; the API key comes from OPENAI_API_KEY only"}));
    }

    void deletingRemovesTheKeyEverywhereAndSaysSo()
    {
        FakeSecretStore keyring;
        keyring.entries.insert("openApiKey", "sk-stored");
        // The same key sits in both places. If deletion cleared just the keyring, the variable
        // would take over and the key would seem to come back.
        qputenv("OPENAI_API_KEY", "sk-stored");
        ApiKeyStore keys(keyring);
        OpenAISettingsViewModel settings(keys);
        QCOMPARE(settings.apiKey(), QString("sk-stored"));
        QSignalSpy deleted(&keys, &ApiKeyStore::apiKeyDeleted);
        // An unrelated setting, checked at the end to show that deleting the key leaves the host
        // alone.
        sharedUserDefaults().setValue("Zelbit.apiHost", "https://example.test");

        settings.deleteApiKey();
        QVERIFY(settings.apiKey().isEmpty());
        QVERIFY(!keyring.entries.contains("openApiKey"));
        QVERIFY(!qEnvironmentVariableIsSet("OPENAI_API_KEY"));
        QCOMPARE(deleted.count(), 1);
        QVERIFY(keys.configuredApiKey().isEmpty());
        QCOMPARE(settings.toast(), std::optional<Toast>(Toast{Toast::Success, "API Key deleted!", 3.0}));
        QCOMPARE(sharedUserDefaults().value("Zelbit.apiHost").toString(), QString("https://example.test"));
    }

    void resettingTheHostRemovesTheStoredOne()
    {
        FakeSecretStore keyring;
        ApiKeyStore keys(keyring);
        sharedUserDefaults().setValue("Zelbit.apiHost", "https://example.test");
        OpenAISettingsViewModel settings(keys);
        QCOMPARE(settings.apiHost(), QString("https://example.test"));
        settings.resetApiHost();
        QCOMPARE(settings.apiHost(), OpenAISettingsViewModel::defaultApiHost());
        // The entry must be gone, not overwritten with the default; comparing apiHost() alone
        // wouldn't show the difference.
        QVERIFY(!sharedUserDefaults().contains("Zelbit.apiHost"));
        QCOMPARE(settings.toast(), std::optional<Toast>(Toast{Toast::Success, "ApiHost reset sucessful!", 3.0}));
        // Cleared so that the toast found at the end must come from the second reset.
        settings.setToast(std::nullopt);
        settings.resetApiHost(); // nothing stored: same result, toast again
        QCOMPARE(settings.apiHost(), OpenAISettingsViewModel::defaultApiHost());
        QVERIFY(settings.toast().has_value());
    }

    // A keyring that refuses the delete (or does not answer in time): the key is still stored,
    // so it stays shown and in use, and the user is told.
    void aRefusedDeletionIsReportedAndTheKeyStays()
    {
        FakeSecretStore keyring;
        keyring.entries.insert("openApiKey", "sk-stored");
        qputenv("OPENAI_API_KEY", "sk-stored");
        ApiKeyStore keys(keyring);
        OpenAISettingsViewModel settings(keys);
        QSignalSpy deleted(&keys, &ApiKeyStore::apiKeyDeleted);
        QStringList lines;
        Diagnostics::setSink([&](const QString &line) { lines << line; });

        // Switched on after the key has been read, so that the deletion is the step that fails.
        keyring.failing = true;
        settings.deleteApiKey();
        Diagnostics::setSink({});
        QCOMPARE(settings.toast(), std::optional<Toast>(Toast{Toast::Error, OpenAISettingsViewModel::deleteFailedMessage(), 3.0}));
        QCOMPARE(settings.apiKey(), QString("sk-stored"));
        QVERIFY(keys.hasStoredApiKey());
        QCOMPARE(keys.configuredApiKey(), QString("sk-stored"));
        // A failed deletion must change nothing: the variable stays along with the keyring entry,
        // and no deleted signal is sent.
        QCOMPARE(qgetenv("OPENAI_API_KEY"), QByteArray("sk-stored"));
        QCOMPARE(deleted.count(), 0);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains("Could not remove the API key"));
    }

    // The keyring is read without waiting. A slow or locked keyring is not "no keyring": it is
    // asked again when the key is needed; only a missing service means there is none.
    void aSlowOrRefusingKeyringIsAskedAgain()
    {
        FakeSecretStore keyring;
        keyring.entries.insert("openApiKey", "sk-stored");
        keyring.holdAnswers = true;
        ApiKeyStore keys(keyring);
        OpenAISettingsViewModel settings(keys);
        // The store and the view model are both built by now, yet they caused a single read, whose
        // answer is still held back.
        QCOMPARE(keyring.reads, 1);
        QVERIFY(!keys.isKeyKnown());
        QVERIFY(settings.apiKey().isEmpty());

        keyring.failing = true; // locked this time
        QVERIFY(keyring.answerHeld());
        QVERIFY(!keys.isKeyKnown());
        QVERIFY(keys.isKeyringAvailable());

        keyring.failing = false;
        int readyCalls = 0;
        // Asking for the key starts the second read, and the callback waits for its answer: the
        // count stays 0 until answerHeld() delivers it.
        keys.whenKeyKnown(this, [&] { ++readyCalls; });
        QCOMPARE(keyring.reads, 2);
        QCOMPARE(readyCalls, 0);
        QVERIFY(keyring.answerHeld());
        QCOMPARE(readyCalls, 1);
        QVERIFY(keys.isKeyKnown());
        QCOMPARE(keys.configuredApiKey(), QString("sk-stored"));
        // The view model was built while the key was unknown and picks it up without being
        // rebuilt.
        QCOMPARE(settings.apiKey(), QString("sk-stored"));
        keys.whenKeyKnown(this, [&] { ++readyCalls; }); // known: at once, no new read
        QCOMPARE(readyCalls, 2);
        QCOMPARE(keyring.reads, 2);

        FakeSecretStore missing;
        missing.available = false;
        ApiKeyStore noKeyring(missing);
        // Known means that the question is settled, not that there is a key: a missing service is
        // a final answer.
        QVERIFY(noKeyring.isKeyKnown());
        QVERIFY(!noKeyring.isKeyringAvailable());
    }

    void realKeyringWithoutSessionBusAnswersAtOnce()
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // Removed before the store is created, so that it finds no bus address to connect to.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // A time-out far longer than the wait below: an answer that came from the time-out fails.
        KeychainSecretStore keyring(QStringLiteral("TovikTests"), std::chrono::minutes(10));
        std::optional<SecretStore::Result> result;
        keyring.read("openApiKey", [&](SecretStore::Result answer, const QString &) { result = answer; });
        // The answer arrives through the event loop, which the waiting check below keeps running.
        QVERIFY(!result); // never inside the call
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 30'000);
        QCOMPARE(*result, SecretStore::Result::Unavailable);
        // An unset variable also reads as empty, and then it is left unset.
        if (!bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }
};

QTEST_GUILESS_MAIN(ApiSettingsTest)
#include "tst_api_settings.moc"
