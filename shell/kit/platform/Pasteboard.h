#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The system clipboard as the views use it.
class Pasteboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Replaces whatever the clipboard held with the text, as plain text only.
    Q_INVOKABLE static void copyToPasteboard(const QString &text);
};
