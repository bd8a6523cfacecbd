/*
 * Keeps a copy of the conversation's messages and serves them to views row by row. setMessages
 * compares the new list with the held one by message id and picks the change signals from that, so
 * ids have to stay the same between calls for rows to be updated in place.
 */
#include "ChatMessageListModel.h"

namespace {

// Both lists must hold at least count messages. A count of 0 gives true, so filling an empty model
// is an append.
bool sameIdsInOrder(const QList<ChatMessage> &a, const QList<ChatMessage> &b, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (a[i].id != b[i].id)
            return false;
    }
    return true;
}

} // namespace

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const ChatMessage &message = m_messages[index.row()];
    switch (role) {
    case IdRole: return message.id;
    case RoleRole: return message.role;
    case Qt::DisplayRole:
    case ContentRole: return message.content;
    case ConversationIdRole: return message.conversationId;
    case ReplyToIdRole: return message.replyToId;
    case ModelRole: return message.model;
    case TimeCreatedRole: return message.timeCreated;
    case TimeRemovedRole: return message.timeRemoved;
    case MessageRole: return QVariant::fromValue(message);
    default: return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {RoleRole, "role"},
        {ContentRole, "content"},
        {ConversationIdRole, "conversationId"},
        {ReplyToIdRole, "replyToId"},
        {ModelRole, "model"},
        {TimeCreatedRole, "timeCreated"},
        {TimeRemovedRole, "timeRemoved"},
        {MessageRole, "message"},
    };
}

void ChatMessageListModel::setMessages(const QList<ChatMessage> &messages)
{
    const qsizetype oldCount = m_messages.size();
    const qsizetype newCount = messages.size();
    const qsizetype common = std::min(oldCount, newCount);
    // With ids a, b held, the list a, b, c inserts row 2, while a alone or b, a resets the model.
    if (newCount >= oldCount && sameIdsInOrder(m_messages, messages, common)) {
        // Rows kept in place: refresh the changed ones, then add the appended ones.
        for (qsizetype i = 0; i < common; ++i) {
            if (!(m_messages[i] == messages[i])) {
                m_messages[i] = messages[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
        if (newCount > oldCount) {
            beginInsertRows(QModelIndex(), int(oldCount), int(newCount - 1));
            // Replaced between the begin and end calls, as views expect the row count to change
            // only there.
            m_messages = messages;
            endInsertRows();
            emit countChanged();
        }
        return;
    }
    beginResetModel();
    m_messages = messages;
    endResetModel();
    // A reset to a list of equal length leaves the count as it was.
    if (oldCount != newCount)
        emit countChanged();
}
