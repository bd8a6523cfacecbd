// A streamed chat-completions reply read into the open conversation's store, from a local server
// on 127.0.0.1:
//   BM_LongAnswerInSmallChunks/N   an answer of N characters in 4-character chunks (the service's
//                                  usual piece size), sent as fast as the loopback allows. Counters:
//                                  "stall_ms", the longest the main loop went without a turn, and
//                                  "refreshes", how often the chat's row changed. Appending a chunk
//                                  must cost the size of the chunk, not of the answer so far.
//   BM_EventsAtTheEventLimit/N     30 MiB of events of N bytes each (the default event limit is
//                                  512 KiB; a larger N raises it), from a server on its own thread.
//                                  Counters: "stall_ms", "peak_mib" (growth of the peak memory).
//   BM_ModelListAtItsLimits        a model list just under its limits (100,000 names, 16 MiB), from a
//                                  server on its own thread. Counters: "stall_ms", "peak_mib", and
//                                  "main_thread_parse_ms", what parsing it on the main thread takes.
#include "ApiKeyStore.h"
#include "ChatCompletionsClient.h"
#include "ConversationViewModel.h"
#include "EngineFakes.h"
#include "RecordClock.h"
#include "LocalHttpServer.h"
#include "ScriptedHttpServer.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fstream>

namespace {

QByteArray chunkEvent(const QString &content)
{
    const QJsonObject chunk{{"id", "c1"}, {"object", "chat.completion.chunk"}, {"created", 1}, {"model", "gpt-4o"},
                            {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject{{"content", content}}}}}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

// The body of an answer of `characters` characters in 4-character chunks, in 64 KiB pieces.
QList<QByteArray> answerPieces(int characters)
{
    QByteArray body;
    for (int i = 0; i < characters / 4; ++i)
        body += chunkEvent(QStringLiteral("ab%1 ").arg(i % 10));
    body += "data: [DONE]\n\n";
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < body.size(); at += 64 * 1024)
        pieces.append(body.mid(at, 64 * 1024));
    return pieces;
}

void BM_LongAnswerInSmallChunks(benchmark::State &state)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    FakeSecretStore keyring;
    keyring.entries.insert("openApiKey", "sk-bench");
    ApiKeyStore keys(keyring);
    ChatCompletionsClient client(keys, std::chrono::seconds(60));
    ChatCompletionsClient::setShared(&client);
    const QList<QByteArray> pieces = answerPieces(int(state.range(0)));
    qint64 longestStallMs = 0;
    qint64 refreshes = 0;
    for (auto _ : state) {
        ScriptedHttpServer server;
        server.listen();
        sharedUserDefaults().setValue("Zelbit.apiHost", server.hostSetting());
        server.enqueue(ScriptedHttpServer::stream(pieces));
        ConversationViewModel store;
        store.upsertMessage(ChatMessage{"u1", "user", "Tell me everything.", "main", {}, {}, RecordClock::nowSeconds() - 5, 0});
        QObject::connect(&store, &ConversationViewModel::messagesChanged, [&refreshes] { ++refreshes; });
        QTimer heartbeat;
        QElapsedTimer sinceBeat;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longestStallMs = std::max(longestStallMs, sinceBeat.restart());
        });
        QEventLoop loop;
        QObject::connect(&store, &ConversationViewModel::isSendingChanged, &loop, [&] {
            if (!store.isSending())
                loop.quit();
        });
        sinceBeat.start();
        heartbeat.start();
        store.retryLastMessage();
        loop.exec();
        if (store.hasError() || store.messages().last().content.size() != state.range(0))
            state.SkipWithError("the answer did not arrive whole");
    }
    ChatCompletionsClient::setShared(nullptr);
    state.counters["stall_ms"] = double(longestStallMs);
    state.counters["refreshes"] = benchmark::Counter(double(refreshes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LongAnswerInSmallChunks)->Arg(64 * 1024)->Arg(512 * 1024)->Unit(benchmark::kMillisecond)->Iterations(2);

// The process's peak resident memory in MiB; resetPeak() starts a new peak from the present size.
double peakMebibytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return double(std::stoll(line.substr(6))) / 1024;
    }
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Turns the main loop until `done`, noting the longest time it went without a turn.
class MainLoopWatch {
public:
    template <typename Done>
    qint64 runUntil(Done done)
    {
        QTimer heartbeat;
        QElapsedTimer sinceBeat;
        qint64 longest = 0;
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { longest = std::max(longest, sinceBeat.restart()); });
        sinceBeat.start();
        heartbeat.start();
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return std::max(longest, sinceBeat.elapsed());
    }
};

