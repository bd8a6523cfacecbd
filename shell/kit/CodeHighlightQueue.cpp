#include "CodeHighlightQueue.h"

#include "ChatCodeSyntaxHighlighter.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

std::atomic<qsizetype> highlightCount{0};

QThreadPool &pool()
{
    static QThreadPool *threads = [] {
        // Owned by the application so its threads (and their engines) end before it does.
        auto *created = new QThreadPool(QCoreApplication::instance());
        created->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
        created->setExpiryTimeout(-1);  // keep the loaded engines
        return created;
    }();
    return *threads;
}

} // namespace

QFuture<QString> CodeHighlightQueue::highlightToHtml(const QString &code, const QString &language,
                                                     bool brightMode, double fontSize)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    pool().start([promise, code, language, brightMode, fontSize] {
        // A request given up while it waited (its code streamed past) costs nothing.
        if (!promise->isCanceled()) {
            ++highlightCount;
            promise->addResult(ChatCodeSyntaxHighlighter::highlightCode(code, language, brightMode, fontSize).toHtml());
        }
        promise->finish();
    });
    return future;
}

qsizetype CodeHighlightQueue::highlightsRun()
{
    return highlightCount;
}

void CodeHighlightQueue::waitForIdle()
{
    pool().waitForDone();
}
