#pragma once

#include "SecretStore.h"

#include <QObject>

#include <optional>

// The user's API key ("openApiKey"). It lives in the system keyring, never in the settings
// file. Where no keyring answers, the configured key is the inherited `OPENAI_API_KEY` alone
// (said once on the console). Deleting the key also removes it from the process environment
// and tells every run orchestrator to drop it from its agent's environment.
class ApiKeyStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasStoredApiKey READ hasStoredApiKey NOTIFY storedApiKeyChanged)
    Q_PROPERTY(bool isKeyringAvailable READ isKeyringAvailable NOTIFY storedApiKeyChanged)

public:
    static constexpr const char *keyName = "openApiKey";
    static constexpr const char *environmentName = "OPENAI_API_KEY";

    explicit ApiKeyStore(SecretStore &secrets, QObject *parent = nullptr);

    // The process-wide store on the system keyring.
    static ApiKeyStore &shared();

    // The key to hand to the agent: the keyring's entry, else the inherited OPENAI_API_KEY.
    Q_INVOKABLE QString configuredApiKey();
    // True when the keyring holds a key (any string).
    bool hasStoredApiKey();
    bool isKeyringAvailable();

    // Stores the key in the keyring; false (with a console line) when no keyring answers.
    Q_INVOKABLE bool saveApiKey(const QString &key);
    // Removes the key from the keyring and from the environment the agent gets.
    Q_INVOKABLE void deleteApiKey();

signals:
    void storedApiKeyChanged();
    void apiKeyDeleted();

private:
    void loadOnce();
    void reportMissingKeyringOnce();

    SecretStore &m_secrets;
    bool m_loaded = false;
    bool m_keyringAvailable = false;
    bool m_reportedMissingKeyring = false;
    std::optional<QString> m_storedKey;
};
