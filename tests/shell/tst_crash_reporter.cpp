/*
 * Crashes a copy of the running executable and checks what it leaves on disk. With exactly three
 * arguments led by --crash-child, main sets up the reporter and raises the signal before any
 * application object exists; otherwise it runs the tests, which start that first role as a child.
 * Only the exit status and the report file come back to the parent.
 */
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "CrashReporter.h"

#include <csignal>

// Runs itself as a child that crashes with collection on (or off) and reads the report it left.
class TestCrashReporter : public QObject
{
    Q_OBJECT

    static QByteArray crashChild(const QString &reportPath, bool enabled, int *exitStatus)
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--crash-child"), reportPath, enabled ? QStringLiteral("on") : QStringLiteral("off")});
        child.waitForFinished(10000);
        *exitStatus = child.exitStatus();
        QFile report(reportPath);
        // A report that cannot be opened reads as empty, the same as one with no content.
        return report.open(QIODevice::ReadOnly) ? report.readAll() : QByteArray();
    }

private slots:
    void aFatalSignalLeavesOneReportLine()
    {
        QTemporaryDir dir;
        int status = 0;
        // The temporary folder has no "reports" folder yet, so the child must create it for the
        // report to be found.
        const QByteArray report = crashChild(dir.filePath(QStringLiteral("reports/crashes.log")), true, &status);
        QCOMPARE(status, int(QProcess::CrashExit)); // the signal still ends the process
        QVERIFY2(report.startsWith("{\"crash\":\"signal 11\",\"time\":"), report.constData());
        QCOMPARE(report.count('\n'), 1);
    }

    void withCollectionOffNothingIsWritten()
    {
        QTemporaryDir dir;
        int status = 0;
        const QByteArray report = crashChild(dir.filePath(QStringLiteral("crashes.log")), false, &status);
        // Shows that the child did reach the signal; one that exited normally would leave no
        // report either.
        QCOMPARE(status, int(QProcess::CrashExit));
        QVERIFY(report.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--crash-child") == 0) {
        CrashReporter::shared().configure(QString::fromLocal8Bit(argv[2]));
        CrashReporter::shared().setCrashCollectionEnabled(qstrcmp(argv[3], "on") == 0);
        std::raise(SIGSEGV);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestCrashReporter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_reporter.moc"
