// The open conversation's store at scale, with its list model attached as the chat view has it:
//   BM_AddMessagesOneByOne     10,000 messages upserted one by one (several per second of
//                              creation time, as a busy chat has them); the target is at most
//                              100 ms for all of them
//   BM_LiveAnswerUpdate/N      one update of the growing live answer (the newest message) in a
//                              chat of N messages; the cost must not depend on N
#include "ConversationViewModel.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>

namespace {

ChatMessage chatMessage(int number, const QString &role)
{
    return ChatMessage{
        .id = QStringLiteral("3f2b8c1e-5d6a-4b7c-9e0f-%1").arg(number, 12, 10, QLatin1Char('0')),
        .role = role,
        .content = QStringLiteral("Message %1: please check the open ports on this machine.").arg(number),
        .conversationId = QStringLiteral("main"),
        .replyToId = QString(),
        .model = QStringLiteral("gpt-4o-mini"),
        .timeCreated = 1'700'000'000 + number / 4,
        .timeRemoved = 0,
    };
}

// Counts the row signals, as a view would listen to them.
struct RowSignalCounter {
    explicit RowSignalCounter(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this] { ++signals_; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [this] { ++signals_; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++signals_; });
    }
    qint64 signals_ = 0;
};

void BM_AddMessagesOneByOne(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<ChatMessage> messages;
    for (int i = 0; i < count; ++i)
        messages.append(chatMessage(i, i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")));
    for (auto _ : state) {
        ConversationViewModel store;
        RowSignalCounter counter(store.messageModel());
        for (const ChatMessage &message : messages)
            store.upsertMessage(message);
        benchmark::DoNotOptimize(counter.signals_);
    }
    state.counters["messages"] = count;
}
BENCHMARK(BM_AddMessagesOneByOne)->Arg(10'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LiveAnswerUpdate(benchmark::State &state)
{
    const int count = int(state.range(0));
    ConversationViewModel store;
    QList<ChatMessage> messages;
    for (int i = 0; i < count - 1; ++i)
        messages.append(chatMessage(i, i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")));
    store.setMessages(messages);
    RowSignalCounter counter(store.messageModel());
    ChatMessage live = chatMessage(count, QStringLiteral("assistant"));
    store.upsertMessage(live);
    const QString words = QStringLiteral("The scan found three open ports. ");
    for (auto _ : state) {
        live.content += words;  // the answer grows, as the 0.05 s updates make it
        if (live.content.size() > 4096)
            live.content.resize(0);
        store.upsertMessage(live);
    }
    benchmark::DoNotOptimize(counter.signals_);
}
BENCHMARK(BM_LiveAnswerUpdate)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
