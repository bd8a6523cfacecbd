// Frames of an answer row in an offscreen window at the app's size, over a table of hostile and
// heavy answer shapes up to 5 MB. Every frame from handing the answer to the row on is counted,
// the first one included, until the answer has settled (parsed, every block shown, code
// coloured, nothing left to build). For each shape:
//   first_frame_ms    the hand-over and the first frame after it (counted in max_frame_ms too)
//   first_content_ms  from the hand-over to the first frame that shows some of the answer
//   max_frame_ms      the longest frame of all, and slowest_frame its number (0 = the first)
// Targets: first content within 200 ms, no frame over 50 ms.
#include "../HostileTables.h"
#include "AppQmlEngine.h"
#include "CodeHighlightQueue.h"
#include "MarkdownBlockModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QScopeGuard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

constexpr qsizetype megabyte = 1024 * 1024;

QString fence(const QString &language, const QString &code)
{
    return QStringLiteral("```%1\n%2\n```\n").arg(language, code);
}

QString repeatedTo(const QString &piece, qsizetype size)
{
    return piece.repeated(int(size / piece.size() + 1)).left(size);
}

struct Shape {
    const char *name;
    std::function<QString()> answer;
    // A streamed shape hands the answer over in deltas of this many characters, one per frame.
    qsizetype streamDelta = 0;
};

// The hostile tables join the shapes.
QList<Shape> withHostileTables(QList<Shape> shapes)
{
    for (const HostileTable &table : hostileTables())
        shapes.append({table.name, table.answer});
    return shapes;
}

