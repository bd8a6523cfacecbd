// Hostile Markdown that once froze the parse: deep nesting, a 50,000-column table and thousands of
// rows that look like over-wide delimiter rows. The tests check that each is cut to bounded
// pieces; this reports how long the cutting and parsing take (each well under a second here).
#include "MarkdownParser.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

// A table of a header and one row of the given width, ending with its line break.
QString table(int columns)
{
    QString header = QStringLiteral("|"), rule = QStringLiteral("|"), row = QStringLiteral("|");
    for (int column = 0; column < columns; ++column) {
        header += QStringLiteral(" h%1 |").arg(column);
        rule += QStringLiteral("---|");
        row += QStringLiteral(" c%1 |").arg(column);
    }
    return header + u'\n' + rule + u'\n' + row + u'\n';
}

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
    const QString answer = QStringLiteral("Before\n\n") + table(int(state.range(0))) + QStringLiteral("\nAfter");
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownParser::parse(answer));
}

void BM_ManyWideDelimiterLikeRows(benchmark::State &state)
{
    const QByteArray row = QByteArray("|") + QByteArray("-|").repeated(MarkdownParser::maxTableColumns + 1);
    const QByteArray rows = (row + '\n').repeated(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownParser::boundWideTables(rows));
}

} // namespace

BENCHMARK(BM_DeeplyNestedQuotesAndLinks)->Arg(12'781)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideTable)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyWideDelimiterLikeRows)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
