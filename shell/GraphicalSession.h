#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Whether the app can open windows at all. Without a graphical session Qt aborts with a message
// about reinstalling the application; the app says instead what is missing and exits with an
// error code.
class GraphicalSession {
public:
    // The exit status of a start without a graphical session.
    static constexpr int missingExitCode = 1;

    // What the app prints when there is no graphical session.
    static QString missingMessage();

    // False when the window system Qt would use has no display to connect to: neither DISPLAY
    // (X11) nor WAYLAND_DISPLAY (Wayland) is set. A platform that needs no session (offscreen,
    // as the tests use) is always available.
    static bool isAvailable(const QProcessEnvironment &environment, const QStringList &arguments);

    // Until the returned guard is destroyed, a failure of Qt to open its window system (a display
    // named but not reachable) prints missingMessage() and exits with missingExitCode instead of
    // aborting. Install it around the construction of the application object.
    class StartGuard {
    public:
        StartGuard();
        ~StartGuard();
        StartGuard(const StartGuard &) = delete;
        StartGuard &operator=(const StartGuard &) = delete;
    };
};
