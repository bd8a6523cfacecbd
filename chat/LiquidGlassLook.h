#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The colours of the liquid glass button by style and hover state: label, the three stops of
// the fill and of the rim, the glow, the light band and the hover scale.
class LiquidGlassLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Style { Primary, Secondary, Danger };
    Q_ENUM(Style)

    using QObject::QObject;

    Q_INVOKABLE static QColor labelColor(int style, bool dark);
    Q_INVOKABLE static QVariantList fillColors(int style, bool hovered, bool dark);
    Q_INVOKABLE static QVariantList rimColors(int style, bool hovered, bool dark);
    Q_INVOKABLE static QColor glowColor(int style);
    Q_INVOKABLE static double glowRadius(bool hovered) { return hovered ? 12 : 6; }
    Q_INVOKABLE static double glowOffset(bool hovered) { return hovered ? 4 : 2; }
    Q_INVOKABLE static double bandOpacity(bool hovered) { return hovered ? 0.3 : 0.15; }
    Q_INVOKABLE static double scale(bool hovered) { return hovered ? 1.02 : 1.0; }
};
