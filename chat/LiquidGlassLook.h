#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The colours of the liquid glass button by style and hover state: label, the three stops of
// the fill and of the rim, the glow, the light band and the hover scale. `hover` runs from 0 (not
// hovered) to 1 (hovered); values between (the hover spring on its way) mix the two linearly.
class LiquidGlassLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Style { Primary, Secondary, Danger };
    Q_ENUM(Style)

    using QObject::QObject;

    Q_INVOKABLE static QColor labelColor(int style, bool dark);
    Q_INVOKABLE static QVariantList fillColors(int style, double hover, bool dark);
    Q_INVOKABLE static QVariantList rimColors(int style, double hover, bool dark);
    Q_INVOKABLE static QColor glowColor(int style);
    Q_INVOKABLE static double glowRadius(double hover) { return between(6, 12, hover); }
    Q_INVOKABLE static double glowOffset(double hover) { return between(2, 4, hover); }
    Q_INVOKABLE static double bandOpacity(double hover) { return between(0.15, 0.3, hover); }
    Q_INVOKABLE static double scale(double hover) { return between(1.0, 1.02, hover); }
    // The value `hover` of the way from `rest` (0) to `hovered` (1).
    static double between(double rest, double hovered, double hover) { return rest + (hovered - rest) * hover; }
};
