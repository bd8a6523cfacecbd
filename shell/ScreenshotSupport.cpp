/*
 * Loads QML text into a view, lets the event loop run for a while and saves the window as an image
 * file. A program calls prepare() first, then load(), wait() for the view to settle, and save(),
 * which reports each result on the console as well as in its return value.
 */
#include "ScreenshotSupport.h"

#include "Theme.h"
#include "ZelbitApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>

void ScreenshotSupport::Pictures::prepare() const
{
    QDir().mkpath(folder);
    ZelbitApp::loadBundleFonts();
}

bool ScreenshotSupport::Pictures::save(QQuickWindow *window, const QString &name) const
{
    // All three values go into one arg() call, so a percent sign inside a name is not taken for a
    // placeholder.
    return ScreenshotSupport::save(window, QDir(folder).filePath(QStringLiteral("%1-%2-%3.png").arg(prefix, name, scheme)));
}

void ScreenshotSupport::wait(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Events are processed here, not slept through, so animations and timers advance. A slow
    // handler can make the wait longer than asked.
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool ScreenshotSupport::save(QQuickWindow *window, const QString &path)
{
    const QImage image = window->grabWindow();
    const bool ok = !image.isNull() && image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

std::unique_ptr<QQuickView> ScreenshotSupport::load(const QByteArray &qml, QSize size, const QVariantMap &properties)
{
    auto quickView = std::make_unique<QQuickView>();
    // The import path and the initial properties must be set before setSource(), which creates the
    // root object.
    quickView->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    quickView->setColor(Theme::namedColor(Theme::Named::Background, Theme::applicationIsDark()));
    quickView->setResizeMode(QQuickView::SizeRootObjectToView);
    quickView->setInitialProperties(properties);
    // The view loads from a URL, so the text goes through a file. The process id keeps programs
    // running side by side apart; a later load in the same process overwrites the file.
    const QString file = QDir::temp().filePath(QStringLiteral("tovik-screen-%1.qml").arg(QCoreApplication::applicationPid()));
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(qml);
    out.close();
    quickView->setSource(QUrl::fromLocalFile(file));
    if (quickView->status() != QQuickView::Ready) {
        for (const auto &error : quickView->errors())
            std::printf("QML error: %s\n", qPrintable(error.toString()));
        return nullptr;
    }
    quickView->resize(size);
    quickView->show();
    return quickView;
}
