#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

class QQuickView;
class QQuickWindow;

// Helpers of the programs that render the docs' screenshots.
namespace ScreenshotSupport {

// Where a program's pictures go: <folder>/<prefix>-<name>-<scheme>.png.
struct Pictures {
    QString folder;
    QString prefix;
    QString scheme;  // "light" or "dark", as the program renders it now

    // Makes the folder and loads the bundle's fonts, as every picture program does first.
    void prepare() const;
    // Grabs `window` into the picture `name` and says on the console whether it worked.
    bool save(QQuickWindow *window, const QString &name) const;
};

// Runs the event loop for `milliseconds`.
void wait(int milliseconds);
// Grabs `window` into the PNG file `path` and says on the console whether it worked.
bool save(QQuickWindow *window, const QString &path);
// Shows the QML `qml` (importing from qrc:/qt/qml) in a view of `size` on the scheme's
// background, with `properties` set on its root; none when it does not load.
std::unique_ptr<QQuickView> load(const QByteArray &qml, QSize size, const QVariantMap &properties = {});

} // namespace ScreenshotSupport
