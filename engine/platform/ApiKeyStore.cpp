/*
 * Keeps an in-memory copy of the keyring's key and falls back to the environment variable when
 * that copy is missing or empty. Reads, saves and deletions answer through callbacks, which update
 * the state first and then emit storedApiKeyChanged, the signal whenKeyKnown also waits on. A
 * failed read leaves the state Unanswered, so the next whenKeyKnown starts a new one.
 */
#include "ApiKeyStore.h"

#include "Diagnostics.h"
#include "KeychainSecretStore.h"

#include <QPointer>

ApiKeyStore::ApiKeyStore(SecretStore &secrets, QObject *parent)
    : QObject(parent), m_secrets(secrets)
{
    startReading();
}

ApiKeyStore &ApiKeyStore::shared()
{
    // Declared before the store, so it is destroyed after the store that holds a reference to it.
    static KeychainSecretStore keyring;
    static ApiKeyStore store(keyring);
    return store;
}

void ApiKeyStore::startReading()
{
    // One read runs at a time; callers that arrive meanwhile are served by its signal.
    if (m_readState == ReadState::Reading)
        return;
    // Set before the call, since an answer given at once would otherwise be overwritten with
    // Reading.
    m_readState = ReadState::Reading;
    QPointer<ApiKeyStore> self(this);
    m_secrets.read(QString::fromLatin1(keyName), [self](SecretStore::Result result, const QString &value) {
        if (self)
            self->takeReadResult(result, value);
    });
}

void ApiKeyStore::takeReadResult(SecretStore::Result result, const QString &value)
{
    switch (result) {
    case SecretStore::Result::Ok:
        m_readState = ReadState::Answered;
        m_keyringAvailable = true;
        m_storedKey = value;
        break;
    case SecretStore::Result::NotFound:
        m_readState = ReadState::Answered;
        m_keyringAvailable = true;
        break;
    case SecretStore::Result::Unavailable:
        m_readState = ReadState::Answered;
        m_keyringAvailable = false;
        reportMissingKeyringOnce();
        break;
    case SecretStore::Result::Failed:
        // Locked, refused or slow this time: asked again when a run needs the key.
        m_readState = ReadState::Unanswered;
        Diagnostics::print(QStringLiteral("⚠️ ApiKeyStore: The system keyring did not give the API key this time; "
                                          "it is asked again when a run needs the key"));
        break;
    }
    // Emitted for a failed read too, so those waiting in whenKeyKnown go on instead of hanging.
    emit storedApiKeyChanged();
}

void ApiKeyStore::reportMissingKeyringOnce()
{
    if (m_reportedMissingKeyring)
        return;
    m_reportedMissingKeyring = true;
    Diagnostics::print(QStringLiteral("🔑 ApiKeyStore: No system keyring answered; the API key comes from OPENAI_API_KEY only"));
}

bool ApiKeyStore::hasApiKey() const
{
    return hasStoredApiKey() || !qEnvironmentVariable(environmentName).isEmpty();
}

QString ApiKeyStore::configuredApiKey() const
{
    // An empty stored entry does not hide the environment: with "" stored and OPENAI_API_KEY set
    // to "abc", the result is "abc".
    if (m_storedKey && !m_storedKey->isEmpty())
        return *m_storedKey;
    return qEnvironmentVariable(environmentName);
}

void ApiKeyStore::whenKeyKnown(QObject *context, std::function<void()> ready)
{
    if (isKeyKnown()) {
        ready();
        return;
    }
    // Connected before the read starts, since a keyring may answer at once.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &ApiKeyStore::storedApiKeyChanged, context, [this, connection, ready] {
        // A deletion emits this signal without ending a read under way, so the wait goes on while
        // the state is Reading.
        if (m_readState == ReadState::Reading)
            return;
        // Disconnected first, so that `ready` runs once even if it sets off the signal again. The
        // handle is shared because the lambda is made before connect() returns it.
        disconnect(*connection);
        ready();
    });
    startReading();
}

void ApiKeyStore::saveApiKey(const QString &key, std::function<void(bool)> done)
{
    QPointer<ApiKeyStore> self(this);
    m_secrets.write(QString::fromLatin1(keyName), key, [self, key, done](SecretStore::Result result) {
        // If the store is destroyed before the keyring answers, `done` still runs, with false.
        const bool saved = self && result == SecretStore::Result::Ok;
        if (self && result == SecretStore::Result::Unavailable) {
            self->m_keyringAvailable = false;
            self->reportMissingKeyringOnce();
        } else if (self && !saved) {
            Diagnostics::print(QStringLiteral("⚠️ ApiKeyStore: Could not store the API key in the system keyring"));
        }
        if (saved) {
            self->m_keyringAvailable = true;
            // A successful save settles what the keyring holds, so no further read is needed to
            // know the key.
            self->m_readState = ReadState::Answered;
            self->m_storedKey = key;
            emit self->storedApiKeyChanged();
        }
        if (done)
            done(saved);
    });
}

void ApiKeyStore::deleteApiKey(std::function<void(bool)> done)
{
    QPointer<ApiKeyStore> self(this);
    m_secrets.remove(QString::fromLatin1(keyName), [self, done](SecretStore::Result result) {
        // Without a keyring service nothing can be stored there, so nothing stays behind.
        const bool deleted = result == SecretStore::Result::Ok || result == SecretStore::Result::Unavailable;
        if (!deleted)
            Diagnostics::print(QStringLiteral("⚠️ ApiKeyStore: Could not remove the API key from the system keyring; "
                                              "it is still stored"));
        if (self && deleted) {
            self->m_storedKey.reset();
            // The environment is cleared before the signals, since configuredApiKey falls back to
            // it and a listener could otherwise still get a key from there.
            setProcessApiKey(QString());
            emit self->storedApiKeyChanged();
            emit self->apiKeyDeleted();
        }
        if (done)
            done(self && deleted);
    });
}

void ApiKeyStore::setProcessApiKey(const QString &key)
{
    // An empty key unsets the variable, so a process that inherits the environment finds it absent
    // rather than empty.
    if (key.isEmpty())
        qunsetenv(environmentName);
    else
        qputenv(environmentName, key.toUtf8());
}
