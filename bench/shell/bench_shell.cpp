// Start-up to the main window's first frame (a whole app process, launch animation excluded) and
// the star field's cost: one render per size, nothing on repaints without a resize.
#include "GalacticStarsBackground.h"
#include "StarField.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Needs a live application object for applicationDirPath(), so main() creates one before it runs
// the benchmarks.
QString appPath()
{
    // bench/shell/<bench> -> Tovik.app/Contents/MacOS/Tovik of the same build folder.
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../../Tovik.app/Contents/MacOS/Tovik"));
}

void BM_StartupToFirstFrame(benchmark::State &state)
{
    // One temporary home serves every launch of this run, so whatever the first launch writes
    // there is found by the later ones. It is removed when the function returns.
    QTemporaryDir home;
    for (auto _ : state) {
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOVIK_FIRST_FRAME_PROBE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        if (!environment.contains(QStringLiteral("DISPLAY")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        QElapsedTimer wall;
        wall.start();
        app.start(appPath(), {});
        bool framed = false;
        QByteArray output;
        // The 5 s limit applies to each wait, not to the whole launch, and a process that ends or
        // never starts also ends the loop. Output is accumulated because the awaited line may
        // arrive split over two reads.
        while (app.waitForReadyRead(5000)) {
            output += app.readAllStandardOutput();
            if (output.contains("first frame after")) {
                framed = true;
                break;
            }
        }
        // Taken before the wait for the exit, so shutting the app down is not counted.
        // SetIterationTime() expects seconds, hence the division: 450,000,000 ns becomes 0.45.
        const double seconds = wall.nsecsElapsed() / 1e9;
        app.waitForFinished(3000);
        // An app that is still running 3 s later is killed and waited for, so it cannot overlap
        // the next launch.
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        if (!framed) {
            state.SkipWithError("the app showed no frame");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
// Manual time makes the benchmark report the seconds set above instead of its own clock, which
// would include the exit.
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StarFieldRender(benchmark::State &state)
{
    // Built outside the loop, so only render() is timed.
    const StarField field;
    const QSize size(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GalacticStarsBackground::render(field, size, 1.0));
}
BENCHMARK(BM_StarFieldRender)->Args({600, 500})->Args({1280, 800})->Unit(benchmark::kMillisecond);

// Frames of a window whose star field only repaints: the field renders once, not per frame.
void BM_StarFieldFramesWithoutResize(benchmark::State &state)
{
    QQuickWindow window;
    window.resize(600, 500);
    auto *stars = new GalacticStarsBackground(window.contentItem());
    stars->setSize({600, 500});
    window.show();
    QElapsedTimer settle;
    settle.start();
    // Lets the first render happen before the timed loop; after 3 s the loop starts regardless.
    while (stars->renderCount() == 0 && settle.elapsed() < 3000)
        QCoreApplication::processEvents();
    for (auto _ : state) {
        stars->update();
        QCoreApplication::processEvents();
    }
    // Counts from the item's creation, so the render made while settling is included: a field that
    // never renders again reports 1, however many iterations ran.
    state.counters["renders"] = stars->renderCount();
}
BENCHMARK(BM_StarFieldFramesWithoutResize)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QGuiApplication, which picks its platform plugin while it is
    // constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
