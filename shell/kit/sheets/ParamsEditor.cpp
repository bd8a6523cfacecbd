/*
 * Holds the parameter sheet's working copy of a conversation and the model names it can pick from.
 * Opening the sheet replaces the copy and starts a model fetch, whose callback updates the list or
 * the failure text. The setters each change a temporary copy and pass it to apply, the one place
 * where an edit is stored and reported.
 */
#include "ParamsEditor.h"

#include "ApiKeyStore.h"
#include "ChatCompletionsClient.h"

ParamsEditor::ParamsEditor(QObject *parent) : QObject(parent), m_gptModels(builtInModels())
{
    // A key saved or deleted while the sheet is open changes what the picker offers.
    connect(&ChatCompletionsClient::shared().keys(), &ApiKeyStore::storedApiKeyChanged, this,
            &ParamsEditor::gptModelsChanged);
}

QStringList ParamsEditor::builtInModels()
{
    return {QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o"), QStringLiteral("gpt-4-turbo"),
            QStringLiteral("gpt-4"), QStringLiteral("gpt-3.5-turbo")};
}

QList<int> ParamsEditor::contextChoices()
{
    return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 50, 100};
}

QStringList ParamsEditor::availableModels(bool hasUserKey, const QStringList &gptModels)
{
    if (hasUserKey)
        return gptModels;
    QStringList offered;
    for (const QString &name : gptModels) {
        // Of the built-in names only "gpt-3.5-turbo" passes this test.
        if (name.contains(QLatin1String("3.5"), Qt::CaseSensitive))
            offered.append(name);
    }
    return offered;
}

QString ParamsEditor::formatValue(double value)
{
    return QString::asprintf("%.2f", value);
}

QStringList ParamsEditor::availableModelNames() const
{
    return availableModels(ChatCompletionsClient::shared().keys().hasApiKey(), m_gptModels);
}

QVariantList ParamsEditor::contextChoicesVariant() const
{
    QVariantList choices;
    // QML gets the choices as a list of variants, converted one by one.
    for (int choice : contextChoices())
        choices.append(choice);
    return choices;
}

void ParamsEditor::open(const QVariant &conversation)
{
    // A value of another type leaves the current copy in place; the model fetch below still
    // starts.
    if (conversation.metaType() == QMetaType::fromType<Conversation>()) {
        m_conversation = conversation.value<Conversation>();
        emit conversationChanged();
    }
    fetchModels();
}

void ParamsEditor::fetchModels()
{
    // The busy state and the cleared failure are announced before the request starts, so views
    // never show an old failure beside a running fetch.
    m_isFetchingModels = true;
    m_modelFetchFailure.clear();
    emit modelFetchChanged();
    ChatCompletionsClient::shared().fetchModels(this, [this](const ChatCompletionsClient::ModelList &result) {
        m_isFetchingModels = false;
        // A failure keeps the names the sheet has and says why (the text never holds the key).
        m_modelFetchFailure = result.failure;
        // Emitted before the success check, so the busy state ends on failure too.
        emit modelFetchChanged();
        if (!result.succeeded())
            return;
        m_gptModels = result.models;
        emit gptModelsChanged();
    });
}

void ParamsEditor::apply(const Conversation &edited)
{
    // Stops a control that writes back the value it was just given from causing another round of
    // signals.
    if (edited == m_conversation)
        return;
    // Stored before the signals, so handlers that read the conversation see the edit.
    m_conversation = edited;
    emit conversationChanged();
    emit updated(m_conversation);
}

void ParamsEditor::setContextMessages(int count)
{
    // Editing a copy leaves the old record intact for the comparison in apply.
    Conversation edited = m_conversation;
    edited.contextMessages = count;
    apply(edited);
}

void ParamsEditor::setModel(const QString &model)
{
    Conversation edited = m_conversation;
    edited.model = model;
    apply(edited);
}

void ParamsEditor::setParameter(const QString &field, double value)
{
    Conversation edited = m_conversation;
    if (field == QLatin1String("temperature"))
        edited.temperature = value;
    else if (field == QLatin1String("topP"))
        edited.topP = value;
    else if (field == QLatin1String("frequencyPenalty"))
        edited.frequencyPenalty = value;
    else if (field == QLatin1String("presencePenalty"))
        edited.presencePenalty = value;
    else
        return;
    apply(edited);
}
