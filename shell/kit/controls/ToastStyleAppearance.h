#pragma once

#include "Toast.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one lookup from a toast's style to its symbol and the colour of that symbol.
// QML: ToastStyleAppearance.symbol(toast.type), ToastStyleAppearance.color(toast.type, Theme.dark).
class ToastStyleAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    struct Look {
        QString symbol;  // a SystemSymbols name
        QColor color;
    };

    static Look look(ToastStyle style, bool dark);

    Q_INVOKABLE static QString symbol(int style) { return look(ToastStyle(style), false).symbol; }
    Q_INVOKABLE static QColor color(int style, bool dark) { return look(ToastStyle(style), dark).color; }
};
