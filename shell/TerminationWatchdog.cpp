/*
 * Ends the process by force when an ordinary quit takes too long after a signal. start() launches
 * a detached thread that sleeps on a semaphore; signalReceived() records the signal number and
 * posts that semaphore. The thread then waits out the grace, ends the children and raises the same
 * signal on its own process.
 */
#include "TerminationWatchdog.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace {

sem_t signalled;                          // posted by the signal handler
std::atomic<int> firstSignal{0};
std::atomic<bool> started{false};

struct ChildProcess {
    pid_t pid;
    pid_t group;
};

// The direct children of this process, from /proc/<pid>/stat ("pid (name) state ppid pgrp ...";
// the name may hold spaces and parentheses, so the fields are read after its last ')').
std::vector<ChildProcess> childProcesses()
{
    std::vector<ChildProcess> children;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return children;
    const pid_t self = ::getpid();
    while (dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries of /proc that are not process ids, such as "meminfo".
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *file = std::fopen(path, "re");
        // A process can end between the directory listing and this open, so a failure is simply
        // skipped.
        if (!file)
            continue;
        char line[1024];
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        const char *afterName = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        int parent = 0;
        int group = 0;
        // For "812 (a) b) S 700 812" the text after the last parenthesis gives state S, parent 700
        // and group 812.
        if (afterName && std::sscanf(afterName + 1, " %c %d %d", &state, &parent, &group) == 3 && parent == self)
            children.push_back({pid_t(pid), pid_t(group)});
    }
    ::closedir(proc);
    return children;
}

void signalChildren(const std::vector<ChildProcess> &children, int signalNumber)
{
    // A negative id signals the whole group. A child that leads no group may share this process's
    // own, so only the child itself is signalled.
    for (const ChildProcess &child : children)
        ::kill(child.group == child.pid ? -child.pid : child.pid, signalNumber);
}

void waitForSignal()
{
    while (::sem_wait(&signalled) != 0 && errno == EINTR) {
    }
}

[[noreturn]] void watch()
{
    waitForSignal();
    // If the ordinary quit succeeds in this time, the process ends and takes this thread with it;
    // nothing below runs.
    std::this_thread::sleep_for(TerminationWatchdog::grace);
    const int signalNumber = firstSignal.load();
    std::fprintf(stderr, "The app did not quit within %lld ms of signal %d; ending it.\n",
                 static_cast<long long>(TerminationWatchdog::grace.count()), signalNumber);
    TerminationWatchdog::endChildProcessGroups();
    // Ended by the signal, as if the app had not caught it.
    std::signal(signalNumber, SIG_DFL);
    // raise() targets the calling thread, where a blocked signal would only stay pending, so it is
    // unblocked first.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    // Reached only if raise() returned. The status follows the shell's convention, 143 for SIGTERM
    // (15), and no exit handlers run.
    std::_Exit(128 + signalNumber);
}

} // namespace

void TerminationWatchdog::start()
{
    if (started.exchange(true))
        return;
    ::sem_init(&signalled, 0, 0);
    std::thread(watch).detach();
}

void TerminationWatchdog::signalReceived(int signalNumber)
{
    int none = 0;
    // Only the first signal replaces the 0, so the semaphore is posted once and later signals
    // neither restart the grace nor change the number.
    if (firstSignal.compare_exchange_strong(none, signalNumber))
        ::sem_post(&signalled);
}

void TerminationWatchdog::endChildProcessGroups()
{
    // Listed once, so SIGKILL goes to the same targets as SIGTERM, even if a group's leader has
    // ended meanwhile.
    const std::vector<ChildProcess> children = childProcesses();
    signalChildren(children, SIGTERM);
    std::this_thread::sleep_for(childrenGrace);
    signalChildren(children, SIGKILL);
}
