#pragma once

#include "ChatMessage.h"

#include <QAbstractListModel>
#include <QList>

// The messages of the open conversation as a list model for the chat view. The store sets the
// whole list; the model reports the smallest change it can see (rows changed in place, rows
// appended, else a reset), so a growing live answer only refreshes its own row.
class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RoleRole,
        ContentRole,
        ConversationIdRole,
        ReplyToIdRole,
        ModelRole,
        TimeCreatedRole,
        TimeRemovedRole,
        MessageRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatMessage> &messages() const { return m_messages; }
    void setMessages(const QList<ChatMessage> &messages);

signals:
    void countChanged();

private:
    QList<ChatMessage> m_messages;
};
