/*
 * Installs handlers for a fixed set of fatal signals and has them append one JSON line to a log
 * file. The path must be configured before collection is enabled, because enabling is what opens
 * the file. The handler then needs only the open descriptor, a stack buffer and hand-built text,
 * since allocating or using Qt is not allowed inside a signal handler.
 */
#include "CrashReporter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Shared with the signal handler, hence the volatile sig_atomic_t; -1 means no report file is
// open.
volatile sig_atomic_t reportFd = -1;

// Async-signal-safe: only write(2) with text built by hand.
void appendNumber(char *buffer, size_t &used, size_t capacity, long long value)
{
    char digits[24];
    int count = 0;
    unsigned long long magnitude = value < 0 ? -value : value;
    // Digits come out lowest first and are copied back in reverse; the do-while makes 0 print as
    // "0".
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && count < 23);
    if (value < 0 && used < capacity)
        buffer[used++] = '-';
    while (count && used < capacity)
        buffer[used++] = digits[--count];
}

void appendText(char *buffer, size_t &used, size_t capacity, const char *text)
{
    while (*text && used < capacity)
        buffer[used++] = *text++;
}

// Signal 11 at time 1700000000 writes {"crash":"signal 11","time":1700000000} and a line break.
void onFatalSignal(int signalNumber)
{
    if (reportFd >= 0) {
        char line[96];
        size_t used = 0;
        appendText(line, used, sizeof line, "{\"crash\":\"signal ");
        appendNumber(line, used, sizeof line, signalNumber);
        appendText(line, used, sizeof line, "\",\"time\":");
        appendNumber(line, used, sizeof line, static_cast<long long>(time(nullptr)));
        appendText(line, used, sizeof line, "}\n");
        [[maybe_unused]] ssize_t written = write(reportFd, line, used);
    }
    // The default action must be back before the raise, or the signal would enter this handler
    // again instead of ending the process.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

CrashReporter &CrashReporter::shared()
{
    static CrashReporter reporter;
    return reporter;
}

void CrashReporter::configure()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    configure(QDir(folder).filePath(QStringLiteral("crashes.log")));
}

void CrashReporter::configure(const QString &reportFilePath)
{
    m_path = reportFilePath;
}

void CrashReporter::setCrashCollectionEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // Opened at most once: disabling keeps the descriptor, and enabling again reuses it. If
        // opening fails it stays -1, and the handler skips the report but still ends the process.
        if (reportFd < 0 && !m_path.isEmpty()) {
            QDir().mkpath(QFileInfo(m_path).absolutePath());
            reportFd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        }
        for (int signalNumber : fatalSignals)
            std::signal(signalNumber, onFatalSignal);
    } else {
        for (int signalNumber : fatalSignals)
            std::signal(signalNumber, SIG_DFL);
    }
}
