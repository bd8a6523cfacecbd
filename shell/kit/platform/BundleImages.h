#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The bundle's images by name ("promo_logo", "menu-icon", "zelbit_qrcode"): SVG files in the
// Images folder of the bundle's resources.
class BundleImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QUrl url(const QString &name);
    static QString path(const QString &name);
};
