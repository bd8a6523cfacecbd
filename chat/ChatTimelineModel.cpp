/*
 * Merges two ordered lists, the source model's messages and the live buffer's tool sessions
 * (blocks), into one flat list of rows. Each block stores its placement, the number of messages
 * before it, and row numbers are computed from that in both directions. Message changes are
 * applied as the source signals them, while block changes are stamped at once and applied later in
 * one queued pass. Messages and blocks draw arrival numbers from the same counter, which settles
 * their order within a second. Placements are recomputed after a message is inserted or removed or
 * a block is added, since row numbers depend on them.
 */
#include "ChatTimelineModel.h"

#include "Diagnostics.h"
#include "LiveMessageBuffer.h"
#include "RecordClock.h"

#include <QHash>

#include <algorithm>

namespace {

// Keeps a block's node id apart from a message's when both carry the same id.
const QString toolPrefix = QStringLiteral("tool:");

// The caller has already matched the ids. A further session field that the view shows must be
// compared here too, or a change to it alone would not reach the row.
bool sameSession(const ToolSession &a, const ToolSession &b)
{
    // QList compares shared data by pointer first, so an unchanged output costs nothing.
    return a.isComplete == b.isComplete && a.command == b.command && a.output == b.output;
}

// Entries printed in the order line; a long chat prints its newest ones.
constexpr qsizetype printedNodes = 40;

} // namespace

ChatTimelineModel::ChatTimelineModel(QObject *parent) : QAbstractListModel(parent) {}

