// One polling read of new log text: append a 4 KiB output chunk to the runner's log, then take
// the text after the reader's offset, as the run orchestrator does every tick. The cost must
// not depend on how long the log already is: 1 M against 100 M characters (the agent writes
// ASCII JSON, so that is 1 MB against 100 MB of output).
#include "CodexRunner.h"
#include "Diagnostics.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

namespace {

void BM_PollNewLogText(benchmark::State &state)
{
    Diagnostics::setEnabled(false);
    const qsizetype logSize = qsizetype(state.range(0)) * 1024 * 1024;
    const QString line = QString(4095, QLatin1Char('x')) + QLatin1Char('\n');

    CodexRunner runner;
    const QString filler = line.repeated(64);
    while (runner.logLength() < logSize)
        runner.appendLog(filler);
    qsizetype lastLogLength = runner.logLength();

    qsizetype taken = 0;
    for (auto _ : state) {
        runner.appendLog(line);
        if (lastLogLength < runner.logLength()) {
            const QString fresh = runner.logSince(lastLogLength);
            lastLogLength = runner.logLength();
            taken += fresh.size();
        }
    }
    benchmark::DoNotOptimize(taken);
    state.counters["log_Mchars"] = double(runner.logLength()) / (1024.0 * 1024.0);
    Diagnostics::setEnabled(true);
}
// A fixed number of polls, so the log grows by only 8 MB during the measurement.
BENCHMARK(BM_PollNewLogText)->Arg(1)->Arg(100)->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
