#include "CodeHighlightQueue.h"

#include "ChatCodeSyntaxHighlighter.h"
#include "Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <utility>

namespace {

std::atomic<qsizetype> highlightCount{0};

// Jobs queued or running; waiting for idle must not end the threads (their engines would have
// to load again).
QMutex jobsMutex;
QWaitCondition jobsDone;
int jobsInFlight = 0;
std::atomic<qint64> longestJobNanoseconds{0};
std::atomic<qsizetype> largestJobChars{0};

template<typename T>
void raiseTo(std::atomic<T> &largest, T value)
{
    for (T seen = largest; value > seen && !largest.compare_exchange_weak(seen, value);) {
    }
}

// The colouring threads live as long as the application. They are ended while it still exists
// (a post routine of QCoreApplication, run first thing in its destructor): jobs still queued then
// are skipped (a new engine cannot be made without an application), and each thread destroys its
// engine before the wait for it returns, so nothing of Qt Qml runs after the application is gone.
QMutex poolMutex;
QThreadPool *threads = nullptr;
std::atomic<bool> endingThreads{false};

void endThreads()
{
    QThreadPool *ending = nullptr;
    {
        const QMutexLocker locked(&poolMutex);
        ending = std::exchange(threads, nullptr);
    }
    if (!ending)
        return;
    endingThreads = true;
    ending->waitForDone();
    delete ending;
    endingThreads = false;
}

QThreadPool &pool()
{
    const QMutexLocker locked(&poolMutex);
    if (!threads) {
        threads = new QThreadPool;
        threads->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
        threads->setExpiryTimeout(-1);  // keep the loaded engines
        qAddPostRoutine(endThreads);
    }
    return *threads;
}

// About 32 M characters of coloured code, counted by the code's length.
QMutex cacheMutex;
QCache<QString, CodeText::Formats> &cache()
{
    static QCache<QString, CodeText::Formats> results(32 * 1024 * 1024);
    return results;
}

QString cacheKey(const QString &code, const QString &language, bool brightMode)
{
    return language + QChar(brightMode ? u'L' : u'D') + QChar(0) + code;
}

void store(const QString &key, const CodeText::Formats &formats)
{
    const QMutexLocker locked(&cacheMutex);
    cache().insert(key, new CodeText::Formats(formats), qMax<qsizetype>(1, key.size()));
}

std::optional<CodeText::Formats> lookUp(const QString &key)
{
    const QMutexLocker locked(&cacheMutex);
    if (const CodeText::Formats *found = cache().object(key))
        return *found;
    return std::nullopt;
}

CodeText::Formats compute(const QString &code, const QString &language, bool brightMode)
{
    QElapsedTimer timer;
    timer.start();
    const QString bounded = CodeText::boundedLines(code);
    raiseTo(largestJobChars, bounded.size());
    const HighlightedCode highlighted = ChatCodeSyntaxHighlighter::highlightCode(bounded, language, brightMode, 0);
    const QColor markColor = Theme::systemColor(Theme::System::SecondaryLabel, !brightMode);
    CodeText::Formats result = CodeText::formats(code, highlighted, markColor);
    ++highlightCount;
    raiseTo(longestJobNanoseconds, timer.nsecsElapsed());
    return result;
}

} // namespace

QFuture<CodeText::Formats> CodeHighlightQueue::formats(const QString &code, const QString &language, bool brightMode)
{
    auto promise = std::make_shared<QPromise<CodeText::Formats>>();
    QFuture<CodeText::Formats> future = promise->future();
    promise->start();
    {
        const QMutexLocker locked(&jobsMutex);
        ++jobsInFlight;
    }
    pool().start([promise, code, language, brightMode] {
        // A request given up while it waited (its code streamed past) costs nothing, and one
        // that another view asked for first is not coloured again.
        if (!promise->isCanceled() && !endingThreads) {
            const QString key = cacheKey(code, language, brightMode);
            std::optional<CodeText::Formats> result = lookUp(key);
            if (!result) {
                result = compute(code, language, brightMode);
                store(key, *result);
            }
            promise->addResult(*result);
        }
        promise->finish();
        const QMutexLocker locked(&jobsMutex);
        if (--jobsInFlight == 0)
            jobsDone.wakeAll();
    });
    return future;
}

std::optional<CodeText::Formats> CodeHighlightQueue::cachedFormats(const QString &code, const QString &language, bool brightMode)
{
    return lookUp(cacheKey(code, language, brightMode));
}

qsizetype CodeHighlightQueue::highlightsRun()
{
    return highlightCount;
}

double CodeHighlightQueue::longestJobMilliseconds()
{
    return double(longestJobNanoseconds) / 1e6;
}

qsizetype CodeHighlightQueue::largestJobCharacters()
{
    return largestJobChars;
}

void CodeHighlightQueue::resetJobMeasures()
{
    longestJobNanoseconds = 0;
    largestJobChars = 0;
}

void CodeHighlightQueue::clearCache()
{
    const QMutexLocker locked(&cacheMutex);
    cache().clear();
}

void CodeHighlightQueue::waitForIdle()
{
    QMutexLocker locked(&jobsMutex);
    while (jobsInFlight > 0)
        jobsDone.wait(&jobsMutex);
}
