// Frames of the window's motions at the app's size (600 x 500), every frame timed, the first one
// included, from the frame that starts the motion until it has settled:
//   launch/cold     a first start: the launch screen from its first frame until the header's
//   launch/warm     move into the welcome view has ended, in a process of its own with an empty
//                   shader cache (cold) or one a previous start filled (warm). Reported beside
//                   the frames: late_ms, how long after its 2.5 s the launch completed (counted
//                   from the launch screen's first frame), and under_launch_max_ms, the longest
//                   frame before the launch completed
//   approvalCard    the approval card over the welcome view: its frosted backdrop, shadows and
//                   spring in (the card as the chat screen shows it, over the whole window)
//   parameterSheet  the parameter sheet rising over the chat screen
//   headerMove      the launch's end: the chat screen built in the background, then the header
//                   moving into the welcome view while the chat screen fades in
//   firstSend       the first request sent from the welcome view: the welcome view leaves, the
//                   timeline and the bottom bar come (no key is set, so no agent starts and the
//                   chat answers that the key is missing)
//   clearChat       Clear Chat after that request: the timeline leaves, the welcome view comes
//   baselineBar     the same-run baseline: a minimal window moving and fading one bar over 0.5 s
// Reported: first_frame_ms, max_frame_ms, mean_frame_ms, frames and load (the one-minute load
// average when the case ran); every frame's time is printed on stderr. Frames are drawn
// continuously and timed on the render thread, from one buffer swap to the next (the first from
// the motion's start): a clock read on the main thread when it hears of a swap books the main
// thread's work for a frame (animations, polish, sync) to the frame before it whenever that
// work runs ahead of the queued notice. Target: no frame of a move over 50 ms, none at all over
// 100 ms. Run it under Xvfb for the effects (offscreen drops them):
//   xvfb-run -a -s "-screen 0 1280x800x24" bench/shell/bench_motion_frames
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>

extern void qml_register_types_Tovik_Kit();
extern void qml_register_types_Tovik_Shell();
extern void qml_register_types_Tovik_Chat();

namespace {

// The option that makes the program one launch measured in a process of its own.
constexpr char launchChildOption[] = "--launch-frames";
// The launch completes this long after the launch screen's first frame.
constexpr double launchSeconds = 2.5;

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// A window drawn continuously and timed at each buffer swap, on the render thread.
class TimedWindow {
public:
    TimedWindow()
    {
        m_clock.start();
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &m_window, [this] {
            QMutexLocker lock(&m_mutex);
            m_swaps.append(m_clock.nsecsElapsed());
        }, Qt::DirectConnection);
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &m_frames, &QEventLoop::quit, Qt::QueuedConnection);
    }

    QQuickWindow &window() { return m_window; }
    qint64 now() const { return m_clock.nsecsElapsed(); }

    int swapCount()
    {
        QMutexLocker lock(&m_mutex);
        return int(m_swaps.size());
    }

    // Waits for the next frame swapped after asking for one.
    void nextFrame()
    {
        m_window.update();
        m_frames.exec();
    }

    // Every frame from `start` (run just before the first one) for `milliseconds`, in ms:
    // the first from the start, each other from the swap before it. `afterFrame` hears how many
    // frames have been swapped after each.
    QList<double> framesOf(const std::function<void()> &start, int milliseconds,
                           const std::function<void(int)> &afterFrame = {})
    {
        const int firstSwap = swapCount();
        const qint64 begin = now();
        start();
        nextFrame();
        while (now() - begin < qint64(milliseconds) * 1000000) {
            if (afterFrame)
                afterFrame(swapCount() - firstSwap);
            nextFrame();
        }
        return framesSince(firstSwap, begin);
    }

    QList<double> framesSince(int firstSwap, qint64 begin)
    {
        QMutexLocker lock(&m_mutex);
        QList<double> frames;
        qint64 previous = begin;
        for (qsizetype i = firstSwap; i < m_swaps.size(); ++i) {
            frames << double(m_swaps[i] - previous) / 1e6;
            previous = m_swaps[i];
        }
        return frames;
    }

    qint64 swapAt(int index)
    {
        QMutexLocker lock(&m_mutex);
        return m_swaps.value(index, -1);
    }

