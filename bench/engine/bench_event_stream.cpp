// Parsing and decoding agent event streams, read in 64 KiB pieces as the polling tick takes
// them from the log:
//   BM_ParseEventStream*        commands whose output arrives as output-delta events of 4 KiB
//                               chunks (Base64), framed by begin/end events
//   BM_ParseLargeCommandEnd     a recording shaped like the real agent's for one command with
//                               3.6 MB of output: 8 KiB Base64 chunks, then an 11 MB command end
//                               that repeats the output as "stdout", "aggregated_output" and
//                               "formatted_output" (read by the streaming reader, compared with
//                               the streamed chunks)
//   BM_ParseSeqCommandEnd       the same shape for `seq 1 480000`: 3.3 MB of short lines, so the
//                               output values hold an escaped line feed every 7 characters
// The baseline of each shape, BM_SimdjsonToQString/<shape>, reads the same pieces with simdjson
// and makes the same texts: each line is cut from the pieces, converted to UTF-8 and parsed, every
// string value becomes a QString, and a "chunk" is decoded from Base64 and its bytes made a
// QString, as an output delta's text is. Target: at least 1.2 times the baseline's MB/s.
#include "CodexStreamParser.h"
#include "Diagnostics.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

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

const QString &deltaStream();

void parseInPieces(benchmark::State &state)
{
    const QString &stream = deltaStream();  // about 2.8 MB of text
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
QByteArray documentsListing()
{
    QByteArray output;
    for (int line = 0; output.size() < 3'600'000; ++line) {
        output += "-rw-r--r--\t1 alice staff " + QByteArray::number(line * 7919 % 100000) + " Dec 17 20:16 \"/home/alice/Documents/r\xC3\xA9sum\xC3\xA9 "
                  + QByteArray::number(line) + ".pdf\"\n";
    }
    return output;
}

QByteArray seqOutput()
{
    QByteArray output;
    for (int line = 1; line <= 480'000; ++line)
        output += QByteArray::number(line) + "\n";
    return output;
}

QString recordingWithLargeCommandEnd(const QByteArray &output)
{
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
void parseRecording(benchmark::State &state, const QString &stream)
{
    Diagnostics::setEnabled(false);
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

const QString &listingRecording()
{
    static const QString stream = recordingWithLargeCommandEnd(documentsListing());
    return stream;
}

const QString &seqRecording()
{
    static const QString stream = recordingWithLargeCommandEnd(seqOutput());
    return stream;
}

const QString &deltaStream()
{
    static const QString stream = realisticStream(8, 64);
    return stream;
}

void BM_ParseLargeCommandEnd(benchmark::State &state)
{
    parseRecording(state, listingRecording());
}
BENCHMARK(BM_ParseLargeCommandEnd)->Unit(benchmark::kMillisecond);

void BM_ParseSeqCommandEnd(benchmark::State &state)
{
    parseRecording(state, seqRecording());
}
BENCHMARK(BM_ParseSeqCommandEnd)->Unit(benchmark::kMillisecond);

// The baseline: every string value of every line as a QString, read by simdjson.
class SimdjsonToQString {
public:
    void feed(QStringView piece)
    {
        for (;;) {
            const qsizetype end = piece.indexOf(u'\n');
            if (end < 0) {
                m_pending.append(piece);
                return;
            }
            m_pending.append(piece.first(end));
            readLine();
            m_pending.resize(0);
            piece = piece.sliced(end + 1);
        }
    }
    qsizetype strings = 0;

private:
    void readLine()
    {
        m_utf8 = m_pending.toUtf8();
        const size_t length = size_t(m_utf8.size());
        m_utf8.resize(m_utf8.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        simdjson::ondemand::document document;
        if (m_parser.allocate(length) || m_parser.iterate(m_utf8.constData(), length, size_t(m_utf8.size())).get(document))
            return;
        simdjson::ondemand::value root;
        if (!document.get_value().get(root))
            walk(root);
    }
    void walk(simdjson::ondemand::value value)
    {
        simdjson::ondemand::json_type type;
        if (value.type().get(type))
            return;
        if (type == simdjson::ondemand::json_type::object) {
            simdjson::ondemand::object object;
            if (value.get_object().get(object))
                return;
            for (auto field : object) {
                std::string_view key;
                simdjson::ondemand::value member;
                if (field.unescaped_key().get(key) || field.value().get(member))
                    return;
                if (key == "chunk")
                    readChunk(member);
                else
                    walk(member);
            }
        } else if (type == simdjson::ondemand::json_type::array) {
            simdjson::ondemand::array array;
            if (value.get_array().get(array))
                return;
            for (auto element : array) {
                simdjson::ondemand::value item;
                if (!element.get(item))
                    walk(item);
            }
        } else if (type == simdjson::ondemand::json_type::string) {
            std::string_view text;
            if (!value.get_string().get(text)) {
                const QString string = QString::fromUtf8(text.data(), qsizetype(text.size()));
                benchmark::DoNotOptimize(string.constData());
                ++strings;
            }
        } else {
            benchmark::DoNotOptimize(value.raw_json_token());
        }
    }

    // An output delta's text: the chunk's Base64 decoded, its bytes read as UTF-8.
    void readChunk(simdjson::ondemand::value value)
    {
        std::string_view chunk;
        if (value.get_string().get(chunk))
            return;
        const auto bytes = QByteArray::fromBase64Encoding(QByteArray::fromRawData(chunk.data(), qsizetype(chunk.size())),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        const QString text = bytes ? QString::fromUtf8(*bytes) : QString::fromUtf8(chunk.data(), qsizetype(chunk.size()));
        benchmark::DoNotOptimize(text.constData());
        ++strings;
    }

    QString m_pending;
    QByteArray m_utf8;
    simdjson::ondemand::parser m_parser;
};

void BM_SimdjsonToQString(benchmark::State &state, const QString &stream)
{
    constexpr qsizetype piece = 64 * 1024;
    qsizetype strings = 0;
    for (auto _ : state) {
        SimdjsonToQString reader;
        for (qsizetype at = 0; at < stream.size(); at += piece)
            reader.feed(stream.mid(at, piece));
        strings += reader.strings;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    state.counters["strings"] = double(strings) / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_SimdjsonToQString, delta_stream, deltaStream())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimdjsonToQString, listing_recording, listingRecording())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimdjsonToQString, seq_recording, seqRecording())->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
