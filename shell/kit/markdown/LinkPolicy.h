#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Which links of an answer may be opened: only web and mail links, in the user's browser or
// mail program. Everything else (files, scripts, app schemes, relative paths) stays text.
// A link is read as a browser reads the address it is given, so that the link drawn is the
// page a click opens.
class LinkPolicy : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static bool isOpenable(const QUrl &url);
    static bool isOpenable(const QString &url) { return isOpenable(browserUrl(url)); }

    // The address a browser makes of the text: surrounding spaces and control characters
    // dropped, tabs and line breaks inside dropped, backslashes before a web address's query
    // read as slashes, and every character that may not stand as it is percent-encoded (a
    // percent sign that starts no escape included). Invalid when even so it is no address.
    static QUrl browserUrl(const QString &url);

    // Hands the link to the app's URL opener (which says so in a toast when no program opens
    // it) when it is openable; returns whether it was opened.
    Q_INVOKABLE bool open(const QString &url) const;
};