private:
    QQuickWindow m_window;
    QElapsedTimer m_clock;
    QMutex m_mutex;
    QList<qint64> m_swaps;  // ns on m_clock
    QEventLoop m_frames;
};

// The root view, launched or launching, with the card's stand-in host over it.
class Scene {
public:
    explicit Scene(bool launched)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import Tovik.Kit\nimport Tovik.Chat\nimport Tovik.Shell\nimport QtQuick\n"
                          "Item {\n"
                          "  id: scene\n"
                          "  property bool showCard: false\n"
                          "  property bool launched\n"
                          "  readonly property alias root: main\n"
                          "  MainView { id: main; anchors.fill: parent; chatState: ChatStateViewModel {}\n"
                          "             isLaunchComplete: scene.launched }\n"
                          "  Loader {\n"
                          "    anchors.fill: parent\n"
                          "    active: scene.showCard\n"
                          "    sourceComponent: ApprovalDialog {\n"
                          "      behind: main; title: 'Delete files'; message: 'Remove the three files in ~/Downloads/scan.'\n"
                          "      hasCommand: true; command: 'rm ~/Downloads/scan/a ~/Downloads/scan/b ~/Downloads/scan/c'\n"
                          "    }\n"
                          "  }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/bench_motion.qml")));
        m_root.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("launched"), launched}})));
        if (!m_root)
            qFatal("%s", qPrintable(component.errorString()));
        window().resize(600, 500);
        m_engine.setIncubationController(window().incubationController());
        m_root->setParentItem(window().contentItem());
        m_root->setSize({600, 500});
        window().show();
    }
    // The root goes first, then the window, then the engine.
    ~Scene() { m_root.reset(); }

    QQuickWindow &window() { return m_timed.window(); }
    qint64 now() const { return m_timed.now(); }
    void nextFrame() { m_timed.nextFrame(); }
    QList<double> framesOf(const std::function<void()> &start, int milliseconds,
                           const std::function<void(int)> &afterFrame = {})
    {
        return m_timed.framesOf(start, milliseconds, afterFrame);
    }
    QList<double> framesSince(int firstSwap, qint64 begin) { return m_timed.framesSince(firstSwap, begin); }
    qint64 swapAt(int index) { return m_timed.swapAt(index); }

    QQuickItem *root() const { return m_root.get(); }
    QQuickItem *mainView() const { return m_root->property("root").value<QQuickItem *>(); }

    QQuickItem *findItem(const char *classPrefix)
    {
        std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *item) -> QQuickItem * {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(classPrefix)))
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = search(child))
                    return found;
            }
            return nullptr;
        };
        return search(window().contentItem());
    }

    // The chat screen's state object and its parts, once the layout is built.
    QObject *chatScreen()
    {
        QQuickItem *chat = findItem("ConversationView");
        return chat ? chat->property("screen").value<QObject *>() : nullptr;
    }

private:
    QQmlEngine m_engine;
    TimedWindow m_timed;
    std::unique_ptr<QQuickItem> m_root;
};

void report(benchmark::State &state, const char *name, const QList<double> &frames)
{
    if (frames.isEmpty()) {
        state.SkipWithError("no frame was drawn");
        return;
    }
    state.counters["first_frame_ms"] = frames.value(0);
    state.counters["max_frame_ms"] = *std::max_element(frames.begin(), frames.end());
    state.counters["mean_frame_ms"] = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
    state.counters["frames"] = double(frames.size());
    state.counters["load"] = loadAverage();
    std::fprintf(stderr, "%s frames (ms):", name);
    for (double frame : frames)
        std::fprintf(stderr, " %.1f", frame);
    std::fprintf(stderr, "\n");
}

double maxOf(QList<double>::const_iterator from, QList<double>::const_iterator to)
{
    return from == to ? 0.0 : *std::max_element(from, to);
}

