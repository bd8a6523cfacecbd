/*
 * Holds the values a settings screen edits and signals their changes, while the API key itself
 * stays with ApiKeyStore. The key field is refilled from the store at construction and again
 * whenever the store reports a change. The setters touch only the fields here; what is stored
 * changes only through the reset and delete actions, which also report their outcome as a toast.
 */
#include "OpenAISettingsViewModel.h"

#include "UserDefaults.h"

#include <QPointer>

QString OpenAISettingsViewModel::defaultApiHost()
{
    return QStringLiteral("https://api.openai.com");
}

OpenAISettingsViewModel::OpenAISettingsViewModel(ApiKeyStore &keys, QObject *parent)
    : QObject(parent), m_keys(keys)
{
    // The store may have its answer already, in which case no later signal would fill the field.
    showStoredApiKey();
    // The keyring answers after construction.
    connect(&m_keys, &ApiKeyStore::storedApiKeyChanged, this, &OpenAISettingsViewModel::showStoredApiKey);
    const QVariant storedHost = sharedUserDefaults().value(QString::fromLatin1(apiHostKey));
    // Only a missing entry gives the default; a host stored as an empty string is kept as it is.
    m_apiHost = storedHost.isValid() ? storedHost.toString() : defaultApiHost();
}

// Each generated setter ignores an equal value, so a two-way binding does not loop, and it assigns
// before it emits, so a listener that reads the property gets the new value.
#define TOVIK_SETTER(Type, Setter, member, signal) \
    void OpenAISettingsViewModel::Setter(Type value) \
    { \
        if (member == value) \
            return; \
        member = value; \
        emit signal(); \
    }

TOVIK_SETTER(const QString &, setApiKey, m_apiKey, apiKeyChanged)
TOVIK_SETTER(const QString &, setApiHost, m_apiHost, apiHostChanged)
TOVIK_SETTER(bool, setIsValidating, m_isValidating, isValidatingChanged)
TOVIK_SETTER(const QString &, setError, m_error, errorChanged)
TOVIK_SETTER(bool, setShowApiKeyAlert, m_showApiKeyAlert, showApiKeyAlertChanged)
TOVIK_SETTER(bool, setIsValidated, m_isValidated, isValidatedChanged)
TOVIK_SETTER(const std::optional<Toast> &, setToast, m_toast, toastChanged)

#undef TOVIK_SETTER

QVariant OpenAISettingsViewModel::toastVariant() const
{
    return m_toast ? QVariant::fromValue(*m_toast) : QVariant();
}

void OpenAISettingsViewModel::setToastVariant(const QVariant &toast)
{
    // Anything that is not exactly a Toast, an invalid QVariant included, clears the toast.
    setToast(toast.metaType() == QMetaType::fromType<Toast>() ? std::optional<Toast>(toast.value<Toast>())
                                                              : std::nullopt);
}

void OpenAISettingsViewModel::resetApiHost()
{
    setApiHost(defaultApiHost());
    sharedUserDefaults().remove(QString::fromLatin1(apiHostKey));
    setToast(Toast{Toast::Success, QStringLiteral("ApiHost reset sucessful!"), 3.0});
}

void OpenAISettingsViewModel::showStoredApiKey()
{
    // With nothing in the keyring the field stays empty, even if OPENAI_API_KEY supplies a key to
    // use.
    setApiKey(m_keys.hasStoredApiKey() ? m_keys.configuredApiKey() : QString());
}

// Only a deletion the keyring confirmed is reported as done; otherwise the key stays shown,
// since it is still stored and the next launch would use it.
void OpenAISettingsViewModel::deleteApiKey()
{
    // The keyring answers later, when this object may be gone; the guard then drops the answer.
    QPointer<OpenAISettingsViewModel> self(this);
    m_keys.deleteApiKey([self](bool deleted) {
        if (!self)
            return;
        if (deleted) {
            self->setApiKey(QString());
            self->setToast(Toast{Toast::Success, QStringLiteral("API Key deleted!"), 3.0});
        } else {
            self->setToast(Toast{Toast::Error, deleteFailedMessage(), 3.0});
        }
    });
}

QString OpenAISettingsViewModel::deleteFailedMessage()
{
    return QStringLiteral("Could not delete the API Key from the system keyring");
}
