// libFuzzer target: a chat-completions reply, its status and its body (fed in pieces whose size
// the input chooses), read by the engine's reply stream under small limits that the input
// chooses too. The answer as the chat shows it and the failure text must show no run of eight
// of the API key's characters, and the stream must end exactly once. In the body, "@K" stands
// for the key, "@H" for its first half and "@T" for the rest, so that the fuzzer meets them.
//
//   build/tests/fuzz/clang-build/fuzz_reply_stream -max_len=4096 corpus-reply-stream/

#include "ChatCompletionsStream.h"
#include "KeyRuns.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A reply whose bytes the target hands in, as Qt Network would deliver them.
class FedReply final : public QNetworkReply {
public:
    explicit FedReply(int status)
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void sendHead() { emit metaDataChanged(); }
    void feed(const QByteArray &bytes)
    {
        m_bytes += bytes;
        emit readyRead();
    }
    void end()
    {
        if (isFinished())
            return;
        setFinished(true);
        emit finished();
    }
    void abort() override
    {
        if (isFinished())
            return;
        setError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
        close();
        end();
    }
    qint64 bytesAvailable() const override { return m_bytes.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin<qint64>(maxSize, m_bytes.size());
        std::memcpy(data, m_bytes.constData(), size_t(count));
        m_bytes.remove(0, count);
        return count;
    }

private:
    QByteArray m_bytes;
};

QByteArray withKeyPlaceholders(QByteArray body)
{
    const QByteArray key = KeyRuns::key.toUtf8();
    body.replace("@K", key);
    body.replace("@H", key.first(key.size() / 2));
    body.replace("@T", key.sliced(key.size() / 2));
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_reply_stream";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    if (size < 5)
        return 0;
    const int statuses[] = {200, 200, 401, 500};
    const int status = statuses[data[0] % 4];
    ChatServiceLimits limits;
    limits.maximumQuotedBodyBytes = 1 + data[1] * 4;
    limits.maximumLineBytes = limits.maximumEventBytes = 16 + std::size_t(data[2]) * 16;
    limits.maximumAnswerBytes = 1 + data[3] * 64;
    const qsizetype pieceSize = 1 + data[4] % 64;
    const QByteArray body = withKeyPlaceholders(QByteArray(reinterpret_cast<const char *>(data + 5), qsizetype(size - 5)));

    auto *reply = new FedReply(status);
    ChatCompletionsStream stream(reply, std::chrono::hours(1), KeyRuns::key, limits);
    QString answer;
    std::optional<QString> failure;
    int ends = 0;
    stream.setHandlers([&](const ChatReplyChunk &chunk) { answer += chunk.content.value_or(QString()); },
                       [&](const std::optional<QString> &why) {
                           failure = why;
                           ++ends;
                       });
    reply->sendHead();
    for (qsizetype at = 0; at < body.size() && ends == 0; at += pieceSize) {
        reply->feed(body.sliced(at, qMin(pieceSize, body.size() - at)));
        QCoreApplication::processEvents();
    }
    reply->end();
    for (int turn = 0; turn < 100000 && ends == 0; ++turn)
        QCoreApplication::processEvents();
    if (ends != 1) {
        std::fprintf(stderr, "the stream ended %d times\n", ends);
        std::abort();
    }
    KeyRuns::expectNoRun(answer, "the answer");
    if (failure)
        KeyRuns::expectNoRun(*failure, "the failure");
    return 0;
}
