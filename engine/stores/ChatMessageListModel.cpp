/*
 * Keeps the messages of a chat in one list and tells attached views about each change in the form
 * Qt models require: the list is altered between the matching begin and end calls, or a changed
 * row is reported afterwards. A whole new list is first compared by id with the old one, so that
 * growth at the end or edits in place do not reset the view. Positions are taken as given by the
 * caller.
 */
#include "ChatMessageListModel.h"

namespace {

// Both lists must hold at least `count` messages; a count of 0 gives true, so filling an empty
// list counts as appending.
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
    // The list is flat: a valid parent is itself a message and has no rows below it.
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
    // Old ids a, b and new ids a, b, c pass: a and b are compared in place and c is inserted as
    // row 2. New ids a, c, or just a, end in a reset.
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
            // The common rows already match by now, so taking the whole list changes only the
            // inserted tail.
            m_messages = messages;
            endInsertRows();
            emit countChanged();
        }
        return;
    }
    // Sent before the reset, while the old rows can still be read.
    if (messages.isEmpty() && oldCount > 0)
        emit aboutToEmpty();
    beginResetModel();
    m_messages = messages;
    endResetModel();
    if (oldCount != newCount)
        emit countChanged();
}

void ChatMessageListModel::insertMessage(qsizetype row, const ChatMessage &message)
{
    beginInsertRows(QModelIndex(), int(row), int(row));
    m_messages.insert(row, message);
    endInsertRows();
    emit countChanged();
}

void ChatMessageListModel::replaceMessage(qsizetype row, const ChatMessage &message)
{
    ChatMessage &current = m_messages[row];
    if (current == message)
        return;
    current = message;
    emit dataChanged(index(int(row)), index(int(row)));
}

void ChatMessageListModel::moveMessage(qsizetype from, qsizetype to, const ChatMessage &message)
{
    // Qt refuses a row move onto itself, so this case is only a content change.
    if (from == to) {
        replaceMessage(from, message);
        return;
    }
    // The destination counts rows before the move: moving down lands in front of row to + 1.
    beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(to > from ? to + 1 : to));
    // QList::move takes the final position: from 1 to 3 passes 3 here, but 4 to beginMoveRows.
    m_messages.move(from, to);
    endMoveRows();
    // The content is written after the move, so the change is reported for the row's new position.
    replaceMessage(to, message);
}

void ChatMessageListModel::removeMessage(qsizetype row)
{
    if (m_messages.size() == 1)
        emit aboutToEmpty();
    beginRemoveRows(QModelIndex(), int(row), int(row));
    m_messages.remove(row);
    endRemoveRows();
    emit countChanged();
}
