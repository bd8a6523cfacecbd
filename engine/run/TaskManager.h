#pragma once

#include "AgentTask.h"

#include <QList>
#include <QObject>

// A list of agent tasks with two values derived from it.
class TaskManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasActiveTasks READ hasActiveTasks NOTIFY tasksChanged)
    Q_PROPERTY(double taskProgress READ taskProgress NOTIFY tasksChanged)

public:
    explicit TaskManager(QObject *parent = nullptr);

    const QList<AgentTask> &tasks() const { return m_tasks; }
    void setTasks(const QList<AgentTask> &tasks);

    // True when a task is pending or running.
    bool hasActiveTasks() const;
    // The share of completed tasks (0 for no tasks).
    double taskProgress() const;

signals:
    void tasksChanged();

private:
    QList<AgentTask> m_tasks;
};
