#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The compact layout's drawer: the chat card pushed 0 (closed) to 300 (open) points to the
// right. A drag follows the finger from the resting offset; on release a fling of more than 50
// points opens or closes it, else the release position decides (150 or more opens). Each move
// carries the duration and curve the view animates it with: the full 0.2 s scaled by the share
// of the way still to travel, linear after a drag, ease-in-out when a chosen chat closes it.
class CompactDrawer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double translationX READ translationX NOTIFY translationChanged)
    Q_PROPERTY(double lastTranslationX READ lastTranslationX NOTIFY translationChanged)
    Q_PROPERTY(double animationSeconds READ animationSeconds NOTIFY translationChanged)
    Q_PROPERTY(bool easeInOut READ easeInOut NOTIFY translationChanged)
    Q_PROPERTY(double openDrawerDuration READ openDrawerDuration CONSTANT)
    Q_PROPERTY(double openWidth READ openWidth CONSTANT)

public:
    static constexpr double openOffset = 300;
    static constexpr double flingThreshold = 50;
    static constexpr double openDuration = 0.2;
    // Deceleration rate per millisecond used to project a release velocity to its end point.
    static constexpr double decelerationRate = 0.998;

    using QObject::QObject;

    double translationX() const { return m_translationX; }
    double lastTranslationX() const { return m_lastTranslationX; }
    double animationSeconds() const { return m_animationSeconds; }
    bool easeInOut() const { return m_easeInOut; }
    double openDrawerDuration() const { return openDuration; }
    double openWidth() const { return openOffset; }

    // Runs on every change of the drag translation, including its return to 0 after the drag.
    Q_INVOKABLE void onDrawerDragChanged(double dragWidth);
    // `fling` is the predicted end location x minus the current location x.
    Q_INVOKABLE void onDrawerDragEnded(double fling);
    Q_INVOKABLE void setDrawerOffset(double offset);
    // Closes in 0.2 s with ease-in-out, from any offset (after a chat was chosen).
    Q_INVOKABLE void closeAfterSelection();

    // How far past the release point a drag with this velocity (points per second) would glide.
    Q_INVOKABLE static double projectedFling(double velocityX);

    // The card's look at an offset.
    Q_INVOKABLE static double cornerRadius(double translationX) { return translationX / openOffset * 12; }
    Q_INVOKABLE static double shadowOpacity(double translationX) { return 0.1 * (translationX / openOffset); }
    Q_INVOKABLE static double cardScale(double translationX) { return 1 - 0.05 * translationX / openOffset; }

signals:
    void translationChanged();

private:
    void moveTo(double offset, double seconds, bool easeInOut);

    double m_translationX = 0;
    double m_lastTranslationX = 0;
    double m_animationSeconds = 0;
    bool m_easeInOut = false;
};
