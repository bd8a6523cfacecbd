// Parsing and decoding agent event streams, read in 64 KiB pieces as the polling tick takes
// them from the log:
//   BM_ParseEventStream*        commands whose output arrives as output-delta events of 4 KiB
//                               chunks (Base64), framed by begin/end events
//   BM_ParseLargeCommandEnd     a recording shaped like the real agent's for one command with
//                               3.6 MB of output: 8 KiB Base64 chunks, then an 11 MB command end
//                               that repeats the output as "stdout", "aggregated_output" and
//                               "formatted_output" (read by the streaming reader, compared with
//                               the streamed chunks)
// The target for both: at least 400 MB/s.
#include "CodexStreamParser.h"
#include "Diagnostics.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// One command's output as the real agent reports it: output deltas of 8 KiB raw bytes (cut
// anywhere, also inside a character), then the end event with the output three times over.
QString recordingWithLargeCommandEnd()
{
    QByteArray output;
    for (int line = 0; output.size() < 3'600'000; ++line) {
        output += "-rw-r--r--\t1 alice staff " + QByteArray::number(line * 7919 % 100000) + " Dec 17 20:16 \"/home/alice/Documents/r\xC3\xA9sum\xC3\xA9 "
                  + QByteArray::number(line) + ".pdf\"\n";
    }
    const QString text = QString::fromUtf8(output);
    const auto eventLine = [](const QJsonObject &msg) {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"id", "msg2"}, {"msg", msg}}).toJson(QJsonDocument::Compact)) + "\n";
    };
    QString stream;
    stream += QStringLiteral(R"({"id":"","msg":{"type":"session_configured","session_id":"5b1e0c2a-8a4f-4a51-9d0e-2f0c6b7f1a10","model":"gpt-4o-mini","history_log_id":2914,"history_entry_count":3}})" "\n");
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_started"}})" "\n");
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"exec_command_begin","call_id":"call_QX1f","command":["bash","-lc","ls -laR ~/Documents"],"cwd":"/home/alice","parsed_cmd":[{"type":"unknown","cmd":"ls -laR ~/Documents"}]}})" "\n");
    for (qsizetype at = 0; at < output.size(); at += 8192) {
        stream += eventLine({{"type", "exec_command_output_delta"}, {"call_id", "call_QX1f"}, {"stream", "stdout"},
                             {"chunk", QString::fromLatin1(output.mid(at, 8192).toBase64())}});
    }
    // In the agent's own member order (a JSON object written by Qt would sort its keys).
    const QString escaped = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).chopped(1).sliced(1);
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"exec_command_end","call_id":"call_QX1f","stdout":%1,"stderr":"","aggregated_output":%1,"exit_code":0,"duration":{"secs":2,"nanos":418000000},"formatted_output":%1}})" "\n")
                  .arg(escaped);
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"token_count","input_tokens":2211,"cached_input_tokens":0,"output_tokens":96,"total_tokens":2307}})" "\n");
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"agent_message","message":"Your Documents folder holds 41,000 files."}})" "\n");
    stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_complete","last_agent_message":"Your Documents folder holds 41,000 files."}})" "\n");
    return stream;
}

// Output deltas are kept per command as the event handling keeps them, and the parser compares
// the end's aggregated output with them.
void BM_ParseLargeCommandEnd(benchmark::State &state)
{
    Diagnostics::setEnabled(false);
    const QString stream = recordingWithLargeCommandEnd();
    constexpr qsizetype piece = 64 * 1024;
    bool isStreamedOutput = true;
    for (auto _ : state) {
        CodexStreamParser parser(QStringLiteral("bench"));
        QStringList chunks;
        parser.setStreamedOutputs([&chunks] { return QList<CodexStreamParser::StreamedOutput>{{QStringLiteral("call_QX1f"), chunks}}; });
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            parser.parse(stream.mid(at, piece), [&](CodexEvent &&event) {
                if (event.type == CodexEventType::execCommandOutputDelta)
                    chunks.append(event.commandOutput.value_or(QString()));
                else if (event.type == CodexEventType::execCommandEnd)
                    isStreamedOutput = isStreamedOutput && event.commandOutputIsStreamedOutput;
            });
        }
    }
    if (!isStreamedOutput)
        state.SkipWithError("the aggregated output was not matched with the streamed output");
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    const qsizetype end = stream.indexOf(QStringLiteral("\"exec_command_end\""));
    const qsizetype endLineStart = stream.lastIndexOf(QLatin1Char('\n'), end) + 1;
    state.counters["end_event_mb"] = double(stream.indexOf(QLatin1Char('\n'), end) - endLineStart) / 1e6;
    Diagnostics::setEnabled(true);
}
BENCHMARK(BM_ParseLargeCommandEnd)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