// The idle app a while after the launch, as the user meets the card: the launch's work is done.
constexpr int settleMs = 2500;

void BM_ApprovalCard(benchmark::State &state)
{
    for (auto _ : state) {
        Scene scene(true);
        wait(settleMs);
        report(state, "approvalCard", scene.framesOf([&] { scene.root()->setProperty("showCard", true); }, 1200));
    }
}

void BM_ParameterSheet(benchmark::State &state)
{
    for (auto _ : state) {
        Scene scene(true);
        wait(settleMs);
        QQuickItem *chat = scene.findItem("ConversationView");
        QObject *store = chat ? chat->property("viewStore").value<QObject *>() : nullptr;
        if (!store) {
            state.SkipWithError("no chat screen");
            return;
        }
        report(state, "parameterSheet",
               scene.framesOf([&] { store->setProperty("showParamEditSheetView", true); }, 1000));
    }
}

void BM_HeaderMove(benchmark::State &state)
{
    for (auto _ : state) {
        Scene scene(false);
        wait(2000);  // into the launch's last phase; the layouts are compiled by then
        // From the launch sequence's end: the layout is built, then the launch completes and the
        // header moves (0.5 s). Noted: the first frame after the launch completed.
        QQuickItem *view = scene.mainView();
        int moveStart = -1;
        const QList<double> frames = scene.framesOf(
            [&] { view->setProperty("isLaunchSequenceOver", true); }, 1200,
            [&](int shown) {
                if (moveStart < 0 && view->property("isLaunchComplete").toBool())
                    moveStart = shown;
            });
        report(state, "headerMove", frames);
        const auto moveBegin = moveStart < 0 ? frames.end() : frames.begin() + std::min<qsizetype>(moveStart, frames.size());
        state.counters["move_first_frame"] = moveStart;
        state.counters["move_max_frame_ms"] = maxOf(moveBegin, frames.end());
        state.counters["before_move_max_frame_ms"] = maxOf(frames.begin(), moveBegin);
    }
}

// The first request from the welcome view, then Clear Chat, each until it has settled.
void sendThenClear(benchmark::State &state, bool measureClear)
{
    for (auto _ : state) {
        Scene scene(true);
        wait(settleMs);
        QObject *screen = scene.chatScreen();
        QObject *store = screen ? screen->property("viewStore").value<QObject *>() : nullptr;
        QObject *composer = screen ? screen->property("composer").value<QObject *>() : nullptr;
        QObject *menu = screen ? screen->property("menuCommands").value<QObject *>() : nullptr;
        if (!store || !composer || !menu) {
            state.SkipWithError("no chat screen");
            return;
        }
        store->setProperty("inputText", QStringLiteral("Check my network security"));
        const auto send = [&] { QMetaObject::invokeMethod(composer, "sendMessage"); };
        if (!measureClear) {
            report(state, "firstSend", scene.framesOf(send, 1200));
            continue;
        }
        send();
        wait(settleMs);
        report(state, "clearChat", scene.framesOf([&] { QMetaObject::invokeMethod(menu, "clearChat"); }, 1200));
    }
}

void BM_FirstSend(benchmark::State &state)
{
    sendThenClear(state, false);
}

void BM_ClearChat(benchmark::State &state)
{
    sendThenClear(state, true);
}

void BM_BaselineBar(benchmark::State &state)
{
    for (auto _ : state) {
        TimedWindow timed;
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Rectangle {\n"
                          "  width: 600; height: 500; color: 'white'\n"
                          "  property bool moved: false\n"
                          "  Rectangle { y: 200; width: 200; height: 40; color: 'steelblue'\n"
                          "    x: parent.moved ? 380 : 20; opacity: parent.moved ? 0.2 : 1\n"
                          "    Behavior on x { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }\n"
                          "    Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } } }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/bench_baseline.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            state.SkipWithError("the baseline did not load");
            return;
        }
        timed.window().resize(600, 500);
        root->setParentItem(timed.window().contentItem());
        timed.window().show();
        wait(500);
        report(state, "baselineBar", timed.framesOf([&] { root->setProperty("moved", true); }, 700));
    }
}

