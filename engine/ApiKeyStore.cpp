/*
 * Supplies the API key from the system keyring, or from the environment when no non-empty key is
 * stored. The keyring is read once, on first use, and the result is cached in m_storedKey; saving
 * and deleting update that copy and signal the change.
 */
#include "ApiKeyStore.h"

#include "Diagnostics.h"
#include "KeychainSecretStore.h"


ApiKeyStore::ApiKeyStore(SecretStore &secrets, QObject *parent)
    : QObject(parent), m_secrets(secrets)
{
}

ApiKeyStore &ApiKeyStore::shared()
{
    // Declared before the store that uses it, so it is destroyed after it.
    static KeychainSecretStore keyring;
    static ApiKeyStore store(keyring);
    return store;
}

void ApiKeyStore::loadOnce()
{
    if (m_loaded)
        return;
    // Set before the read, so a failed or unavailable keyring is not read again by later calls.
    m_loaded = true;
    QString value;
    switch (m_secrets.read(QString::fromLatin1(keyName), &value)) {
    case SecretStore::Result::Ok:
        m_keyringAvailable = true;
        m_storedKey = value;
        break;
    case SecretStore::Result::NotFound:
        m_keyringAvailable = true;
        break;
    case SecretStore::Result::Failed:
        // A failed read still counts as an available keyring; only the key stays unset.
        m_keyringAvailable = true;
        Diagnostics::print(QStringLiteral("⚠️ ApiKeyStore: Could not read the API key from the system keyring"));
        break;
    case SecretStore::Result::Unavailable:
        m_keyringAvailable = false;
        reportMissingKeyringOnce();
        break;
    }
}

void ApiKeyStore::reportMissingKeyringOnce()
{
    if (m_reportedMissingKeyring)
        return;
    m_reportedMissingKeyring = true;
    Diagnostics::print(QStringLiteral("🔑 ApiKeyStore: No system keyring answered; the API key comes from OPENAI_API_KEY only"));
}

QString ApiKeyStore::configuredApiKey()
{
    loadOnce();
    // A stored empty key falls through to the environment, though hasStoredApiKey still returns
    // true for it.
    if (m_storedKey && !m_storedKey->isEmpty())
        return *m_storedKey;
    return qEnvironmentVariable(environmentName);
}

bool ApiKeyStore::hasStoredApiKey()
{
    loadOnce();
    return m_storedKey.has_value();
}

bool ApiKeyStore::isKeyringAvailable()
{
    loadOnce();
    return m_keyringAvailable;
}

bool ApiKeyStore::saveApiKey(const QString &key)
{
    loadOnce();
    const SecretStore::Result result = m_secrets.write(QString::fromLatin1(keyName), key);
    if (result == SecretStore::Result::Unavailable) {
        reportMissingKeyringOnce();
        return false;
    }
    if (result != SecretStore::Result::Ok) {
        Diagnostics::print(QStringLiteral("⚠️ ApiKeyStore: Could not store the API key in the system keyring"));
        return false;
    }
    m_keyringAvailable = true;
    // Reached only after a successful write, so a failed save leaves the cached key as it was.
    m_storedKey = key;
    emit storedApiKeyChanged();
    return true;
}

void ApiKeyStore::deleteApiKey()
{
    loadOnce();
    const SecretStore::Result result = m_secrets.remove(QString::fromLatin1(keyName));
    if (result == SecretStore::Result::Failed)
        Diagnostics::print(QStringLiteral("⚠️ ApiKeyStore: Could not remove the API key from the system keyring"));
    m_storedKey.reset();
    // Without this, configuredApiKey would go on returning the environment's key after the
    // deletion.
    qunsetenv(environmentName);
    emit storedApiKeyChanged();
    emit apiKeyDeleted();
}
