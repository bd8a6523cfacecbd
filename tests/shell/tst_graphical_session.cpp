// Starting without a graphical session: the app says what it needs and exits with an error code,
// instead of Qt's abort that suggests reinstalling it.
#include "GraphicalSession.h"

#include <QProcess>
#include <QTest>

// availability() asks the decision alone with made-up variables and arguments, while
// appStartWithoutASession() starts the real application and judges its exit and its error output.
class GraphicalSessionTest : public QObject {
    Q_OBJECT

private slots:
    void availability_data();
    void availability();
    void appStartWithoutASession_data();
    void appStartWithoutASession();
};

void GraphicalSessionTest::availability_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("available");
    QTest::newRow("nothing") << QStringList{} << QStringList{} << false;
    QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << QStringList{} << true;
    QTest::newRow("Wayland") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{} << true;
    // A variable that is set but empty counts as not set.
    QTest::newRow("empty display") << QStringList{"DISPLAY="} << QStringList{} << false;
    // The requested platform decides which variable matters: a Wayland display is no help to xcb,
    // nor an X11 one to wayland in the next row.
    QTest::newRow("xcb asked, only Wayland") << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=w"} << QStringList{} << false;
    QTest::newRow("wayland asked, only X11") << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:0"} << QStringList{} << false;
    // One usable entry is enough: wayland has no display here, but xcb finds DISPLAY.
    QTest::newRow("list with a reachable one") << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:0"} << QStringList{} << true;
    QTest::newRow("offscreen needs no session") << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{} << true;
    // The variable alone would give false, as xcb has no DISPLAY; the row is true only because the
    // argument replaces it.
    QTest::newRow("platform argument wins") << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{"Tovik", "-platform", "offscreen"} << true;
    // What follows the colon is an option, so this is still xcb and still lacks its DISPLAY.
    QTest::newRow("platform with options") << QStringList{"QT_QPA_PLATFORM=xcb:nograb"} << QStringList{} << false;
}

void GraphicalSessionTest::availability()
{
    QFETCH(QStringList, variables);
    QFETCH(QStringList, arguments);
    QFETCH(bool, available);
    // Starts empty, so the session the tests run in cannot change a row's result.
    QProcessEnvironment environment;
    // The value is all that follows the first "=", so "DISPLAY=" inserts an empty value instead of
    // leaving the variable out.
    for (const QString &variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QCOMPARE(GraphicalSession::isAvailable(environment, arguments), available);
}

void GraphicalSessionTest::appStartWithoutASession_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no display at all") << QString();
    QTest::newRow("a display that does not answer") << QStringLiteral(":4711");
}

void GraphicalSessionTest::appStartWithoutASession()
{
    QFETCH(QString, display);
    // The child keeps the rest of the environment, but a display or platform inherited from the
    // test run would let it start normally.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TOVIK_APP_PATH), QStringList());
    QVERIFY(app.waitForStarted());
    QVERIFY(app.waitForFinished(60'000));
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    // An abort would be reported as CrashExit, and the exit code below means something only after
    // a normal exit.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), GraphicalSession::missingExitCode);
    QVERIFY2(errors.contains(GraphicalSession::missingMessage()), qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("Reinstalling")), qPrintable(errors));
}

// Without a GUI application object the test itself runs where there is no display.
QTEST_GUILESS_MAIN(GraphicalSessionTest)
#include "tst_graphical_session.moc"
