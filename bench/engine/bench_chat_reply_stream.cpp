// A streamed chat-completions reply read into the open conversation's store, from a local server
// on 127.0.0.1:
//   BM_LongAnswerInSmallChunks/N   an answer of N characters in 4-character chunks (the service's
//                                  usual piece size), sent as fast as the loopback allows. Counters:
//                                  "stall_ms", the longest the main loop went without a turn, and
//                                  "refreshes", how often the chat's row changed. Appending a chunk
//                                  must cost the size of the chunk, not of the answer so far.
#include "ApiKeyStore.h"
#include "ChatCompletionsClient.h"
#include "ConversationViewModel.h"
#include "EngineFakes.h"
#include "RecordClock.h"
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
