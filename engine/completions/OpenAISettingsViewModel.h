#pragma once

#include "ApiKeyStore.h"
#include "Toast.h"

#include <QObject>
#include <QVariant>

#include <optional>

// The chat-completions API settings as a settings screen edits them: the API key (kept in the
// keyring by ApiKeyStore) and the API host ("Zelbit.apiHost" in the settings file), with flags
// for a key check and a toast. Two actions reset what is stored.
class OpenAISettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString apiHost READ apiHost WRITE setApiHost NOTIFY apiHostChanged)
    Q_PROPERTY(bool isValidating READ isValidating WRITE setIsValidating NOTIFY isValidatingChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(bool showApiKeyAlert READ showApiKeyAlert WRITE setShowApiKeyAlert NOTIFY showApiKeyAlertChanged)
    Q_PROPERTY(bool isValidated READ isValidated WRITE setIsValidated NOTIFY isValidatedChanged)
    Q_PROPERTY(QVariant toast READ toastVariant WRITE setToastVariant NOTIFY toastChanged)

public:
    static constexpr const char *apiHostKey = "Zelbit.apiHost";

    // The chat-completions service's default base URL.
    static QString defaultApiHost();

    explicit OpenAISettingsViewModel(ApiKeyStore &keys = ApiKeyStore::shared(), QObject *parent = nullptr);

    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &key);
    QString apiHost() const { return m_apiHost; }
    void setApiHost(const QString &host);
    bool isValidating() const { return m_isValidating; }
    void setIsValidating(bool validating);
    QString error() const { return m_error; }
    void setError(const QString &error);
    bool showApiKeyAlert() const { return m_showApiKeyAlert; }
    void setShowApiKeyAlert(bool show);
    bool isValidated() const { return m_isValidated; }
    void setIsValidated(bool validated);
    std::optional<Toast> toast() const { return m_toast; }
    void setToast(const std::optional<Toast> &toast);
    QVariant toastVariant() const;
    void setToastVariant(const QVariant &toast);

    // Back to the default host; the stored host is removed.
    Q_INVOKABLE void resetApiHost();
    // The key leaves the keyring and the agent's environment; a success toast once the keyring
    // confirmed it, an error toast (and the key still shown) when it refused or did not answer.
    Q_INVOKABLE void deleteApiKey();
    static QString deleteFailedMessage();

signals:
    void apiKeyChanged();
    void apiHostChanged();
    void isValidatingChanged();
    void errorChanged();
    void showApiKeyAlertChanged();
    void isValidatedChanged();
    void toastChanged();

private:
    void showStoredApiKey();

    ApiKeyStore &m_keys;
    QString m_apiKey;
    QString m_apiHost;
    bool m_isValidating = false;
    QString m_error;
    bool m_showApiKeyAlert = false;
    bool m_isValidated = false;
    std::optional<Toast> m_toast;
};
