/*
 * Replaces the task list whole and computes both derived values afresh on each read.
 */
#include "TaskManager.h"

#include <algorithm>

TaskManager::TaskManager(QObject *parent)
    : QObject(parent)
{
}

void TaskManager::setTasks(const QList<AgentTask> &tasks)
{
    m_tasks = tasks;
    emit tasksChanged();
}

bool TaskManager::hasActiveTasks() const
{
    return std::any_of(m_tasks.cbegin(), m_tasks.cend(), [](const AgentTask &task) {
        return task.status == TaskStatus::pending || task.status == TaskStatus::running;
    });
}

double TaskManager::taskProgress() const
{
    // An empty list would otherwise give 0.0 / 0.0, which is NaN.
    if (m_tasks.isEmpty())
        return 0.0;
    const auto completed = std::count_if(m_tasks.cbegin(), m_tasks.cend(), [](const AgentTask &task) {
        return task.status == TaskStatus::completed;
    });
    // Integer division would turn 1 completed of 4 into 0, not 0.25.
    return double(completed) / double(m_tasks.size());
}
