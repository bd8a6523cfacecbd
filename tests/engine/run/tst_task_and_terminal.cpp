/*
 * Checks how TaskManager derives progress and activity from its tasks' statuses, and that
 * TerminalManager reports a clear even when it holds no output.
 */
#include <QtTest>

#include "TaskManager.h"
#include "TerminalManager.h"

namespace {

// Makes one task per status, in order, each with a fresh id; only the statuses matter to the
// checks.
QList<AgentTask> tasksWith(const QList<TaskStatus> &statuses)
{
    QList<AgentTask> tasks;
    for (TaskStatus status : statuses)
        tasks.append(AgentTask{QUuid::createUuid(), QStringLiteral("task"), status});
    return tasks;
}

} // namespace

class TaskAndTerminalTest : public QObject {
    Q_OBJECT

private slots:
    void progressAndActivityFollowTheStatuses_data()
    {
        QTest::addColumn<QList<TaskStatus>>("statuses");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("active");
        using S = TaskStatus;
        // An empty list gives 0.0, so the share of completed tasks is never a division by zero.
        QTest::newRow("no tasks") << QList<S>{} << 0.0 << false;
        // Failed and cancelled tasks count towards the total but not as completed, hence one
        // third. They have ended, so nothing is active.
        QTest::newRow("one of three completed") << QList<S>{S::completed, S::error, S::cancelled} << 1.0 / 3.0 << false;
        QTest::newRow("all ended") << QList<S>{S::completed, S::completed} << 1.0 << false;
        QTest::newRow("pending") << QList<S>{S::pending, S::completed} << 0.5 << true;
        QTest::newRow("running") << QList<S>{S::running} << 0.0 << true;
    }

    void progressAndActivityFollowTheStatuses()
    {
        QFETCH(QList<TaskStatus>, statuses);
        QFETCH(double, progress);
        QFETCH(bool, active);
        TaskManager manager;
        QSignalSpy spy(&manager, &TaskManager::tasksChanged);
        manager.setTasks(tasksWith(statuses));
        // One signal for each call, also in the row where the new list is as empty as the old.
        QCOMPARE(spy.count(), 1);
        // QCOMPARE compares doubles with a small relative tolerance, so 1.0 / 3.0 need not match
        // to the last bit.
        QCOMPARE(manager.taskProgress(), progress);
        QCOMPARE(manager.hasActiveTasks(), active);
    }

    void clearingTerminalOutputAlwaysNotifies()
    {
        TerminalManager terminal;
        QSignalSpy spy(&terminal, &TerminalManager::outputChanged);
        terminal.clearOutput();
        QCOMPARE(spy.count(), 1);
        QVERIFY(terminal.output().isEmpty());
        QVERIFY(!terminal.isActive());
    }
};

QTEST_GUILESS_MAIN(TaskAndTerminalTest)
#include "tst_task_and_terminal.moc"
