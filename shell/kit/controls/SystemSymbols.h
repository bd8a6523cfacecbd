#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The one table that maps the app's symbol names (the names the views use, e.g. "trash",
// "plus.bubble") to glyphs of the bundled icon font (Material Icons, Apache-2.0).
// QML draws a symbol with SystemSymbol { name: "trash" }.
class SystemSymbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;

    static QString fontFamily() { return QStringLiteral("Material Icons"); }
    // The glyph for a symbol name; an empty text for an unknown name.
    Q_INVOKABLE static QString glyph(const QString &name);
    Q_INVOKABLE static bool contains(const QString &name);
    static const QHash<QString, char16_t> &table();
};
