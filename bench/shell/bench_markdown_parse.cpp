// Parsing an answer into blocks, as the block model does on whichever thread, over ordinary and
// hostile shapes. For each shape: the time, the peak memory the parse adds (resident set, against
// the answer's size) and the table cells of the blocks. Targets: under 1 s and under ten times
// the answer's size for any answer up to 5 MB.
#include "../HostileTables.h"
#include "MarkdownParser.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

// A size from /proc/self/status in bytes: "VmRSS" (resident set) or "VmHWM" (its peak since the
// last reset).
qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Sets the peak back to the present resident set size, with freed memory given back first.
void resetPeak()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

const QList<HostileTable> &ordinaryShapes()
{
    static const QList<HostileTable> all = {
        {"paragraphs 64KB", [] { return QStringLiteral("The scan found **nothing** unusual in `~/Downloads`.\n\n").repeated(1'200); }},
        {"table 8 columns 64KB", [] {
             return "| a | b | c | d | e | f | g | h |\n|---|---|---|---|---|---|---|---|\n"
                    + QStringLiteral("| 1 | two | 3 | four | 5 | six | 7 | eight |\n").repeated(1'500);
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
        {"list of 4000 items 16KB", [] { return QStringLiteral("- a\n").repeated(4'000); }},
        {"quote of 4000 lines 16KB", [] { return QStringLiteral("> a\n").repeated(4'000); }},
        {"deep quotes 32000", [] { return QString(32'000, u'>') + "a"; }},
        {"deep list 16000", [] { return QStringLiteral("- ").repeated(16'000) + "a"; }},
        {"deep emphasis 16000", [] { return QString(16'000, u'*') + "a" + QString(16'000, u'*'); }},
        {"nested links 4000", [] { return QStringLiteral("[").repeated(4'000) + "a" + QStringLiteral("](https://example.com)").repeated(4'000); }},
    };
    return all;
}

void BM_Parse(benchmark::State &state, const HostileTable &shape)
{
    const QString answer = shape.answer();
    qint64 peakAdded = 0;
    qsizetype cells = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusBytes("VmRSS");
        const QList<MarkdownBlock> blocks = MarkdownParser::parse(answer);
        peakAdded = qMax(peakAdded, statusBytes("VmHWM") - before);
        cells = 0;
        for (const MarkdownBlock &block : blocks) {
            for (const QList<QString> &row : block.tableCells)
                cells += row.size();
        }
        benchmark::DoNotOptimize(blocks);
    }
    const double answerBytes = double(answer.toUtf8().size());
    state.counters["answer_kb"] = answerBytes / 1024;
    state.counters["peak_added_kb"] = double(peakAdded) / 1024;
    state.counters["peak_per_answer_byte"] = double(peakAdded) / answerBytes;
    state.counters["cells"] = double(cells);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const QList<HostileTable> *shapes : {&ordinaryShapes(), &hostileTables()}) {
        for (const HostileTable &shape : *shapes) {
            benchmark::RegisterBenchmark(shape.name, [&shape](benchmark::State &state) { BM_Parse(state, shape); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
