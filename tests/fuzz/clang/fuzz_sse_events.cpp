// libFuzzer target: an event stream, fed in pieces whose size the input chooses to the agent
// SDK's event-stream parser under small limits. Each event's data, quoted in every failure text
// the chat-completions client makes of it, and shown piece by piece through the key blanker's
// stream mode, must show no run of eight of the API key's characters; the pieces must add up to
// what the blanker makes of the whole. In the input, "@K" stands for the key, "@H" for its first
// half and "@T" for the rest.
//
//   build/tests/fuzz/clang-build/fuzz_sse_events -max_len=4096 corpus-sse/

#include "ChatServiceFailure.h"
#include "KeyRuns.h"
#include "SecretBlanker.h"

#include <agent_sdk/SseParser.h>

#include <cstdio>
#include <cstdlib>

namespace {

void checkEventData(std::string_view data, qsizetype pieceSize)
{
    const QByteArray bytes(data.data(), qsizetype(data.size()));
    const QString text = QString::fromUtf8(bytes);
    KeyRuns::expectNoRun(ChatServiceFailure::forStreamError(text, KeyRuns::key), "a stream error");
    KeyRuns::expectNoRun(ChatServiceFailure::forEmptyReply(bytes, KeyRuns::key), "an empty reply");
    KeyRuns::expectNoRun(ChatServiceFailure::forStatus(401, bytes, KeyRuns::key), "a refused request");

    const SecretBlanker blanker(KeyRuns::key);
    QString held;
    QString shown;
    for (qsizetype at = 0; at < text.size(); at += pieceSize) {
        shown += blanker.blankedStreamPart(held, QStringView(text).sliced(at, qMin(pieceSize, text.size() - at)));
        KeyRuns::expectNoRun(shown, "a streamed text");
    }
    shown += blanker.blanked(held);
    const QString whole = blanker.blanked(text);
    if (shown != whole) {
        std::fprintf(stderr, "pieces of %lld give\n%s\nthe whole gives\n%s\n", static_cast<long long>(pieceSize),
                     qPrintable(shown), qPrintable(whole));
        std::abort();
    }
    KeyRuns::expectNoRun(whole, "a blanked text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t limit = 16 + std::size_t(data[0]) * 16;
    const qsizetype pieceSize = 1 + data[1] % 32;
    QByteArray input(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const QByteArray key = KeyRuns::key.toUtf8();
    input.replace("@K", key);
    input.replace("@H", key.first(key.size() / 2));
    input.replace("@T", key.sliced(key.size() / 2));

    agent_sdk::SseParser parser(agent_sdk::SseLimits{limit, limit});
    const auto onEvent = [pieceSize](const agent_sdk::SseEvent &event) { checkEventData(event.data, pieceSize); };
    try {
        for (qsizetype at = 0; at < input.size(); at += pieceSize)
            parser.feed(std::string_view(input.constData() + at, size_t(qMin(pieceSize, input.size() - at))), onEvent);
        parser.finish();
    } catch (const agent_sdk::SseLimitError &) {
        // Past a limit the client stops reading; what came before was checked.
    }
    return 0;
}
