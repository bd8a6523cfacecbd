#pragma once

#include "Conversation.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The state and rules behind the parameter sheet: its own copy of the conversation, the model
// names the model picker may offer (five built-in names until a fetch from the service replaces
// them; a failed fetch keeps them and says why), and the edits. Every edit that changes the record reports the whole record through
// `updated`; an edit to the value already held reports nothing.
class ParamsEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Conversation conversation READ conversation NOTIFY conversationChanged)
    Q_PROPERTY(QStringList gptModels READ gptModels NOTIFY gptModelsChanged)
    Q_PROPERTY(QStringList availableModels READ availableModelNames NOTIFY gptModelsChanged)
    Q_PROPERTY(QVariantList contextChoices READ contextChoicesVariant CONSTANT)
    Q_PROPERTY(bool isFetchingModels READ isFetchingModels NOTIFY modelFetchChanged)
    // Why the last fetch of the model list failed; empty when it did not.
    Q_PROPERTY(QString modelFetchFailure READ modelFetchFailure NOTIFY modelFetchChanged)

public:
    explicit ParamsEditor(QObject *parent = nullptr);

    static QStringList builtInModels();
    static QList<int> contextChoices();
    // With a key (the keyring's or OPENAI_API_KEY) every name is offered in order; without one
    // only those containing "3.5".
    static QStringList availableModels(bool hasUserKey, const QStringList &gptModels);
    // A parameter as the sheet shows it: two decimals ("%.2f").
    Q_INVOKABLE static QString formatValue(double value);

    const Conversation &conversation() const { return m_conversation; }
    const QStringList &gptModels() const { return m_gptModels; }
    QStringList availableModelNames() const;
    QVariantList contextChoicesVariant() const;
    bool isFetchingModels() const { return m_isFetchingModels; }
    const QString &modelFetchFailure() const { return m_modelFetchFailure; }

    // The sheet comes on screen with `conversation` (a Conversation): takes it as its own copy
    // (reporting nothing) and starts one fetch of the model list.
    Q_INVOKABLE void open(const QVariant &conversation);
    Q_INVOKABLE void fetchModels();

    Q_INVOKABLE void setContextMessages(int count);
    Q_INVOKABLE void setModel(const QString &model);
    // field: "temperature", "topP", "frequencyPenalty" or "presencePenalty".
    Q_INVOKABLE void setParameter(const QString &field, double value);

signals:
    void conversationChanged();
    void gptModelsChanged();
    void modelFetchChanged();
    void updated(const Conversation &conversation);

private:
    void apply(const Conversation &edited);

    Conversation m_conversation;
    QStringList m_gptModels;
    bool m_isFetchingModels = false;
    QString m_modelFetchFailure;
};
