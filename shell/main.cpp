#include "ZelbitApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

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
    QApplication application(argc, argv);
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
