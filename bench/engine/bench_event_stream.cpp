// Parsing and decoding a realistic agent event stream: a command whose output arrives as
// output-delta events of 4 KiB chunks (Base64), framed by begin/end events, read in 64 KiB
// pieces as the polling tick would take them from the log.
#include "CodexStreamParser.h"
#include "Diagnostics.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

namespace {

QString realisticStream(int commands, int chunksPerCommand)
{
    QByteArray outputText;
    while (outputText.size() < 4096)
        outputText += "-rw-r--r--  1 alice staff  4096 Dec 17 20:16 r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC.pdf\n";
    outputText.truncate(4096);  // cut mid-line and possibly mid-character, as the agent does
    const QString chunk = QString::fromLatin1(outputText.toBase64());

    QString stream;
    stream += QStringLiteral(R"({"id":"","msg":{"type":"session_configured","model":"gpt-4o-mini"}})" "\n");
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_started"}})" "\n");
    for (int c = 0; c < commands; ++c) {
        const QString callId = QStringLiteral("call_%1").arg(c);
        stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"exec_command_begin","call_id":"%1","command":["bash","-lc","ls -la ~"],"cwd":"/home/alice"}})" "\n").arg(callId);
        for (int i = 0; i < chunksPerCommand; ++i) {
            stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"exec_command_output_delta","call_id":"%1","stream":"stdout","chunk":"%2"}})" "\n")
                          .arg(callId, chunk);
        }
        stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"exec_command_end","call_id":"%1","stdout":"","stderr":"","aggregated_output":"done","exit_code":0}})" "\n").arg(callId);
    }
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"agent_message","message":"Listed your home folder."}})" "\n");
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_complete","last_agent_message":null}})" "\n");
    return stream;
}

void parseInPieces(benchmark::State &state)
{
    const QString stream = realisticStream(8, 64);  // about 2.8 MB of text
    constexpr qsizetype piece = 64 * 1024;
    qsizetype events = 0;
    for (auto _ : state) {
        CodexStreamParser parser(QStringLiteral("bench"));
        for (qsizetype at = 0; at < stream.size(); at += piece)
            events += parser.parse(stream.mid(at, piece)).size();
    }
    benchmark::DoNotOptimize(events);
    // Bytes of the stream as the agent wrote it (ASCII, so one byte per character).
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    state.counters["events"] = double(events) / double(state.iterations());
}

// Console lines off: the parsing and decoding alone.
void BM_ParseEventStream(benchmark::State &state)
{
    Diagnostics::setEnabled(false);
    parseInPieces(state);
    Diagnostics::setEnabled(true);
}
BENCHMARK(BM_ParseEventStream)->Unit(benchmark::kMillisecond);

// Console lines built and handed to a sink that drops them: the cost the app pays besides
// writing them out.
void BM_ParseEventStreamWithDiagnostics(benchmark::State &state)
{
    Diagnostics::setSink([](const QString &line) { benchmark::DoNotOptimize(line.size()); });
    parseInPieces(state);
    Diagnostics::setSink({});
}
BENCHMARK(BM_ParseEventStreamWithDiagnostics)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
