#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Which links of an answer may be opened: only web and mail links, in the user's browser or
// mail program. Everything else (files, scripts, app schemes, relative paths) stays text.
class LinkPolicy : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static bool isOpenable(const QUrl &url);
    static bool isOpenable(const QString &url) { return isOpenable(QUrl(url)); }

    // Opens the link outside the app when it is openable; returns whether it was handed on.
    Q_INVOKABLE bool open(const QString &url) const;
};
