// A terminal block receiving 2,560 chunks of output (4 KB chunks: 10 MB; 256-byte chunks:
// 640 KB), drawn in an offscreen window after every chunk: the time of each frame (update of the
// block plus rendering) is measured, with a tail of 1 KB and of 32 KB shown. An update must cost
// what it adds, not the size of the tail: with chunks smaller than both tails, the two should be
// alike.
//   update_mean_us   handing the grown chunk list to the block (model and view document)
//   frame_*_ms       that plus the frame it causes (layout and drawing)
#include "TerminalBlockModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

constexpr int chunkCount = 2560;

// Output lines of varying length, cut into chunks without regard for line ends.
QStringList outputChunks(int chunkSize)
{
    const int totalSize = chunkSize * chunkCount;
    QString output;
    output.reserve(totalSize + 200);
    for (int line = 0; output.size() < totalSize; ++line)
        output += QStringLiteral("/Users/me/Library/Caches/item-%1/%2.dat: OK\n").arg(line).arg(QString(line % 40, u'x'));
    output.truncate(totalSize);
    QStringList chunks;
    for (int start = 0; start < output.size(); start += chunkSize)
        chunks.append(output.mid(start, chunkSize));
    return chunks;
}

bool waitForFrame(QQuickWindow &window)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    return true;
}

void BM_TerminalBlockStreaming(benchmark::State &state)
{
    const QStringList chunks = outputChunks(int(state.range(1)));
    for (auto _ : state) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Chat/ToolSessionView.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto *block = qobject_cast<QQuickItem *>(object.get());
        if (!block) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        QQuickWindow window;
        window.resize(700, 400);
        block->setParentItem(window.contentItem());
        block->setWidth(700);
        block->setProperty("command", QStringLiteral("bash -lc 'find / -type f'"));
        auto *terminal = block->findChild<TerminalBlockModel *>();
        if (!terminal) {
            state.SkipWithError("the block has no model");
            return;
        }
        terminal->setMaxShownCharacters(int(state.range(0)));
        window.show();
        waitForFrame(window);

        QList<double> frames;
        frames.reserve(chunks.size());
        double updates = 0;
        QStringList received;
        QElapsedTimer total;
        total.start();
        for (const QString &chunk : chunks) {
            QElapsedTimer frame;
            frame.start();
            received.append(chunk);
            block->setProperty("chunks", received);  // as the timeline hands over the session
            updates += double(frame.nsecsElapsed()) / 1e3;
            waitForFrame(window);
            frames.append(double(frame.nsecsElapsed()) / 1e6);
        }
        state.counters["update_mean_us"] = updates / double(chunks.size());
        std::sort(frames.begin(), frames.end());
        state.counters["frames"] = double(frames.size());
        state.counters["frame_mean_ms"] = total.elapsed() / double(frames.size());
        state.counters["frame_p99_ms"] = frames.at(qsizetype(frames.size() * 0.99));
        state.counters["frame_max_ms"] = frames.last();
    }
}

} // namespace

BENCHMARK(BM_TerminalBlockStreaming)
    ->ArgNames({"tail", "chunk"})
    ->ArgsProduct({{1024, 32 * 1024}, {4096, 256}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
