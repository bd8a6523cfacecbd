#pragma once

// The QML engine the chat benchmarks share, as the app has one: types a first answer loaded stay
// loaded for the next.

#include <QQmlEngine>

inline QQmlEngine &appQmlEngine()
{
    static QQmlEngine *shared = [] {
        auto *created = new QQmlEngine;
        created->addImportPath(QStringLiteral("qrc:/qt/qml"));
        return created;
    }();
    return *shared;
}
