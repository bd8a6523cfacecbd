#pragma once

#include "Conversation.h"

#include <QAbstractListModel>
#include <QList>

// A list of conversations as a list model (the sidebar's rows). Rows whose id stays in place
// are refreshed in place; any other change resets the model.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        PromptRole,
        ModelRole,
        TimeCreatedRole,
        IsMainRole,
        ConversationRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Conversation> &conversations() const { return m_conversations; }
    void setConversations(const QList<Conversation> &conversations);

    Q_INVOKABLE QVariant conversationAt(int row) const;

signals:
    void countChanged();

private:
    QList<Conversation> m_conversations;
};
