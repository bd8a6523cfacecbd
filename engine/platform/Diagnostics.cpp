#include "Diagnostics.h"

#include "SecretBlanker.h"

#include <QTextBoundaryFinder>

#include <atomic>
#include <cstdio>

namespace Diagnostics {

namespace {
std::atomic<bool> consoleEnabled{true};
std::function<void(const QString &)> &lineSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
}

void print(const QString &line)
{
    if (!consoleEnabled.load(std::memory_order_relaxed))
        return;
    // Lines quote the agent and the chat service, either of which may echo the API key.
    const QString shown = SecretBlanker::blankedWithRemembered(line);
    if (lineSink()) {
        lineSink()(shown);
        return;
    }
    QByteArray bytes = shown.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void setEnabled(bool enabled)
{
    consoleEnabled.store(enabled, std::memory_order_relaxed);
}

void setSink(std::function<void(const QString &)> sink)
{
    lineSink() = std::move(sink);
}

bool isEnabled()
{
    return consoleEnabled.load(std::memory_order_relaxed);
}

QString prefix(QStringView text, qsizetype count)
{
    // Cheap exit: a cluster is at least one code unit, so a short text is whole.
    if (text.size() <= count)
        return text.toString();
    // The boundary finder analyses all it is given, so give it a window just past the wanted
    // characters and widen it only for unusually long clusters. A boundary at the window's very
    // end may be an artefact of the cut, so it does not count.
    for (qsizetype window = count * 4 + 16;; window *= 2) {
        const QStringView part = text.first(qMin(window, text.size()));
        const bool isWhole = part.size() == text.size();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part.constData(), part.size());
        qsizetype taken = 0;
        qsizetype end = 0;
        while (taken < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0 || (next == part.size() && !isWhole))
                break;
            end = next;
            ++taken;
        }
        if (taken == count)
            return text.first(end).toString();
        if (isWhole)
            return text.toString();
    }
}

qsizetype characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace Diagnostics
