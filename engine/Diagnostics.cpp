/*
 * Prints diagnostic lines to standard output, or to a sink when one is set, and measures text in
 * grapheme clusters, so that a shortened line never splits an emoji or an accented letter.
 */
#include "Diagnostics.h"

#include <QTextBoundaryFinder>

#include <atomic>
#include <cstdio>

namespace Diagnostics {

namespace {
std::atomic<bool> consoleEnabled{true};
std::function<void(const QString &)> &lineSink()
{
    // A static inside the function is built on first use, so printing works even during the
    // start-up of other static objects.
    static std::function<void(const QString &)> sink;
    return sink;
}
}

void print(const QString &line)
{
    if (!consoleEnabled.load(std::memory_order_relaxed))
        return;
    if (lineSink()) {
        lineSink()(line);
        return;
    }
    QByteArray bytes = line.toUtf8();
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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype taken = 0;
    qsizetype end = 0;
    // Advances cluster by cluster: for "e" plus a combining accent plus "x" and a count of 1, end
    // becomes 2 and both units of the accented letter are kept.
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.toString();
        end = next;
        ++taken;
    }
    return text.first(end).toString();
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
