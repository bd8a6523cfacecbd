#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstddef>

// How much and how long the chat-completions client lets a server send. The server is one the
// user names and the answer comes from a model, so either may be hostile or broken: every reply is
// read through a bounded buffer, and past a limit the request is cancelled with a failure that
// names it. Tests shorten the limits; the application keeps these values.
struct ChatServiceLimits {
    // Bytes Qt Network may hold for a reply before the application has read them.
    qint64 readBufferBytes = qint64(1) << 20;
    // One line and one event of the event stream. An event is parsed whole on the main thread,
    // so it is kept to what is read well within 50 ms on a busy machine (a chunk of a real answer
    // is a few hundred bytes).
    std::size_t maximumLineBytes = std::size_t(512) << 10;
    std::size_t maximumEventBytes = std::size_t(512) << 10;
    // The text of one streamed answer (UTF-8 bytes of its content pieces). Measured with the
    // answer view (bench_long_answers): up to about 1 MiB an ordinary answer streams in and shows
    // with main-thread gaps near 50 ms; at 5 MiB they pass 120 ms and its memory passes 500 MiB.
    qint64 maximumAnswerBytes = qint64(1) << 20;
    // What is read of a body that is quoted in an error (a refused request, a reply that is not a
    // stream); the rest is not read.
    qsizetype maximumQuotedBodyBytes = qsizetype(64) << 10;
    // The model list, read whole.
    qsizetype maximumModelListBytes = qsizetype(16) << 20;
    qsizetype maximumModelCount = 100'000;
    // Time for a whole reply and for the whole model list, beside the idle time-out (which any
    // byte restarts).
    std::chrono::milliseconds replyDeadline{std::chrono::minutes(10)};
    std::chrono::milliseconds modelListDeadline{std::chrono::seconds(60)};
};
