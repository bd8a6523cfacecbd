// Hostile Markdown that once froze the parse: deep nesting, a 50,000-column table and thousands of
// rows that look like over-wide delimiter rows. The tests check that each is cut to bounded
// pieces; this reports how long the cutting and parsing take (each well under a second here).
#include "MarkdownParser.h"
#include "MarkdownTableBounds.h"
#include "WideMarkdownTable.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

void BM_DeeplyNestedQuotesAndLinks(benchmark::State &state)
{
    const int depth = int(state.range(0));
    const QString quotes = QStringLiteral("> - ").repeated(depth) + QStringLiteral("a");
    const QString links = QStringLiteral("[").repeated(depth) + QStringLiteral("a")
                          + QStringLiteral("](https://example.com)").repeated(depth);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MarkdownParser::parse(quotes));
        benchmark::DoNotOptimize(MarkdownParser::parse(links));
    }
}

void BM_WideTable(benchmark::State &state)
{
    const QString answer = QStringLiteral("Before\n\n") + wideMarkdownTable(int(state.range(0))) + QStringLiteral("\nAfter");
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownParser::parse(answer));
}

void BM_ManyWideDelimiterLikeRows(benchmark::State &state)
{
    const QByteArray row = QByteArray("|") + QByteArray("-|").repeated(MarkdownParser::maxTableColumns + 1);
    const QByteArray rows = (row + '\n').repeated(int(state.range(0)));
    MarkdownTableBounds::Limits noCellsBound;  // the column cut alone, as the test checks it
    noCellsBound.tableCells = noCellsBound.answerCells = std::numeric_limits<qint64>::max();
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownTableBounds::apply(rows, noCellsBound));
}

} // namespace

BENCHMARK(BM_DeeplyNestedQuotesAndLinks)->Arg(12'781)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideTable)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyWideDelimiterLikeRows)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
