// The main window and the tray: with a tray, closing the window keeps the app there and "Open
// Kelvane" shows the window again; without one the app quits with its last window; the tray's
// "Quit" and Ctrl+Q quit the ordinary way (the engine ends the agent on that path). The tray
// icon keeps its own colours whatever the app's scheme.
#include "ShellTestSetup.h"
#include "ZelbitApp.h"
#include "MenuBarExtra.h"

#include <QAction>
#include <QFile>
#include <QStandardPaths>
#include <QApplication>
#include <QMenu>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>


class TestWindowAndTray : public QObject {
    Q_OBJECT

    // Runs the event loop until the app quits; 1 when it has not quit within 10 s. (The timer
    // goes with the call: left running, it would end a later test's loop.)
    static int execNeverHanging()
    {
        QTimer neverHangs;
        neverHangs.setSingleShot(true);
        connect(&neverHangs, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        neverHangs.start(10'000);
        return QCoreApplication::exec();
    }

private slots:
    void initTestCase()
    {
        prepareShellTest();
        ZelbitApp::loadBundleFonts();
    }

    void lastWindowQuitsOnlyWithoutATray()
    {
        QCOMPARE(ZelbitApp::quitsWhenLastWindowCloses(true), false);
        QCOMPARE(ZelbitApp::quitsWhenLastWindowCloses(false), true);
    }

    void trayMenuReopensTheWindowAndQuits()
    {
        ZelbitApp app;
        QVERIFY(app.showScenes());
        MenuBarExtra *extra = app.menuBarExtra();
        QVERIFY(extra);
        // No tray under the offscreen platform: the app quits with its last window.
        QCOMPARE(QGuiApplication::quitOnLastWindowClosed(), !extra->hasTray());

        auto *window = qobject_cast<QQuickWindow *>(app.engine().rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QGuiApplication::setQuitOnLastWindowClosed(false);  // as with a tray
        window->close();
        QVERIFY(!window->isVisible());

        QMenu *menu = extra->trayMenu();
        QVERIFY(menu);
        auto *open = menu->findChild<QAction *>(QStringLiteral("openAction"));
        auto *quit = menu->findChild<QAction *>(QStringLiteral("quitAction"));
        QVERIFY(open && quit);
        QCOMPARE(open->text(), QStringLiteral("Open Kelvane"));
        open->trigger();
        QVERIFY(window->isVisible());

        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        QTimer::singleShot(0, quit, &QAction::trigger);
        QCOMPARE(execNeverHanging(), 0);
        QCOMPARE(quitting.count(), 1);
        delete window;
    }

    // Ctrl+Q in the window quits the same way as the tray's "Quit".
    void quitShortcutQuits()
    {
        ZelbitApp app;
        QVERIFY(app.showScenes());
        auto *window = qobject_cast<QQuickWindow *>(app.engine().rootObjects().value(0));
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
        QCOMPARE(execNeverHanging(), 0);
        QCOMPARE(quitting.count(), 1);
        delete window;
    }

    void trayIconKeepsItsOwnColours()
    {
        qputenv("TOVIK_COLOR_SCHEME", "dark");
        const QImage dark = MenuBarExtra::trayIconImage(32);
        qputenv("TOVIK_COLOR_SCHEME", "light");
        const QImage light = MenuBarExtra::trayIconImage(32);
        qunsetenv("TOVIK_COLOR_SCHEME");
        QCOMPARE(dark, light);
        // A light ink and a dark edge: the shape stands out on a dark and on a light panel.
        int lightPixels = 0;
        int darkPixels = 0;
        for (int y = 0; y < light.height(); ++y) {
            for (int x = 0; x < light.width(); ++x) {
                const QColor pixel = light.pixelColor(x, y);
                if (pixel.alpha() < 200)
                    continue;
                if (pixel.lightness() > 200)
                    ++lightPixels;
                else if (pixel.lightness() < 60)
                    ++darkPixels;
            }
        }
        QVERIFY2(lightPixels > 20 && darkPixels > 20, qPrintable(QStringLiteral("%1 light, %2 dark").arg(lightPixels).arg(darkPixels)));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestWindowAndTray test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_and_tray.moc"