// Finds the role number by name, so the source may number its roles freely; -1 means it has no
// such role. Needs m_source to be set.
int ChatTimelineModel::sourceRole(const QByteArray &name) const
{
    const QHash<int, QByteArray> roles = m_source->roleNames();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

void ChatTimelineModel::setMessageModel(QAbstractItemModel *model)
{
    if (m_source == model)
        return;
    for (const auto &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    m_source = model;
    if (m_source) {
        // Resolved once per source, and before rebuild, which reads the rows through these
        // numbers.
        m_idRole = sourceRole("id");
        m_timeRole = sourceRole("timeCreated");
        m_messageRole = sourceRole("message");
        // Inserts, removals and data changes are followed row by row; resets, layout changes and
        // moves rebuild the whole list.
        m_sourceConnections = {
            connect(m_source, &QAbstractItemModel::rowsInserted, this, &ChatTimelineModel::onRowsInserted),
            connect(m_source, &QAbstractItemModel::rowsRemoved, this, &ChatTimelineModel::onRowsRemoved),
            connect(m_source, &QAbstractItemModel::dataChanged, this, &ChatTimelineModel::onDataChanged),
            connect(m_source, &QAbstractItemModel::modelReset, this, &ChatTimelineModel::rebuild),
            connect(m_source, &QAbstractItemModel::layoutChanged, this, &ChatTimelineModel::rebuild),
            connect(m_source, &QAbstractItemModel::rowsMoved, this, &ChatTimelineModel::rebuild),
            connect(m_source, &QObject::destroyed, this, [this] { setMessageModel(nullptr); }),
        };
    }
    rebuild();
    emit messageModelChanged();
}

void ChatTimelineModel::setLiveBuffer(LiveMessageBuffer *buffer)
{
    if (m_buffer == buffer)
        return;
    disconnect(m_bufferConnection);
    m_buffer = buffer;
    // Sessions already in the buffer count as stamped and get no arrival number, so only those
    // added later are ordered by arrival.
    m_stampedSessions = m_buffer ? m_buffer->toolSessions().size() : 0;
    m_sessionArrivals.clear();
    if (m_buffer)
        m_bufferConnection = connect(m_buffer, &LiveMessageBuffer::toolSessionsChanged, this,
                                     &ChatTimelineModel::queueSessionRefresh);
    rebuild();
    emit liveBufferChanged();
}

// The arrival comes from the caller because the source does not know it: a new number for an
// inserted row, the old one for a row read again.
ChatTimelineModel::MessageSlot ChatTimelineModel::readMessageSlot(int sourceRow, quint64 arrival) const
{
    const QModelIndex index = m_source->index(sourceRow, 0);
    return {index.data(m_idRole).toString(), index.data(m_timeRole).toLongLong(), arrival};
}

double ChatTimelineModel::sessionIndexKey(const QDateTime &startTime)
{
    // A start time of 12900 ms becomes 12.9 before it is cut to a whole second, the unit in which
    // it is compared with the messages' keys.
    return double(RecordClock::truncateSeconds(double(startTime.toMSecsSinceEpoch()) / 1000.0));
}

// A rebuild keeps the arrival of every entry it already knew, so the order within a second
// survives a reset of the message list.
void ChatTimelineModel::rebuild()
{
    QHash<QString, quint64> messageArrivals;
    for (const MessageSlot &slot : std::as_const(m_messages))
        messageArrivals.insert(slot.id, slot.arrival);
    // Starts with the stamps of sessions whose rows are still waiting for the queued refresh, then
    // adds those already shown.
    QHash<QString, quint64> sessionArrivals = m_sessionArrivals;
    for (const SessionSlot &slot : std::as_const(m_sessions))
        sessionArrivals.insert(slot.session.id, slot.arrival);

    // Taken before the lists are cleared, since rowCount reads them.
    const int oldCount = rowCount();
    beginResetModel();
    m_messages.clear();
    m_sessions.clear();
    if (m_source) {
        const int rows = m_source->rowCount();
        m_messages.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            MessageSlot slot = readMessageSlot(row, 0);
            // A message not known before gets 0, which puts it ahead of the blocks of its second.
            slot.arrival = messageArrivals.value(slot.id, 0);
            m_messages.append(slot);
        }
    }
    // A refresh still queued at this point finds these ids in place and does not insert them
    // twice.
    if (m_buffer) {
        for (const ToolSession &session : m_buffer->toolSessions()) {
            const auto key = qint64(sessionIndexKey(session.startTime));
            m_sessions.append({session, key, sessionArrivals.value(session.id, 0), 0});
        }
    }
    updatePlacements();
    endResetModel();
    if (oldCount != rowCount())
        emit countChanged();
    printOrder();
}

qsizetype ChatTimelineModel::placementOf(qint64 key, quint64 arrival) const
{
    // Messages are in time order and, within a second, in arrival order; a message comes before
    // a block when its second is earlier, or the same and it arrived first (or neither carries
    // an arrival).
    const auto before = std::partition_point(m_messages.begin(), m_messages.end(), [&](const MessageSlot &m) {
        // Binary search, valid only while messages are sorted by second and then arrival. With
        // messages (10, 1), (10, 3) and (11, 4), a block of second 10 that arrived as 2 follows
        // the first message only, so its placement is 1.
        return m.key < key || (m.key == key && m.arrival <= arrival);
    });
    return before - m_messages.begin();
}

void ChatTimelineModel::updatePlacements()
{
    // If the computed places are 3 and then 1, the second block is raised to 3 and sits right
    // behind the first. Placements therefore never decrease, which messageRow and locate rely on.
    qsizetype previous = 0;
    for (SessionSlot &slot : m_sessions) {
        // Blocks keep the buffer's order even if the clock stepped back between two of them.
        slot.placement = std::max(previous, placementOf(slot.key, slot.arrival));
        previous = slot.placement;
    }
}

// A message's row is its own index plus the blocks placed at or before that index. With placements
// 1, 1 and 3, message 0 is row 0, message 1 is row 3 and message 2 is row 4.
int ChatTimelineModel::messageRow(qsizetype messageIndex) const
{
    qsizetype sessionsBefore = 0;
    for (const SessionSlot &slot : m_sessions) {
        if (slot.placement > messageIndex)
            break;
        ++sessionsBefore;
    }
    return int(messageIndex + sessionsBefore);
}

int ChatTimelineModel::sessionRow(qsizetype sessionIndex) const
{
    // Ahead of a block are its placement's worth of messages and the blocks before it: placements
    // 1, 1 and 3 give rows 1, 2 and 5.
    return int(m_sessions[sessionIndex].placement + sessionIndex);
}

// The inverse of messageRow and sessionRow. With blocks at rows 1, 2 and 5, row 4 lies behind two
// blocks and is message 2. Rows behind the last block subtract all the blocks, so row 6 is message
// 3.
ChatTimelineModel::Location ChatTimelineModel::locate(int row) const
{
    for (qsizetype j = 0; j < m_sessions.size(); ++j) {
        const int at = sessionRow(j);
        if (at == row)
            return {true, j};
        if (at > row)
            return {false, row - j};
    }
    return {false, row - m_sessions.size()};
}

void ChatTimelineModel::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Rows are inserted one at a time because blocks may lie between neighbouring source rows, so
    // one source range need not be one range here.
    for (int sourceRow = first; sourceRow <= last; ++sourceRow) {
        const MessageSlot slot = readMessageSlot(sourceRow, ++m_lastArrival);
        // Where the row lands is known only with the slot in place; the model itself changes
        // between beginInsertRows and endInsertRows.
        m_messages.insert(sourceRow, slot);
        updatePlacements();
        const int row = messageRow(sourceRow);
        // Takes the trial insert back, so the model still has its old contents when
        // beginInsertRows announces the change.
        m_messages.removeAt(sourceRow);
        updatePlacements();
        beginInsertRows(QModelIndex(), row, row);
        m_messages.insert(sourceRow, slot);
        updatePlacements();
        endInsertRows();
    }
    emit countChanged();
    printOrder();
}

