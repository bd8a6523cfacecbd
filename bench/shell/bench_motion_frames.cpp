// Frames of the window's motions at the app's size (600 x 500), every frame timed, the first one
// included, from the frame that starts the motion until it has settled:
//   approvalCard    the approval card over the welcome view: its frosted backdrop, shadows and
//                   spring in (the card as the chat screen shows it, over the whole window)
//   parameterSheet  the parameter sheet rising over the chat screen
//   headerMove      the launch's end: the chat screen built in the background, then the header
//                   moving into the welcome view while the chat screen fades in
// Reported: first_frame_ms, max_frame_ms, mean_frame_ms and frames; every frame's time is
// printed on stderr. Target: no frame over 50 ms. Run it under Xvfb for the effects (offscreen
// drops them): xvfb-run -a -s "-screen 0 1280x800x24" bench/shell/bench_motion_frames
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>

extern void qml_register_types_Tovik_Kit();
extern void qml_register_types_Tovik_Shell();
extern void qml_register_types_Tovik_Chat();

namespace {

void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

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
        m_window.resize(600, 500);
        m_engine.setIncubationController(m_window.incubationController());
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize({600, 500});
        m_window.show();
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &m_frames, &QEventLoop::quit);
    }
    ~Scene() { m_root.reset(); }

    QQuickItem *root() const { return m_root.get(); }
    QQuickItem *mainView() const { return m_root->property("root").value<QQuickItem *>(); }
    QQuickWindow &window() { return m_window; }

    // Milliseconds from asking for a frame until it was swapped.
    double nextFrame()
    {
        QElapsedTimer timer;
        timer.start();
        m_window.update();
        m_frames.exec();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // Every frame from `start` (run just before the first one) for `milliseconds`; `afterFrame`
    // hears how many frames have been shown after each.
    QList<double> framesOf(const std::function<void()> &start, int milliseconds,
                           const std::function<void(int)> &afterFrame = {})
    {
        QList<double> frames;
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer first;
        first.start();
        start();
        frames << first.nsecsElapsed() / 1e6 + nextFrame();
        while (timer.elapsed() < milliseconds) {
            if (afterFrame)
                afterFrame(int(frames.size()));
            frames << nextFrame();
        }
        return frames;
    }

    QQuickItem *findItem(const char *classPrefix) const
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
        return search(m_window.contentItem());
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
    QEventLoop m_frames;
};

void report(benchmark::State &state, const char *name, const QList<double> &frames)
{
    state.counters["first_frame_ms"] = frames.value(0);
    state.counters["max_frame_ms"] = *std::max_element(frames.begin(), frames.end());
    state.counters["mean_frame_ms"] = std::accumulate(frames.begin(), frames.end(), 0.0) / double(frames.size());
    state.counters["frames"] = double(frames.size());
    std::fprintf(stderr, "%s frames (ms):", name);
    for (double frame : frames)
        std::fprintf(stderr, " %.1f", frame);
    std::fprintf(stderr, "\n");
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
        const auto maxOf = [](QList<double>::const_iterator from, QList<double>::const_iterator to) {
            return from == to ? 0.0 : *std::max_element(from, to);
        };
        const auto moveBegin = moveStart < 0 ? frames.end() : frames.begin() + moveStart;
        state.counters["move_first_frame"] = moveStart;
        state.counters["move_max_frame_ms"] = maxOf(moveBegin, frames.end());
        state.counters["before_move_max_frame_ms"] = maxOf(frames.begin(), moveBegin);
    }
}

} // namespace

BENCHMARK(BM_ApprovalCard)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ParameterSheet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_HeaderMove)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    qml_register_types_Tovik_Kit();
    qml_register_types_Tovik_Shell();
    qml_register_types_Tovik_Chat();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
