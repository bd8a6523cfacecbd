#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Helpers of the programs that render the app's views to PNG.
namespace ScreenshotSupport {

// Lets the app run (animations, loaders, layout) for `milliseconds`.
inline void wait(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace ScreenshotSupport
