#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

enum class TaskStatus {
    pending,
    running,
    completed,
    error,
    cancelled,
};

// One task of the agent; only its status changes.
struct AgentTask {
    QUuid id;
    QString name;
    TaskStatus status = TaskStatus::pending;

    friend bool operator==(const AgentTask &, const AgentTask &) = default;
};

Q_DECLARE_METATYPE(AgentTask)
