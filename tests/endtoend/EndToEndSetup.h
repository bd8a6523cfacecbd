#pragma once

// The process set-up the end-to-end tests share: the app as main() starts it, in a temporary
// folder of the test's own, never the machine's home, keyring or network.

#include "ZelbitApp.h"

#include <QQuickWindow>
#include <QtTest>

namespace EndToEndSetup {

// In `dir`: links the bundle's resources into Resources, leaving its Helpers folder empty for the
// agent the test picks (linked as Resources/Helpers/codex); makes a private home and XDG folders;
// points the app at them and at that Resources folder; gives the agent a fake key (and no
// keyring to find another); then does what main() does once per process. Check
// QTest::currentTestFailed() afterwards.
inline void prepareProcess(const QTemporaryDir &dir)
{
    QVERIFY(dir.isValid());
    const QDir bundle(QStringLiteral(TOVIK_BUNDLE_RESOURCES_PATH));
    QVERIFY(QDir().mkpath(dir.filePath("Resources/Helpers")));
    for (const QString &entry : bundle.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != "Helpers")
            QVERIFY(QFile::link(bundle.filePath(entry), dir.filePath("Resources/" + entry)));
    }
    for (const char *folder : {"home", "config", "data", "cache"})
        QVERIFY(QDir().mkpath(dir.filePath(folder)));
    qputenv("HOME", dir.filePath("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    qputenv("TOVIK_RESOURCES_DIR", dir.filePath("Resources").toUtf8());
    qputenv("OPENAI_API_KEY", "sk-fake-key");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no keyring: the key comes from OPENAI_API_KEY

    // What main() does.
    QCoreApplication::setApplicationName(QStringLiteral("Tovik"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tovik"));
    ZelbitApp::loadBundleFonts();
    ZelbitApp::installDesktopServices();
}

// The app's main window: the visible window among the engine's root objects; null when none.
inline QQuickWindow *mainWindow(ZelbitApp &app)
{
    for (QObject *root : app.engine().rootObjects()) {
        if (auto *window = qobject_cast<QQuickWindow *>(root); window && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace EndToEndSetup
