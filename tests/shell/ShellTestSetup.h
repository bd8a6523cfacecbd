#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

extern void qml_register_types_Tovik_Kit();
extern void qml_register_types_Tovik_Shell();
extern void qml_register_types_Tovik_Chat();

// What a shell test needs before it builds the app's views: test paths for settings and data,
// the bundle of this build folder (the tests run from <build>/tests/shell) and the QML types.
inline void prepareShellTest()
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("TOVIK_RESOURCES_DIR",
            QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/../../Tovik.app/Contents/Resources")));
    qml_register_types_Tovik_Kit();
    qml_register_types_Tovik_Shell();
    qml_register_types_Tovik_Chat();
}
