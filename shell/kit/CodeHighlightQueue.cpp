/*
 * Colours code on a small thread pool and hands each result back through a future. A job first
 * looks in a cache shared by all threads, computes on a miss, stores the result and only then
 * publishes it, so whoever sees a finished future can normally read the same formats from the
 * cache. One mutex guards the cache, another the count of unfinished jobs that waitForIdle sleeps
 * on.
 */
#include "CodeHighlightQueue.h"

#include "ChatCodeSyntaxHighlighter.h"
#include "Palette.h"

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

namespace {

std::atomic<qsizetype> highlightCount{0};

// Jobs queued or running; waiting for idle must not end the threads (their engines would have
// to load again).
QMutex jobsMutex;
// Signalled under jobsMutex when the count drops to zero.
QWaitCondition jobsDone;
int jobsInFlight = 0;
std::atomic<qint64> longestJobNanoseconds{0};

QThreadPool &pool()
{
    static QThreadPool *threads = [] {
        // Owned by the application so its threads (and their engines) end before it does.
        auto *created = new QThreadPool(QCoreApplication::instance());
        // Half the cores, but at least 1 and at most 4: one core gives 1, six give 3, sixteen give
        // 4.
        created->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
        created->setExpiryTimeout(-1);  // keep the loaded engines
        return created;
    }();
    return *threads;
}

// About 32 M characters of coloured code, counted by the code's length.
QMutex cacheMutex;
// Hold cacheMutex around every use, lookups included, since QCache reorders its entries when one
// is read.
QCache<QString, CodeText::Formats> &cache()
{
    static QCache<QString, CodeText::Formats> results(32 * 1024 * 1024);
    return results;
}

// Language, appearance letter, a null character, then the code: "cpp" in bright mode starts with
// "cppL". The separator keeps the language from running into the code.
QString cacheKey(const QString &code, const QString &language, bool brightMode)
{
    return language + QChar(brightMode ? u'L' : u'D') + QChar(0) + code;
}

void store(const QString &key, const CodeText::Formats &formats)
{
    const QMutexLocker locked(&cacheMutex);
    // The cache owns the copy and may delete it at once if its cost exceeds the whole limit.
    cache().insert(key, new CodeText::Formats(formats), qMax<qsizetype>(1, key.size()));
}

std::optional<CodeText::Formats> lookUp(const QString &key)
{
    const QMutexLocker locked(&cacheMutex);
    // Copied while the lock is held, because another thread's insert may evict the entry right
    // after.
    if (const CodeText::Formats *found = cache().object(key))
        return *found;
    return std::nullopt;
}

CodeText::Formats compute(const QString &code, const QString &language, bool brightMode)
{
    QElapsedTimer timer;
    timer.start();
    const HighlightedCode highlighted =
        ChatCodeSyntaxHighlighter::highlightCode(CodeText::boundedLines(code), language, brightMode, 0);
    const QColor markColor = Palette::systemColor(Palette::System::SecondaryLabel, !brightMode);
    CodeText::Formats result = CodeText::formats(code, highlighted, markColor);
    ++highlightCount;
    const qint64 took = timer.nsecsElapsed();
    // Raises the maximum without a lock. A failed exchange reloads longest, so the loop ends as
    // soon as another job has recorded a longer time.
    for (qint64 longest = longestJobNanoseconds; took > longest && !longestJobNanoseconds.compare_exchange_weak(longest, took);) {
    }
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
        // Counted before the job is queued, so a waitForIdle called right afterwards cannot miss
        // it.
        ++jobsInFlight;
    }
    pool().start([promise, code, language, brightMode] {
        // A request given up while it waited (its code streamed past) costs nothing, and one
        // that another view asked for first is not coloured again.
        if (!promise->isCanceled()) {
            const QString key = cacheKey(code, language, brightMode);
            std::optional<CodeText::Formats> result = lookUp(key);
            if (!result) {
                result = compute(code, language, brightMode);
                store(key, *result);
            }
            promise->addResult(*result);
        }
        // Reached by cancelled jobs too, so their watchers are also told. It precedes the
        // countdown, so once waitForIdle returns, the futures are finished.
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

void CodeHighlightQueue::clearCache()
{
    const QMutexLocker locked(&cacheMutex);
    cache().clear();
}

void CodeHighlightQueue::waitForIdle()
{
    QMutexLocker locked(&jobsMutex);
    // Tested again after each wake-up, as wake-ups can be spurious and new jobs may have been
    // queued meanwhile.
    while (jobsInFlight > 0)
        jobsDone.wait(&jobsMutex);
}
