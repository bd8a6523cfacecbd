#pragma once

#include "ChatMessage.h"
#include "LiveMessageBuffer.h"
#include "ToolSession.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The chat timeline: the open conversation's messages and the current run's terminal blocks in
// one column ordered by time (whole seconds). It follows the message list model's row signals
// and the live buffer's sessions and reports its own changes as row inserts, removes and
// changes, so a growing answer or a streaming command refreshes one row and no row is rebuilt
// or animated in again. The cost of such an update does not depend on the length of the chat.
//
// Order: by second; within one second entries keep the order in which they arrived, messages
// and terminal blocks alike (a command and the answer that follows it in the same second show
// command first). Entries that were already there when the timeline attached carry no arrival:
// among those a message comes before a terminal block of the same second.
class ChatTimelineModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *messageModel READ messageModel WRITE setMessageModel NOTIFY messageModelChanged)
    Q_PROPERTY(LiveMessageBuffer *liveBuffer READ liveBuffer WRITE setLiveBuffer NOTIFY liveBufferChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    // What a row holds, and so which delegate draws it.
    enum RowKind { MessageRow, SessionRow };
    Q_ENUM(RowKind)

    enum Role {
        KindRole = Qt::UserRole + 1,  // RowKind
        NodeIdRole,                   // the message id, or "tool:" and the call id
        IndexKeyRole,                 // the ordering second, as a double
        MessageRole,                  // ChatMessage (message rows)
        MessageRoleNameRole,          // the message's role text
        ContentRole,                  // the message's content
        SessionRole,                  // ToolSession (session rows)
    };

    struct Node {
        QString id;
        double indexKey = 0;
        bool isSession = false;
    };

    explicit ChatTimelineModel(QObject *parent = nullptr);

    QAbstractItemModel *messageModel() const { return m_source; }
    void setMessageModel(QAbstractItemModel *model);
    LiveMessageBuffer *liveBuffer() const { return m_buffer; }
    void setLiveBuffer(LiveMessageBuffer *buffer);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows as nodes, in order.
    QList<Node> nodes() const;
    QList<Node> nodesFrom(int firstRow) const;
    // "🗓️ Timeline order: " and the nodes as "id@key" joined by " → " (at most the last
    // `maxNodes` of them, after "… " when some are left out).
    QString orderDescription(qsizetype maxNodes = -1) const;
    // The key of a terminal block that started at `startTime`: its second, fraction dropped.
    static double sessionIndexKey(const QDateTime &startTime);
    static QString formatKey(double key);

signals:
    void messageModelChanged();
    void liveBufferChanged();
    void countChanged();

private:
    struct MessageSlot {
        QString id;
        qint64 key = 0;
        quint64 arrival = 0;  // 0: there before the timeline attached
    };
    struct SessionSlot {
        ToolSession session;
        qint64 key = 0;
        quint64 arrival = 0;
        qsizetype placement = 0;  // how many messages come before it
    };
    struct Location {
        bool isSession = false;
        qsizetype index = 0;
    };

    void rebuild();
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void queueSessionRefresh();
    void onSessionsChanged();

    MessageSlot readMessageSlot(int sourceRow, quint64 arrival) const;
    qsizetype placementOf(qint64 key, quint64 arrival) const;
    void updatePlacements();
    int messageRow(qsizetype messageIndex) const;
    int sessionRow(qsizetype sessionIndex) const;
    Location locate(int row) const;
    void printOrder() const;
    int sourceRole(const QByteArray &name) const;

    QPointer<QAbstractItemModel> m_source;
    QPointer<LiveMessageBuffer> m_buffer;
    QList<QMetaObject::Connection> m_sourceConnections;
    QMetaObject::Connection m_bufferConnection;
    int m_idRole = -1;
    int m_timeRole = -1;
    int m_messageRole = -1;

    QList<MessageSlot> m_messages;
    QList<SessionSlot> m_sessions;
    quint64 m_lastArrival = 0;
    bool m_isSessionRefreshQueued = false;
    qsizetype m_stampedSessions = 0;            // buffer sessions that have an arrival
    QHash<QString, quint64> m_sessionArrivals;  // by call id
};
