// The chat screen as the app shows it (ConversationView in a window, its own TovikManager):
//
// wholeRunWith20MbOfOutput: a request through the scripted stand-in agent whose command prints
//   20 MB (8 KiB chunks, then the aggregated output), drawn continuously until the run is
//   "Ready". Reported: max_frame_ms / p99_frame_ms (time between two drawn frames while the run
//   streams; target: every frame under 50 ms), max_stall_ms (longest the main thread did not
//   turn), run_s, output_mb and all_output_kept (1 when the terminal block holds every byte).
// openLargeChat/N: a chat of N messages put into the store while the welcome view shows, until
//   the first frame of the timeline is drawn (target for 10,000: 200 ms).
// scrollLargeChat/N: the timeline scrolled by 40 points per frame through a chat of N messages;
//   max_frame_ms and mean_frame_ms (target: a frame every 16.7 ms).
// liveAnswerUpdate/N: one growth of the live answer (the store's upsert, the timeline's row
//   change, the delegate's update) at the end of a chat of N messages, without drawing; the cost
//   must not grow with N.
#include "ChatStateViewModel.h"
#include "ChatScreen.h"
#include "Diagnostics.h"
#include "RecordClock.h"
#include "TestSupportPaths.h"

#include "../ListingOutput.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

constexpr qsizetype outputBytes = 20 * 1024 * 1024;

void wait(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A resources folder whose Helpers/codex is the stand-in agent, so the screen's own manager
// starts it.
class StandInResources {
public:
    StandInResources()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("Resources/Helpers")));
        // The bundle's other resources (images, fonts, sounds), linked.
        QDir bundle = QFileInfo(QStringLiteral(TOVIK_BUNDLED_AGENT_PATH)).dir();
        bundle.cdUp();
        for (const QString &entry : bundle.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != QLatin1String("Helpers"))
                QFile::link(bundle.filePath(entry), m_dir.filePath(QStringLiteral("Resources/") + entry));
        }
        QFile::link(QStringLiteral(TOVIK_STANDIN_AGENT_PATH), m_dir.filePath(QStringLiteral("Resources/Helpers/codex")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
        qputenv("TOVIK_RESOURCES_DIR", m_dir.filePath(QStringLiteral("Resources")).toUtf8());
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

struct Screen {
    ChatStateViewModel chatState;
    QQuickView view;
    ChatScreen *state = nullptr;
    ConversationViewModel *store() { return chatState.conversationStore(); }

    bool open(QSize size = {600, 500})
    {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setInitialProperties({{QStringLiteral("chatState"), QVariant::fromValue(&chatState)},
                                   {QStringLiteral("viewStore"), QVariant::fromValue(chatState.conversationStore())}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Chat/ConversationView.qml")));
        if (view.status() != QQuickView::Ready)
            return false;
        view.resize(size);
        view.show();
        state = view.rootObject()->property("screen").value<ChatScreen *>();
        wait(300);
        return state != nullptr;
    }

    QQuickItem *timeline()
    {
        return view.rootObject()->findChild<QQuickItem *>(QStringLiteral("timeline"));
    }
};

QList<ChatMessage> chatOf(int count, const QString &conversationId)
{
    QList<ChatMessage> messages;
    messages.reserve(count);
    const qint64 start = RecordClock::nowSeconds() - count;
    for (int i = 0; i < count; ++i) {
        const bool user = i % 2 == 0;
        messages.append({RecordClock::newUuidString(), user ? QStringLiteral("user") : QStringLiteral("assistant"),
                         user ? QStringLiteral("Question number %1: what is in folder %1?").arg(i)
                              : QStringLiteral("Folder **%1** holds `a.txt`, `b.txt` and a sub-folder.\n\n- one\n- two").arg(i),
                         conversationId, QString(), QStringLiteral("gpt-4o-mini"), start + i, 0});
    }
    return messages;
}

// The screen showing a chat of `count` messages, as the timeline keeps it.
bool openWithChat(Screen &screen, int count)
{
    if (!screen.open())
        return false;
    screen.state->tovikManager()->configure(QString());  // no longer "Ready": the chat stays
    screen.store()->setMessages(chatOf(count, screen.store()->conversation().id));
    wait(500);
    return true;
}

QByteArray escapedOutput()
{
    return escapedListing(outputBytes);
}

qsizetype rawSize(const QByteArray &escaped)
{
    return escaped.size() - escaped.count("\\n");
}

double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(fraction * double(values.size())))];
}

void wholeRunWith20MbOfOutput(benchmark::State &state)
{
    StandInResources resources;
    const QByteArray output = escapedOutput();
    const qsizetype expected = rawSize(output);
    {
        QFile file(resources.path(QStringLiteral("scenario.txt")));
        file.open(QIODevice::WriteOnly);
        file.write("[start]\nemit {\"id\":\"\",\"msg\":{\"type\":\"session_configured\"}}\n");
        file.write("[user_input]\ntask_started\nexec call1 [\"bash\",\"-lc\",\"ls -laR ~\"]\n");
        file.write("output call1 stdout 8192 " + output + "\n");
        file.write("end call1 0 " + output + "\n");
        file.write("message Listed everything.\ntask_complete\n");
        qputenv("STANDIN_SCENARIO", file.fileName().toUtf8());
    }
    for (auto _ : state) {
        Screen screen;
        if (!screen.open()) {
            state.SkipWithError("the chat screen did not load");
            return;
        }
        TovikManager *manager = screen.state->tovikManager();
        QList<double> frames;
        QElapsedTimer sinceFrame;
        bool running = false;
        QObject::connect(&screen.view, &QQuickWindow::frameSwapped, &screen.view, [&] {
            if (running && sinceFrame.isValid())
                frames.append(sinceFrame.nsecsElapsed() / 1e6);
            sinceFrame.start();
            screen.view.update();  // draw continuously
        });
        double maxStall = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (sinceTick.isValid())
                maxStall = std::max(maxStall, sinceTick.nsecsElapsed() / 1e6 - 5);
            sinceTick.start();
        });

        QElapsedTimer run;
        run.start();
        running = true;
        ticker.start();
        screen.view.update();
        screen.store()->setInputText(QStringLiteral("list everything in my home folder"));
        screen.state->composer()->sendMessage();
        const auto sessionOutput = [&] {
            qsizetype size = 0;
            const auto &sessions = manager->liveMessageBuffer()->toolSessions();
            if (!sessions.isEmpty()) {
                for (const QString &chunk : sessions.first().output)
                    size += chunk.size();
            }
            return size;
        };
        const bool ended = waitUntil([&] {
            return manager->status() == QLatin1String("Ready") && screen.store()->messages().size() >= 2
                   && !manager->liveMessageBuffer()->toolSessions().isEmpty()
                   && manager->liveMessageBuffer()->toolSessions().first().isComplete;
        }, 120000);
        running = false;
        ticker.stop();
        if (!ended) {
            state.SkipWithError("the run did not end");
            return;
        }
        state.counters["run_s"] = run.nsecsElapsed() / 1e9;
        state.counters["max_frame_ms"] = frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end());
        state.counters["p99_frame_ms"] = percentile(frames, 0.99);
        state.counters["frames"] = double(frames.size());
        state.counters["max_stall_ms"] = maxStall;
        state.counters["output_mb"] = double(expected) / (1024.0 * 1024.0);
        state.counters["all_output_kept"] = sessionOutput() == expected ? 1 : 0;
        manager->shutdownAgent();
    }
}

void openLargeChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        Screen screen;
        if (!screen.open()) {
            state.SkipWithError("the chat screen did not load");
            return;
        }
        screen.state->tovikManager()->configure(QString());  // the timeline keeps what it is given
        const QList<ChatMessage> chat = chatOf(count, screen.store()->conversation().id);
        bool drawn = false;
        QElapsedTimer timer;
        QObject::connect(&screen.view, &QQuickWindow::frameSwapped, &screen.view, [&] { drawn = true; });
        timer.start();
        screen.store()->setMessages(chat);
        drawn = false;
        waitUntil([&] { return drawn && screen.timeline() != nullptr; }, 10000);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.counters["open_ms"] = timer.nsecsElapsed() / 1e6;
    }
}

void scrollLargeChat(benchmark::State &state)
{
    const int count = int(state.range(0));
    Screen screen;
    if (!openWithChat(screen, count)) {
        state.SkipWithError("the chat screen did not load");
        return;
    }
    QQuickItem *list = screen.timeline();
    QList<double> frames;
    QElapsedTimer sinceFrame;
    bool drawn = false;
    QObject::connect(&screen.view, &QQuickWindow::frameSwapped, &screen.view, [&] { drawn = true; });
    for (auto _ : state) {
        frames.clear();
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        wait(50);
        for (int step = 0; step < 120; ++step) {
            sinceFrame.start();
            drawn = false;
            list->setProperty("contentY", list->property("contentY").toDouble() + 40);
            screen.view.update();
            waitUntil([&] { return drawn; }, 2000);
            frames.append(sinceFrame.nsecsElapsed() / 1e6);
        }
    }
    state.counters["max_frame_ms"] = *std::max_element(frames.begin(), frames.end());
    double sum = 0;
    for (double frame : frames)
        sum += frame;
    state.counters["mean_frame_ms"] = sum / double(frames.size());
}

void liveAnswerUpdate(benchmark::State &state)
{
    const int count = int(state.range(0));
    Screen screen;
    if (!openWithChat(screen, count)) {
        state.SkipWithError("the chat screen did not load");
        return;
    }
    ChatMessage live{RecordClock::newUuidString(), QStringLiteral("assistant"), QStringLiteral("Working"),
                     screen.store()->conversation().id, QString(), QStringLiteral("gpt-4o-mini"), RecordClock::nowSeconds(), 0};
    screen.store()->upsertMessage(live);
    wait(500);
    for (auto _ : state) {
        live.content += QStringLiteral(" word");
        screen.store()->upsertMessage(live);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(wholeRunWith20MbOfOutput)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(openLargeChat)->Arg(10)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(scrollLargeChat)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(liveAnswerUpdate)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Without any key the manager starts no agent; the stand-in needs none, so any key will do.
    if (qEnvironmentVariableIsEmpty("OPENAI_API_KEY"))
        qputenv("OPENAI_API_KEY", "sk-bench-placeholder");
    QApplication application(argc, argv);
    Diagnostics::setEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
