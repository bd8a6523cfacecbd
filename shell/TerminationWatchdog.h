#pragma once

#include <chrono>

// After a termination signal the app quits the ordinary way, through its event loop. Should it
// not have ended within `grace` (the loop stuck: a window waiting for its render thread, a frozen
// view), the watchdog ends it anyway: first the app's child process groups (the agents, and with
// them the commands they run), then the app itself, by the signal it was sent. It never writes a
// file, so it cuts no write short beyond what the signal's default action would.
class TerminationWatchdog
{
public:
    // The ordinary quit's time, and the children's time to end on SIGTERM before SIGKILL: the app
    // has ended within 3 s of the signal whatever its event loop does.
    static constexpr std::chrono::milliseconds grace{2000};
    static constexpr std::chrono::milliseconds childrenGrace{300};

    // Starts the thread that waits for a signal. Once per process; later calls do nothing.
    static void start();
    // Called from a signal handler (async-signal-safe): the grace begins.
    static void signalReceived(int signalNumber);

    // Sends SIGTERM to each child process's group (each child alone when it leads no group),
    // and SIGKILL to the same after `childrenGrace`.
    static void endChildProcessGroups();
};
