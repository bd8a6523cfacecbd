/*
 * Starts the desktop app: it checks for a graphical session, creates the Qt application, installs
 * fonts and services, shows the windows and runs the event loop. The order matters, because the
 * session check must come before QApplication, and the names before code that looks up data
 * folders.
 */
#include "GraphicalSession.h"
#include "ZelbitApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

// Statically linked QML plugins are left out of the program unless they are imported by name.
Q_IMPORT_QML_PLUGIN(Tovik_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

// With TOVIK_FIRST_FRAME_PROBE set, the app prints how long it took to show the main window's
// first frame and quits (the start-up benchmark runs it so).
void probeFirstFrame(ZelbitApp &app, const QElapsedTimer &sinceStart)
{
    if (qEnvironmentVariableIsEmpty("TOVIK_FIRST_FRAME_PROBE"))
        return;
    for (QObject *root : app.engine().rootObjects()) {
        if (auto *window = qobject_cast<QQuickWindow *>(root)) {
            // The connection fires once, at the first swapped frame. The timer is captured by
            // reference, which holds because it lives in main until the event loop has ended.
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&sinceStart] {
                std::printf("first frame after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }, Qt::SingleShotConnection);
            return;
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // QCoreApplication::arguments() needs an application object, so the list is built by hand for
    // the check before it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // QApplication ends the process itself when it cannot connect to a display, so this check must
    // come first to give its own message and exit code.
    if (!GraphicalSession::isAvailable(QProcessEnvironment::systemEnvironment(), arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(GraphicalSession::missingMessage()));
        return GraphicalSession::missingExitCode;
    }
    // The optional limits the guard's life to the QApplication constructor; reset ends it right
    // after.
    std::optional<GraphicalSession::StartGuard> startGuard(std::in_place);
    QApplication application(argc, argv);
    startGuard.reset();
    QApplication::setApplicationName(QStringLiteral("Tovik"));
    QApplication::setOrganizationName(QStringLiteral("Tovik"));
    QApplication::setApplicationVersion(QStringLiteral(TOVIK_SHORT_VERSION));
    ZelbitApp::loadBundleFonts();
    ZelbitApp::installDesktopServices();
    ZelbitApp::quitOnTerminationSignals();
    ZelbitApp app;
    if (!app.showScenes())
        return 1;
    probeFirstFrame(app, sinceStart);
    return application.exec();
}
