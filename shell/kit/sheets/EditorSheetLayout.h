#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How the conversation editor sheet fits the window. At full size it keeps its gaps of 56 above
// the heading and below Save and a prompt editor 200 tall; in a short window (the app's own
// 600 × 500) the two gaps shrink to 16 and then the prompt editor to 96, so Save stays in view.
// Shorter still, the sheet scrolls.
class EditorSheetLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Everything but the two gaps and the prompt editor: top bar 56, heading 31, 40, name field
    // 50, 20, 36 and Save 50.
    static constexpr double fixedHeight = 56 + 31 + 40 + 50 + 20 + 36 + 50;
    static constexpr double fullGap = 56;
    static constexpr double smallestGap = 16;
    static constexpr double fullPrompt = 200;
    static constexpr double smallestPrompt = 96;

    Q_INVOKABLE static double promptHeight(double availableHeight);
    Q_INVOKABLE static double gapHeight(double availableHeight);
};