const QList<Shape> &shapes()
{
    static const QList<Shape> all = withHostileTables({
        {"long line python 64KB", [] { return fence("python", repeatedTo("x = [a for a in range(10) if a % 3 == 0]; ", 64 * 1024)); }},
        {"long line json 32KB", [] { return fence("json", "[" + repeatedTo("{\"path\": \"/tmp/a\", \"size\": 12, \"ok\": true}, ", 32 * 1024) + "]"); }},
        {"long line javascript 8KB", [] { return fence("javascript", repeatedTo("const a = f(b, `c${d}`) || [1, 2]; ", 8 * 1024)); }},
        {"long line swift 64KB", [] { return fence("swift", repeatedTo("let value = items.map { $0.size }.reduce(0, +); ", 64 * 1024)); }},
        {"nested brackets json 200KB", [] { return fence("json", QString(100 * 1024, u'[') + QString(100 * 1024, u']')); }},
        {"short code lines bash 5MB", [] { return fence("bash", repeatedTo("ls -la /tmp/scan_dir | grep -v total\n", 5 * megabyte)); }},
        {"short paragraphs 5MB", [] { return repeatedTo("The scan found **nothing** unusual in `~/Downloads`.\n\n", 5 * megabyte); }},
        {"bullet list 2MB", [] { return repeatedTo("- checked /Users/me/file.bin: OK\n", 2 * megabyte); }},
        {"huge paragraph 5MB", [] { return repeatedTo("word ", 5 * megabyte); }},
        {"deep quotes 1000 levels with text", [] {
             QString text;
             for (int level = 1; level <= 1'000; ++level)
                 text += QString(level, u'>') + QStringLiteral(" level %1\n").arg(level);
             return text;
         }},
        {"deep quotes 100000", [] { return QString(100'000, u'>') + "a"; }},
        {"deep list 100000", [] { return QStringLiteral("- ").repeated(100'000) + "a"; }},
        {"deep emphasis 100000", [] { return QString(100'000, u'*') + "a" + QString(100'000, u'*'); }},
        {"wide table 50000 columns", [] {
             QString header = "|", rule = "|", row = "|";
             for (int column = 0; column < 50'000; ++column) {
                 header += QStringLiteral(" h%1 |").arg(column);
                 rule += "---|";
                 row += " x |";
             }
             return header + "\n" + rule + "\n" + row + "\n";
         }},
        {"table 64 columns", [] {
             QString header = "|", rule = "|", row = "|";
             for (int column = 0; column < 64; ++column) {
                 header += QStringLiteral(" h%1 |").arg(column);
                 rule += "---|";
                 row += " x |";
             }
             return header + "\n" + rule + "\n" + row + "\n";
         }},
        {"table 64 columns 300 rows", [] {
             QString header = "|", rule = "|", row = "|";
             for (int column = 0; column < 64; ++column) {
                 header += QStringLiteral(" h%1 |").arg(column);
                 rule += "---|";
                 row += QStringLiteral(" **%1** |").arg(column);
             }
             return header + "\n" + rule + "\n" + (row + "\n").repeated(300);
         }},
        {"streamed answer 1MB", [] {
             QString text;
             for (int part = 0; text.size() < megabyte; ++part)
                 text += QStringLiteral("## Step %1\n\nChecked **%1 files**; see [report](https://example.com/%1).\n\n").arg(part)
                         + fence("python", QStringLiteral("def check_%1(path):\n    return path.size > %1\n").arg(part));
             return text;
         }, 4 * 1024},
    });
    return all;
}

// Requests frames one after another and reports each frame's length.
class FrameClock {
public:
    explicit FrameClock(QQuickWindow &window) : m_window(window)
    {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &m_loop, &QEventLoop::quit);
    }

    // Milliseconds until the next frame was swapped, or -1 when none came within the limit.
    double nextFrame(int limitMs = 60'000)
    {
        QElapsedTimer timer;
        timer.start();
        QTimer limit;
        limit.setSingleShot(true);
        bool timedOut = false;
        QObject::connect(&limit, &QTimer::timeout, &m_loop, [&] { timedOut = true; m_loop.quit(); });
        limit.start(limitMs);
        m_window.update();
        m_loop.exec();
        return timedOut ? -1 : double(timer.nsecsElapsed()) / 1e6;
    }

private:
    QQuickWindow &m_window;
    QEventLoop m_loop;
};

constexpr int framesCountedAfterSettled = 10;

// Nothing left to do: the model has parsed, shown and coloured everything, and the engine builds
// no object any more (delegates and cells are built asynchronously, frame by frame).
bool settled(MarkdownBlockModel *model, QQmlEngine &engine)
{
    const QQmlIncubationController *incubation = engine.incubationController();
    return model && !model->isParsing() && model->pendingRows() == 0 && !model->isHighlighting()
           && (!incubation || incubation->incubatingObjectCount() == 0);
}

// The shared engine's types are loaded by a first answer with every kind of block, as after the
// app's first answer.
const QString warmUpAnswer = QStringLiteral(
    "# Title\n\nSome **text** with `code` and a [link](https://example.com).\n\n> quoted\n\n- [x] item\n- item\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n```python\nprint(1)\n```\n");

void BM_AnswerFrames(benchmark::State &state, const Shape &shape)
{
    const QString answer = shape.answer();
    for (auto _ : state) {
        CodeHighlightQueue::clearCache();
        QQmlComponent component(&appQmlEngine());
        component.setData("import Tovik.Kit\nimport Tovik.Chat\nimport QtQuick\n"
                          "Flickable {\n"
                          "  width: 600; height: 500; contentHeight: row.height\n"
                          "  property alias message: row.message\n"
                          "  MessageView { id: row; width: 600 }\n"
                          "}\n",
                          QUrl("qrc:/bench.qml"));
        std::unique_ptr<QObject> object(component.create());
        auto *timeline = qobject_cast<QQuickItem *>(object.get());
        if (!timeline) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        QQuickWindow window;
        window.resize(600, 500);
        // As in the app, whose main window drives the engine's asynchronous incubation.
        appQmlEngine().setIncubationController(window.incubationController());
        auto releaseIncubation = qScopeGuard([] { appQmlEngine().setIncubationController(nullptr); });
        timeline->setParentItem(window.contentItem());
        window.show();
        FrameClock clock(window);
        clock.nextFrame();

        timeline->setProperty("message", QVariantMap{{"role", "assistant"}, {"content", warmUpAnswer}});
        clock.nextFrame();
        clock.nextFrame();
        timeline->setProperty("message", QVariantMap{{"role", "assistant"}, {"content", QString()}});
        clock.nextFrame();

        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        qsizetype handed = shape.streamDelta > 0 ? shape.streamDelta : answer.size();
        timeline->setProperty("message", QVariantMap{{"role", "assistant"}, {"content", answer.left(handed)}});
        const double firstFrame = clock.nextFrame();
        const double firstFrameMs = double(sinceAnswer.nsecsElapsed()) / 1e6;

        MarkdownBlockModel *model = timeline->findChild<MarkdownBlockModel *>();
        double firstContentMs = model && model->rowCount() > 0 ? firstFrameMs : -1;
        // The first frame carries the hand-over itself (handing the text to the row is part of
        // it): it counts like every other.
        double longest = firstFrameMs;
        int frames = 1;
        int slowestFrame = 0;
        bool timedOut = firstFrame < 0;
        // A few frames after the model has settled still count: views may finish their own
        // building (delegates, cells) on the frames that follow.
        int framesAfterSettled = 0;
        const bool printFrames = qEnvironmentVariableIsSet("BENCH_PRINT_FRAMES");
        while (!timedOut
               && (handed < answer.size() || !settled(model, appQmlEngine()) || framesAfterSettled++ < framesCountedAfterSettled)) {
            if (!settled(model, appQmlEngine()))
                framesAfterSettled = 0;
            if (handed < answer.size()) {
                handed = qMin(answer.size(), handed + shape.streamDelta);
                timeline->setProperty("message", QVariantMap{{"role", "assistant"}, {"content", answer.left(handed)}});
            }
            const double frame = clock.nextFrame();
            if (frame < 0 || sinceAnswer.elapsed() > 120'000) {
                timedOut = true;
                break;
            }
            if (frame > longest) {
                longest = frame;
                slowestFrame = frames;
            }
            if (printFrames)
                fprintf(stderr, "%s frame %d: %.1f ms, %d objects being built\n", shape.name, frames, frame,
                        appQmlEngine().incubationController()->incubatingObjectCount());
            ++frames;
            if (!model)
                model = timeline->findChild<MarkdownBlockModel *>();
            if (firstContentMs < 0 && model && model->rowCount() > 0)
                firstContentMs = double(sinceAnswer.nsecsElapsed()) / 1e6;
        }
        state.counters["first_frame_ms"] = firstFrameMs;
        state.counters["first_content_ms"] = firstContentMs;
        state.counters["max_frame_ms"] = longest;
        state.counters["frames"] = frames;
        state.counters["slowest_frame"] = slowestFrame;
        state.counters["settled_ms"] = double(sinceAnswer.elapsed());
        state.counters["blocks"] = model ? model->rowCount() : 0;
        state.counters["answer_kb"] = double(answer.size()) / 1024.0;
        state.counters["longest_highlight_ms"] = CodeHighlightQueue::longestJobMilliseconds();
        // The row goes before its window: a row that lost its window would lay out again and
        // start building cells only to drop them.
        object.reset();
        if (timedOut)
            state.SkipWithError("the answer did not settle within 120 s");
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    for (const Shape &shape : shapes()) {
        benchmark::RegisterBenchmark(shape.name, [&shape](benchmark::State &state) { BM_AnswerFrames(state, shape); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