// One launch in this process: the launch screen from its first frame, drawn continuously, until
// 0.6 s after the launch completed (the header's move). Prints one line: the time from the first
// frame to the launch's completion, then every frame (ms), the first frame's own time first.
int runLaunchChild()
{
    Scene scene(false);
    const qint64 begin = scene.now();
    scene.nextFrame();
    QQuickItem *view = scene.mainView();
    qint64 completedAt = -1;
    while (completedAt < 0 || scene.now() - completedAt < 600'000'000) {
        if (completedAt < 0 && view->property("isLaunchComplete").toBool())
            completedAt = scene.now();
        if (scene.now() - begin > 20'000'000'000)
            break;
        scene.nextFrame();
    }
    const QList<double> frames = scene.framesSince(0, begin);
    const qint64 firstSwap = scene.swapAt(0);
    std::printf("%s %.1f", launchChildOption, completedAt < 0 ? -1.0 : double(completedAt - firstSwap) / 1e6);
    for (double frame : frames)
        std::printf(" %.1f", frame);
    std::printf("\n");
    std::fflush(stdout);
    // Measured: the process ends here, without taking the scene apart.
    std::_Exit(0);
}

// A launch in a process of its own whose home (and so its shader cache) is `home`.
bool launchOnce(const QString &home, double &completeMs, QList<double> &frames)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::fflush(stdout);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(launchChildOption)});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return false;
    // The child's own diagnostics share its output: the line that starts with the option.
    QList<QByteArray> fields;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(launchChildOption))
            fields = line.trimmed().split(' ');
    }
    if (fields.size() < 3)
        return false;
    completeMs = fields[1].toDouble();
    frames.clear();
    for (qsizetype i = 2; i < fields.size(); ++i)
        frames << fields[i].toDouble();
    return completeMs >= 0;
}

void BM_Launch(benchmark::State &state)
{
    const bool warm = state.range(0) != 0;
    for (auto _ : state) {
        QTemporaryDir home;
        double completeMs = 0;
        QList<double> frames;
        if (warm && !launchOnce(home.path(), completeMs, frames)) {  // fills the cache
            state.SkipWithError("the launch did not complete");
            return;
        }
        if (!launchOnce(home.path(), completeMs, frames)) {
            state.SkipWithError("the launch did not complete");
            return;
        }
        report(state, warm ? "launch/warm" : "launch/cold", frames);
        state.counters["late_ms"] = completeMs - launchSeconds * 1000;
        // The frames before the launch completed: their times add up to the completion's.
        double elapsed = -frames.value(0);
        QList<double>::const_iterator underEnd = frames.begin();
        while (underEnd != frames.end() && elapsed < completeMs)
            elapsed += *underEnd++;
        state.counters["under_launch_max_ms"] = maxOf(frames.begin(), underEnd);
        state.counters["after_launch_max_ms"] = maxOf(underEnd, frames.end());
    }
}

} // namespace

BENCHMARK(BM_BaselineBar)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Launch)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ApprovalCard)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ParameterSheet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_HeaderMove)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FirstSend)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ClearChat)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    // No agent starts: a request is answered that the key is missing, with no network.
    qunsetenv("OPENAI_API_KEY");
    // The app bundle's resources (images, fonts, sounds), beside this program in the build.
    if (qEnvironmentVariableIsEmpty("TOVIK_RESOURCES_DIR")) {
        const QString program = QString::fromLocal8Bit(argv[0]);
        const QString build = QFileInfo(program).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
        qputenv("TOVIK_RESOURCES_DIR", QDir(build).absoluteFilePath(QStringLiteral("Tovik.app/Contents/Resources")).toLocal8Bit());
    }
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    qml_register_types_Tovik_Kit();
    qml_register_types_Tovik_Shell();
    qml_register_types_Tovik_Chat();
    if (argc > 1 && qstrcmp(argv[1], launchChildOption) == 0)
        return runLaunchChild();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
