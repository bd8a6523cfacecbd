/*
 * Judges from the environment and arguments whether a display is named, and catches the case where
 * one is named but Qt cannot open it. The first check needs no application object; the second
 * works through a message handler that StartGuard swaps in and out.
 */
#include "GraphicalSession.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// One slot for the whole process, so only one StartGuard may exist at a time: a second would store
// our own handler here and make it call itself.
QtMessageHandler previousHandler = nullptr;

void reportMissingSession()
{
    std::fprintf(stderr, "%s\n", qPrintable(GraphicalSession::missingMessage()));
    // _Exit() does not flush streams, so the message is pushed out here.
    std::fflush(stderr);
}

// Qt ends a failed window-system start with a fatal message; everything else passes through.
void exitOnWindowSystemFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        reportMissingSession();
        // Leaves at once, without static destructors or exit handlers, before Qt goes on to abort.
        std::_Exit(GraphicalSession::missingExitCode);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The platform names Qt would try, from -platform or QT_QPA_PLATFORM ("wayland;xcb" lists several).
QStringList requestedPlatforms(const QProcessEnvironment &environment, const QStringList &arguments)
{
    QString requested = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // The argument wins over the variable; a trailing -platform without a value is ignored.
    const qsizetype flag = arguments.indexOf(QStringLiteral("-platform"));
    if (flag >= 0 && flag + 1 < arguments.size())
        requested = arguments.at(flag + 1);
    QStringList names;
    for (const QString &entry : requested.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names.append(entry.section(QLatin1Char(':'), 0, 0).trimmed());
    return names;
}

} // namespace

QString GraphicalSession::missingMessage()
{
    return QStringLiteral("Tovik needs a graphical session (X11 or Wayland) and could not reach one: start it "
                          "from a desktop session, or set DISPLAY or WAYLAND_DISPLAY to a running display.");
}

bool GraphicalSession::isAvailable(const QProcessEnvironment &environment, const QStringList &arguments)
{
    const bool hasX11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool hasWayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    const QStringList platforms = requestedPlatforms(environment, arguments);
    if (platforms.isEmpty())
        return hasX11 || hasWayland;
    for (const QString &platform : platforms) {
        // One usable entry is enough: "wayland;xcb" passes with only DISPLAY set.
        if (platform == QLatin1String("xcb") ? hasX11 : platform.startsWith(QLatin1String("wayland")) ? hasWayland : true)
            return true;
    }
    return false;
}

GraphicalSession::StartGuard::StartGuard()
{
    previousHandler = qInstallMessageHandler(exitOnWindowSystemFailure);
}

GraphicalSession::StartGuard::~StartGuard()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}