struct BenchClient {
    QTemporaryDir config;
    FakeSecretStore keyring;
    std::unique_ptr<ApiKeyStore> keys;
    std::unique_ptr<ChatCompletionsClient> client;

    explicit BenchClient(const ChatServiceLimits &limits = {})
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        keyring.entries.insert("openApiKey", "sk-bench");
        keys = std::make_unique<ApiKeyStore>(keyring);
        client = std::make_unique<ChatCompletionsClient>(*keys, std::chrono::seconds(60), limits);
        ChatCompletionsClient::setShared(client.get());
    }
    ~BenchClient() { ChatCompletionsClient::setShared(nullptr); }
};

void BM_EventsAtTheEventLimit(benchmark::State &state)
{
    // The limit is raised to the event size where that is larger (for a comparison with larger
    // limits); as many events go as fit in 30 MiB, under the answer limit.
    const qsizetype eventBytes = state.range(0);
    ChatServiceLimits limits;
    limits.maximumLineBytes = limits.maximumEventBytes = std::max(limits.maximumEventBytes, std::size_t(eventBytes));
    BenchClient bench(limits);
    // The content fills the event up to its limit, less the chunk's own framing.
    const QString content(eventBytes - 200, QLatin1Char('a'));
    const std::string event = chunkEvent(content).toStdString();
    std::vector<std::string> pieces(std::max<qsizetype>(1, (qsizetype(30) << 20) / eventBytes), event);
    pieces.push_back("data: [DONE]\n\n");
    qint64 longestStallMs = 0;
    double peakGrowth = 0;
    for (auto _ : state) {
        agent_sdk_test::LocalHttpServer server({agent_sdk_test::ScriptedReply::eventStream(pieces)});
        sharedUserDefaults().setValue("Zelbit.apiHost", QString::fromStdString(server.origin()));
        ConversationViewModel store;
        store.upsertMessage(ChatMessage{"u1", "user", "Tell me everything.", "main", {}, {}, RecordClock::nowSeconds() - 5, 0});
        resetPeak();
        const double before = peakMebibytes();
        store.retryLastMessage();
        longestStallMs = std::max(longestStallMs, MainLoopWatch().runUntil([&] { return !store.isSending(); }));
        peakGrowth = std::max(peakGrowth, peakMebibytes() - before);
        if (store.hasError())
            state.SkipWithError(qPrintable(store.error()));
    }
    state.counters["stall_ms"] = double(longestStallMs);
    state.counters["peak_mib"] = peakGrowth;
}
BENCHMARK(BM_EventsAtTheEventLimit)->Arg(512 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ModelListAtItsLimits(benchmark::State &state)
{
    BenchClient bench;
    const ChatServiceLimits limits;
    const int count = int(limits.maximumModelCount);
    // Names padded so that the list ends just under its byte limit.
    const qsizetype nameBytes = (limits.maximumModelListBytes - 64) / count - 12;
    QByteArray body = "{\"data\":[";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "gpt-" + QByteArray::number(i);
        body += (i ? ",{\"id\":\"" : "{\"id\":\"") + name + QByteArray(nameBytes - name.size(), 'x') + "\"}";
    }
    body += "]}";
    qint64 longestStallMs = 0;
    double peakGrowth = 0;
    for (auto _ : state) {
        agent_sdk_test::LocalHttpServer server({agent_sdk_test::ScriptedReply::json(body.toStdString())});
        sharedUserDefaults().setValue("Zelbit.apiHost", QString::fromStdString(server.origin()));
        bool done = false;
        ChatCompletionsClient::ModelList list;
        resetPeak();
        const double before = peakMebibytes();
        bench.client->fetchModels(bench.client.get(), [&](const ChatCompletionsClient::ModelList &result) {
            list = result;
            done = true;
        });
        longestStallMs = std::max(longestStallMs, MainLoopWatch().runUntil([&] { return done; }));
        peakGrowth = std::max(peakGrowth, peakMebibytes() - before);
        if (!list.succeeded() || list.models.size() != count)
            state.SkipWithError(qPrintable(list.failure));
    }
    QElapsedTimer parse;
    parse.start();
    const qsizetype parsed = QJsonDocument::fromJson(body).object().value("data").toArray().size();
    state.counters["main_thread_parse_ms"] = double(parse.elapsed());
    state.counters["stall_ms"] = double(longestStallMs);
    state.counters["peak_mib"] = peakGrowth;
    state.counters["bytes_mib"] = double(body.size()) / (1 << 20);
    benchmark::DoNotOptimize(parsed);
}
BENCHMARK(BM_ModelListAtItsLimits)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName("TovikBench");
    QCoreApplication::setApplicationName("chat_reply_stream");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
