// Parsing a streamed chat-completions reply: about 10 MB of server-sent events, each carrying one
// small content piece, as the web API sends them.
#include <benchmark/benchmark.h>

#include <string>

#include <agent_sdk/ChatCompletionsStreamReader.h>
#include <agent_sdk/OpenAIModel.h>
#include <agent_sdk/SseParser.h>

namespace {

std::string tenMegabyteStream()
{
    static const std::string stream = [] {
        std::string text;
        const std::string pieces[] = {"Hello", " world", ",", " the", " time", " is", " now", "."};
        for (std::size_t i = 0; text.size() < 10 * 1024 * 1024; ++i) {
            text += R"(data: {"id":"chatcmpl-9zX1","object":"chat.completion.chunk","created":1727000000,)"
                    R"("model":"gpt-4-turbo","choices":[{"index":0,"delta":{"content":")";
            text += pieces[i % 8];
            text += R"("},"finish_reason":null}]})";
            text += "\n\n";
        }
        text += "data: [DONE]\n\n";
        return text;
    }();
    return stream;
}

// The event-stream framing alone, fed in 16 KiB pieces as a transfer delivers them.
void BM_SseFraming(benchmark::State& state)
{
    const std::string stream = tenMegabyteStream();
    for (auto _ : state) {
        agent_sdk::SseParser parser;
        std::size_t events = 0;
        for (std::size_t offset = 0; offset < stream.size(); offset += 16384)
            parser.feed(std::string_view(stream).substr(offset, 16384), [&events](const agent_sdk::SseEvent&) { ++events; });
        parser.finish();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_SseFraming)->Unit(benchmark::kMillisecond);

// The whole parse of a streamed reply: framing, reading every chunk, delivering every content event.
void BM_StreamedReplyParsing(benchmark::State& state)
{
    const std::string stream = tenMegabyteStream();
    for (auto _ : state) {
        std::size_t events = 0;
        const agent_sdk::ModelResponse response = agent_sdk::OpenAIModel::parseEventStream(
            stream, [&events](const agent_sdk::ModelStreamEvent&) { ++events; });
        benchmark::DoNotOptimize(response.content().size());
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_StreamedReplyParsing)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
