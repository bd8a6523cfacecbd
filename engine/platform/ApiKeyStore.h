#pragma once

#include "SecretStore.h"

#include <QObject>

#include <functional>
#include <optional>

// The user's API key ("openApiKey"). It lives in the system keyring, never in the settings
// file; the keyring is read without waiting, from construction on. Where no keyring service
// exists, the configured key is the inherited `OPENAI_API_KEY` alone (said once on the
// console). A keyring that refused or did not answer in time is asked again when a run needs
// the key.
//
// It is also the one owner of the app's own `OPENAI_API_KEY` environment variable: nothing
// else in the app writes it.
class ApiKeyStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasStoredApiKey READ hasStoredApiKey NOTIFY storedApiKeyChanged)
    Q_PROPERTY(bool isKeyringAvailable READ isKeyringAvailable NOTIFY storedApiKeyChanged)

public:
    static constexpr const char *keyName = "openApiKey";
    static constexpr const char *environmentName = "OPENAI_API_KEY";

    // Starts reading the keyring.
    explicit ApiKeyStore(SecretStore &secrets, QObject *parent = nullptr);

    // The process-wide store on the system keyring.
    static ApiKeyStore &shared();

    // The key to hand to the agent: the keyring's entry, else the app's OPENAI_API_KEY.
    QString configuredApiKey() const;
    // True when the keyring holds a key (any string).
    bool hasStoredApiKey() const { return m_storedKey.has_value(); }
    // True when there is a key to use: one in the keyring (any string), or the app's
    // OPENAI_API_KEY.
    bool hasApiKey() const;
    // False only once the keyring was found to have no service.
    bool isKeyringAvailable() const { return m_keyringAvailable; }
    // The keyring has answered a read (with the key, with none, or as missing).
    bool isKeyKnown() const { return m_readState == ReadState::Answered; }

    // Calls `ready` once the keyring's answer is known: at once if it is, else when the read
    // under way, or a new one for a keyring that refused or did not answer before, answers.
    // Nothing is called after `context` is gone.
    void whenKeyKnown(QObject *context, std::function<void()> ready);

    // Stores the key in the keyring; `done(false)` (with a console line) when the keyring
    // refuses or there is none.
    void saveApiKey(const QString &key, std::function<void(bool saved)> done = {});
    // Removes the key from the keyring and from the environment the agent gets.
    // `done(false)` (with a console line) when the keyring refused or did not answer: the key
    // is then still stored and stays in use.
    void deleteApiKey(std::function<void(bool deleted)> done = {});

    // Sets the app's own OPENAI_API_KEY; an empty key removes it.
    static void setProcessApiKey(const QString &key);

signals:
    void storedApiKeyChanged();
    void apiKeyDeleted();

private:
    enum class ReadState { Reading, Answered, Unanswered };

    void startReading();
    void takeReadResult(SecretStore::Result result, const QString &value);
    void reportMissingKeyringOnce();

    SecretStore &m_secrets;
    ReadState m_readState = ReadState::Unanswered;
    bool m_keyringAvailable = true;
    bool m_reportedMissingKeyring = false;
    std::optional<QString> m_storedKey;
};
