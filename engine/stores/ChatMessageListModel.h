#pragma once

#include "ChatMessage.h"

#include <QAbstractListModel>
#include <QList>

// The messages of the open conversation as a list model for the chat view. It holds the one
// copy of the chat's messages; the store decides where a message goes and changes the rows
// through the row operations below, each reported as the row-level change it is (a growing
// live answer only refreshes its own row, a new message is one inserted row).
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
    // Replaces every row. Reports the smallest change it can see (rows changed in place, rows
    // appended, else a reset).
    void setMessages(const QList<ChatMessage> &messages);

    // Row operations; `row` is always a valid position.
    void insertMessage(qsizetype row, const ChatMessage &message);
    // Writes the message into its row; reports the row only when something in it changed.
    void replaceMessage(qsizetype row, const ChatMessage &message);
    // Writes the message into row `from` and moves that row so that it ends up at `to`.
    void moveMessage(qsizetype from, qsizetype to, const ChatMessage &message);
    void removeMessage(qsizetype row);

signals:
    void countChanged();
    // The last rows are about to go: views still show them (a leaving view can keep a picture).
    void aboutToEmpty();

private:
    QList<ChatMessage> m_messages;
};