void ChatTimelineModel::onRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Going backwards keeps the lower source indices valid while slots are removed, and each row
    // is computed before its slot goes.
    for (int sourceRow = last; sourceRow >= first; --sourceRow) {
        const int row = messageRow(sourceRow);
        beginRemoveRows(QModelIndex(), row, row);
        m_messages.removeAt(sourceRow);
        updatePlacements();
        endRemoveRows();
    }
    emit countChanged();
    printOrder();
}

void ChatTimelineModel::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &)
{
    for (int sourceRow = topLeft.row(); sourceRow <= bottomRight.row(); ++sourceRow) {
        // The arrival is carried over, or an edited message could change its order within its
        // second.
        MessageSlot fresh = readMessageSlot(sourceRow, m_messages[sourceRow].arrival);
        if (fresh.id != m_messages[sourceRow].id || fresh.key != m_messages[sourceRow].key) {
            // A row that changed identity or second may move: rare, never the streaming case.
            rebuild();
            // The rebuild has read all the rows again, so the rest of the range needs no signal.
            return;
        }
        const QModelIndex changed = index(messageRow(sourceRow));
        emit dataChanged(changed, changed, {MessageRole, MessageRoleNameRole, ContentRole});
    }
}

// The buffer reports every output chunk; a batch of agent events can hold hundreds of them.
// The rows follow once per turn of the main loop, so a terminal block redraws its output once
// per batch instead of once per chunk.
void ChatTimelineModel::queueSessionRefresh()
{
    // A block's place among the messages of its second depends on when it arrived, so new
    // sessions are stamped now, before any message of the same batch.
    const QList<ToolSession> &fresh = m_buffer->toolSessions();
    // A shorter list means the buffer started over. With 5 stamped and 2 present, the old stamps
    // are dropped and both sessions get new numbers.
    if (fresh.size() < m_stampedSessions) {
        m_stampedSessions = 0;
        m_sessionArrivals.clear();
    }
    for (qsizetype j = m_stampedSessions; j < fresh.size(); ++j)
        m_sessionArrivals.insert(fresh[j].id, ++m_lastArrival);
    m_stampedSessions = fresh.size();
    // One queued call covers further changes too, since it reads the buffer when it runs.
    if (m_isSessionRefreshQueued)
        return;
    m_isSessionRefreshQueued = true;
    QMetaObject::invokeMethod(this, &ChatTimelineModel::onSessionsChanged, Qt::QueuedConnection);
}

void ChatTimelineModel::onSessionsChanged()
{
    // Cleared first, so a change reported during this pass queues another one.
    m_isSessionRefreshQueued = false;
    static const QList<ToolSession> none;
    // The buffer may have been taken away since the call was queued; the empty list then removes
    // any remaining blocks.
    const QList<ToolSession> &fresh = m_buffer ? m_buffer->toolSessions() : none;
    // Blocks are matched by id from the front, and what follows the first mismatch is replaced.
    // Going from a, b, c to a, d keeps a, removes c and b, then adds d.
    qsizetype common = 0;
    const qsizetype shared = std::min(m_sessions.size(), fresh.size());
    while (common < shared && m_sessions[common].session.id == fresh[common].id)
        ++common;
    bool structural = false;

    // Removing from the end leaves the other placements valid, since a block's placement depends
    // only on the messages and the blocks before it.
    for (qsizetype j = m_sessions.size() - 1; j >= common; --j) {
        const int row = sessionRow(j);
        beginRemoveRows(QModelIndex(), row, row);
        m_sessions.removeAt(j);
        endRemoveRows();
        structural = true;
    }
    for (qsizetype j = 0; j < common; ++j) {
        if (sameSession(m_sessions[j].session, fresh[j]))
            continue;
        m_sessions[j].session = fresh[j];
        const QModelIndex changed = index(sessionRow(j));
        emit dataChanged(changed, changed, {SessionRole});
    }
    for (qsizetype j = common; j < fresh.size(); ++j) {
        const auto key = qint64(sessionIndexKey(fresh[j].startTime));
        // Uses the number given when the buffer reported the session; one without a stamp counts
        // as arriving now.
        const quint64 arrival = m_sessionArrivals.contains(fresh[j].id) ? m_sessionArrivals.value(fresh[j].id)
                                                                        : ++m_lastArrival;
        const SessionSlot slot{fresh[j], key, arrival, 0};
        m_sessions.append(slot);
        // Another trial placement: the block is added to learn its row, removed, and added again
        // inside the announced insert.
        updatePlacements();
        const int row = sessionRow(j);
        m_sessions.removeLast();
        beginInsertRows(QModelIndex(), row, row);
        m_sessions.append(slot);
        updatePlacements();
        endInsertRows();
        structural = true;
    }
    // New output in an existing block changes neither the count nor the order, so streaming stays
    // out of this branch.
    if (structural) {
        emit countChanged();
        printOrder();
    }
}

int ChatTimelineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size() + m_sessions.size());
}

QVariant ChatTimelineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Location where = locate(index.row());
    if (where.isSession) {
        const SessionSlot &slot = m_sessions[where.index];
        switch (role) {
        case KindRole: return int(SessionRow);
        case NodeIdRole: return toolPrefix + slot.session.id;
        case IndexKeyRole: return double(slot.key);
        case SessionRole: return QVariant::fromValue(slot.session);
        default: return {};
        }
    }
    const MessageSlot &slot = m_messages[where.index];
    switch (role) {
    case KindRole: return int(MessageRow);
    case NodeIdRole: return slot.id;
    case IndexKeyRole: return double(slot.key);
    default: break;
    }
    // The slots alone answer the roles above; the ones below need the source itself.
    if (!m_source)
        return {};
    // Slot i always stands for source row i. The message is not cached here, so the view gets its
    // current content.
    const auto message = m_source->index(int(where.index), 0).data(m_messageRole).value<ChatMessage>();
    switch (role) {
    case MessageRole: return QVariant::fromValue(message);
    case MessageRoleNameRole: return message.role;
    case ContentRole: return message.content;
    default: return {};
    }
}

QHash<int, QByteArray> ChatTimelineModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {NodeIdRole, "nodeId"},
        {IndexKeyRole, "indexKey"},
        {MessageRole, "message"},
        {MessageRoleNameRole, "messageRole"},
        {ContentRole, "content"},
        {SessionRole, "session"},
    };
}

QList<ChatTimelineModel::Node> ChatTimelineModel::nodes() const
{
    return nodesFrom(0);
}

QList<ChatTimelineModel::Node> ChatTimelineModel::nodesFrom(int firstRow) const
{
    QList<Node> result;
    result.reserve(std::max(0, rowCount() - firstRow));
    // A negative first row starts at 0, and one past the end gives an empty list.
    for (int row = std::max(0, firstRow); row < rowCount(); ++row) {
        const Location where = locate(row);
        if (where.isSession) {
            const SessionSlot &slot = m_sessions[where.index];
            result.append({toolPrefix + slot.session.id, double(slot.key), true});
        } else {
            const MessageSlot &slot = m_messages[where.index];
            result.append({slot.id, double(slot.key), false});
        }
    }
    return result;
}

QString ChatTimelineModel::formatKey(double key)
{
    // The shortest text that reads back to the same number, always with a decimal point.
    QString text = QString::number(key, 'g', QLocale::FloatingPointShortest);
    // Large round numbers can come out in exponent form and are written again in full with one
    // decimal. A plain 12 has no point yet and becomes 12.0.
    if (text.contains(QLatin1Char('e')))
        text = QString::number(key, 'f', 1);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString ChatTimelineModel::orderDescription(qsizetype maxNodes) const
{
    // With 100 rows and a limit of 40, the first 60 are skipped and the text opens with an
    // ellipsis. A negative limit lists all the rows.
    const int skipped = maxNodes < 0 ? 0 : std::max(0, rowCount() - int(maxNodes));
    QStringList items;
    for (const Node &node : nodesFrom(skipped))
        items << node.id + QLatin1Char('@') + formatKey(node.indexKey);
    return QStringLiteral("🗓️ Timeline order: ") + (skipped > 0 ? QStringLiteral("… ") : QString())
           + items.join(QStringLiteral(" → "));
}

void ChatTimelineModel::printOrder() const
{
    // Checked first, so the text is not built on each change while diagnostics are off.
    if (Diagnostics::isEnabled())
        Diagnostics::print(orderDescription(printedNodes));
}
