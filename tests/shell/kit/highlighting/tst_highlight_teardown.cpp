// Quitting with colouring jobs in flight: each engine is destroyed by its own thread before the
// application object is gone, and the program ends cleanly, every time.
#include <QProcess>
#include <QTest>

class HighlightTeardownTest : public QObject {
    Q_OBJECT

private slots:
    void quitWithJobsInFlightEndsCleanly();
};

void HighlightTeardownTest::quitWithJobsInFlightEndsCleanly()
{
    for (int run = 0; run < 8; ++run) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(HIGHLIGHT_QUIT_PROBE_PATH), QStringList());
        QVERIFY(probe.waitForStarted());
        QVERIFY2(probe.waitForFinished(90'000), "the probe hung on quit");
        const QByteArray output = probe.readAll();
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit, output.constData());
        QVERIFY2(output.contains("engines left after the application: 0"), output.constData());
        QCOMPARE(probe.exitCode(), 0);
    }
}

QTEST_GUILESS_MAIN(HighlightTeardownTest)
#include "tst_highlight_teardown.moc"
