// The same-run baseline of the idle and start-up measurements (bench/shell/idle-start-bench.sh): the
// smallest Qt Quick window the app could be, 600 × 500 with one focused text field whose cursor
// blinks. With TOVIK_FIRST_FRAME_PROBE set it prints the time from main() to its first frame and
// quits, as the app does.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 600
    height: 500
    visible: true
    title: "Minimal"
    TextInput {
        anchors.centerIn: parent
        width: 300
        focus: true
        font.pixelSize: 14
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (window && !qEnvironmentVariableIsEmpty("TOVIK_FIRST_FRAME_PROBE")) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&sinceStart] {
            std::printf("first frame after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
    }
    return application.exec();
}
