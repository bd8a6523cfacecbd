// Long ordinary answers (headings, paragraphs, lists, tables, code) streamed into an answer row in
// an offscreen window at the app's size, then left to settle, beside the same text in a plain-text
// TextEdit in the same run. The answer is handed over in about 200 deltas, one per frame, as a
// streamed reply grows. For each size up to the client's answer cap:
//   first_content_ms  from the first delta to the first frame that shows some of the answer
//   max_gap_ms        the longest time the main thread did not return to its event loop, while
//                     the answer streams and until it has settled
//   peak_added_mb     the process's peak resident memory over what it held before the answer
//                     (after a first small answer, as the app has shown one)
//   settled_ms        until everything is shown and nothing is left to build
//   timed_out_at_kb   given when the view had not settled within 120 s: how far the stream came
// Targets for the answer row: no gap over 50 ms, peak added memory within 10 times the answer's
// size (UTF-8). The load of the machine (the 1-minute load average) is reported with each run.
#include "ChatServiceLimits.h"
#include "AppQmlEngine.h"
#include "CodeHighlightQueue.h"
#include "MarkdownBlockModel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

constexpr qsizetype kilobyte = 1024;
constexpr qsizetype megabyte = 1024 * kilobyte;

// An ordinary long answer: sections of a heading, a paragraph, a list, a small table and code.
QString ordinaryAnswer(qsizetype bytes)
{
    QString text;
    for (int part = 0; text.size() < bytes; ++part) {
        text += QStringLiteral("## Step %1\n\nChecked **%1 files** in `~/Downloads`; see [the report](https://example.com/%1). "
                               "Nothing unusual was found, and the quarantine folder is empty.\n\n"
                               "- scanned: %1\n- skipped: 0\n\n"
                               "| File | Size | State |\n|---|---:|---|\n| report-%1.txt | %1 | ok |\n\n"
                               "```python\ndef check_%1(path):\n    return path.stat().st_size > %1\n```\n\n")
                    .arg(part);
    }
    return text.left(bytes);
}

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts a new peak of resident memory at what the process holds now.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0).toDouble() : -1;
}

// The longest time between two turns of the main thread's event loop.
class GapWatch {
public:
    GapWatch()
    {
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_tick.start(0);
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

enum class View { AnswerRow, PlainTextEdit };

const char *rowSource = "import Tovik.Kit\nimport Tovik.Chat\nimport QtQuick\n"
                        "Flickable { width: 600; height: 500; contentHeight: row.height; contentY: Math.max(0, contentHeight - height)\n"
                        "  property alias message: row.message\n"
                        "  MessageView { id: row; width: 600 } }\n";
const char *plainSource = "import QtQuick\n"
                          "Flickable { width: 600; height: 500; contentHeight: text.height; contentY: Math.max(0, contentHeight - height)\n"
                          "  property var message\n"
                          "  TextEdit { id: text; width: 552; x: 24; readOnly: true; wrapMode: TextEdit.Wrap; textFormat: TextEdit.PlainText;"
                          " text: parent.parent.message ? parent.parent.message.content : ''; "
                          " font.pixelSize: 16 } }\n";

void waitForFrame(QQuickWindow &window)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
}

bool settled(QQuickItem *root, View view)
{
    if (view == View::PlainTextEdit)
        return true;
    auto *model = root->findChild<MarkdownBlockModel *>();
    return model && !model->isParsing() && model->pendingRows() == 0 && !model->isHighlighting();
}

bool showsContent(QQuickItem *root, View view)
{
    if (view == View::PlainTextEdit)
        return root->height() > 0 && root->property("contentHeight").toDouble() > 0;
    auto *model = root->findChild<MarkdownBlockModel *>();
    return model && model->rowCount() > 0;
}

void BM_LongAnswer(benchmark::State &state, qsizetype bytes, View view)
{
    const QString answer = ordinaryAnswer(bytes);
    const qsizetype delta = qMax<qsizetype>(4 * kilobyte, answer.size() / 200);
    for (auto _ : state) {
        CodeHighlightQueue::clearCache();
        QQmlComponent component(&appQmlEngine());
        component.setData(view == View::AnswerRow ? rowSource : plainSource, QUrl("qrc:/bench_long_answers.qml"));
        std::unique_ptr<QObject> object(component.create());
        auto *root = qobject_cast<QQuickItem *>(object.get());
        if (!root) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        QQuickWindow window;
        window.resize(600, 500);
        root->setParentItem(window.contentItem());
        window.show();
        waitForFrame(window);
        // An answer with every kind of block first: what the app loads for its first answer (the
        // views' types, the code colouring engine) is not this answer's.
        root->setProperty("message", QVariantMap{{"role", "assistant"}, {"content", ordinaryAnswer(2 * kilobyte)}});
        for (int frame = 0; frame < 10 || !settled(root, view); ++frame)
            waitForFrame(window);
        root->setProperty("message", QVariantMap{{"role", "assistant"}, {"content", QString()}});
        waitForFrame(window);
        // What earlier runs freed goes back to the system, so this run's peak is its own.
        malloc_trim(0);
        const double load = loadAverage();
        const qint64 residentBefore = statusKilobytes("VmRSS:");
        resetPeakMemory();

        GapWatch gaps;
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        double firstContentMs = -1;
        int settledFrames = 0;
        for (qsizetype handed = 0; handed < answer.size() || settledFrames < 10;) {
            if (handed < answer.size()) {
                handed = qMin(answer.size(), handed + delta);
                root->setProperty("message", QVariantMap{{"role", "assistant"}, {"content", answer.left(handed)}});
            }
            waitForFrame(window);
            if (firstContentMs < 0 && showsContent(root, view))
                firstContentMs = double(sinceFirst.nsecsElapsed()) / 1e6;
            settledFrames = handed == answer.size() && settled(root, view) ? settledFrames + 1 : 0;
            if (sinceFirst.elapsed() > 120'000) {
                // Reported as far as it came (the plain TextEdit lays all its text out again on
                // every delta).
                state.counters["timed_out_at_kb"] = double(handed) / 1024.0;
                break;
            }
        }
        state.counters["answer_kb"] = double(answer.toUtf8().size()) / 1024.0;
        state.counters["first_content_ms"] = firstContentMs;
        state.counters["max_gap_ms"] = gaps.longestMs();
        state.counters["peak_added_mb"] = double(statusKilobytes("VmHWM:") - residentBefore) / 1024.0;
        state.counters["settled_ms"] = double(sinceFirst.elapsed());
        state.counters["load"] = load;
        object.reset();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    const qsizetype cap = ChatServiceLimits{}.maximumAnswerBytes;
    const QList<std::pair<QString, qsizetype>> sizes{
        {"80KB", 80 * kilobyte}, {"1MB", megabyte}, {"5MB", 5 * megabyte}, {QStringLiteral("cap %1MB").arg(cap / megabyte), cap}};
    for (const auto &[name, bytes] : sizes) {
        for (View view : {View::AnswerRow, View::PlainTextEdit}) {
            const QString label = (view == View::AnswerRow ? QStringLiteral("answer row ") : QStringLiteral("plain TextEdit ")) + name;
            benchmark::RegisterBenchmark(qPrintable(label), [bytes, view](benchmark::State &state) { BM_LongAnswer(state, bytes, view); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
