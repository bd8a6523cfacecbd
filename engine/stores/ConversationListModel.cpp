/*
 * Serves a list of conversations to views by role, and takes a new list as a whole. When the ids
 * match row by row, only the rows whose content differs are reported, which lets a view keep its
 * state; otherwise the model is reset.
 */
#include "ConversationListModel.h"

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_conversations.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_conversations.size())
        return {};
    const Conversation &conversation = m_conversations[index.row()];
    switch (role) {
    case IdRole: return conversation.id;
    case Qt::DisplayRole:
    case TitleRole: return conversation.title;
    case PromptRole: return conversation.prompt;
    case ModelRole: return conversation.model;
    case TimeCreatedRole: return conversation.timeCreated;
    case IsMainRole: return conversation.isMain();
    case ConversationRole: return QVariant::fromValue(conversation);
    default: return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {TitleRole, "title"},
        {PromptRole, "prompt"},
        {ModelRole, "model"},
        {TimeCreatedRole, "timeCreated"},
        {IsMainRole, "isMain"},
        {ConversationRole, "conversation"},
    };
}

QVariant ConversationListModel::conversationAt(int row) const
{
    // Any int can come in from QML, so both ends are checked; an invalid variant stands for no
    // such row.
    if (row < 0 || row >= m_conversations.size())
        return {};
    return QVariant::fromValue(m_conversations[row]);
}

void ConversationListModel::setConversations(const QList<Conversation> &conversations)
{
    // The sizes are compared first because std::equal reads as many elements from the second list
    // as the first one has.
    const bool sameRows = conversations.size() == m_conversations.size()
        && std::equal(conversations.begin(), conversations.end(), m_conversations.begin(),
                      [](const Conversation &a, const Conversation &b) { return a.id == b.id; });
    // Renaming the second of three conversations reports row 1 alone. Adding, removing or
    // reordering conversations changes the id sequence and goes on to the reset.
    if (sameRows) {
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            if (!(m_conversations[i] == conversations[i])) {
                m_conversations[i] = conversations[i];
                emit dataChanged(index(int(i)), index(int(i)));
            }
        }
        return;
    }
    const qsizetype oldCount = m_conversations.size();
    beginResetModel();
    m_conversations = conversations;
    endResetModel();
    // A reordering resets the rows but leaves the count, so no count signal is sent.
    if (oldCount != conversations.size())
        emit countChanged();
}
