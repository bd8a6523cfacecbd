#pragma once

#include <QObject>
#include <QPair>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The launch screen's timed steps, each measured from start(): phase 1 (the loading indicator
// shows) at 1.0 s, phase 2 (the header shrinks and the indicator fades) at 1.8 s, and the launch
// complete at 2.5 s. The steps are never cancelled; completion happens once.
class LaunchSequence : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int animationPhase READ animationPhase WRITE setAnimationPhase NOTIFY animationPhaseChanged)
    Q_PROPERTY(bool isLaunchComplete READ isLaunchComplete NOTIFY launchCompleted)
    Q_PROPERTY(double timeScale READ timeScale WRITE setTimeScale NOTIFY timeScaleChanged)

public:
    static constexpr double phaseOneSeconds = 1.0;
    static constexpr double phaseTwoSeconds = 1.8;
    static constexpr double completeSeconds = 2.5;

    explicit LaunchSequence(QObject *parent = nullptr);

    // The phase the sequence is in `seconds` after its start (3 = complete).
    static int phaseAt(double seconds);

    // The launch screen stacks a spacer, the header, a spacer and (from phase 1) the loading
    // group. Both spacers are flexible: they share the height the header and the loading group
    // leave free equally, but neither gets less than its minimum (0 above and 40 below the
    // header before phase 2, 40 above and 0 below from phase 2). Returns {above, below}.
    static QPair<double, double> spacerLengths(int phase, double available, double contentHeight);
    Q_INVOKABLE static double spacerAbove(int phase, double available, double contentHeight)
    {
        return spacerLengths(phase, available, contentHeight).first;
    }
    Q_INVOKABLE static double spacerBelow(int phase, double available, double contentHeight)
    {
        return spacerLengths(phase, available, contentHeight).second;
    }

    int animationPhase() const { return m_phase; }
    void setAnimationPhase(int phase);
    bool isLaunchComplete() const { return m_complete; }
    // Multiplies the step times (1 in the app; screenshots and tests shorten it).
    double timeScale() const { return m_timeScale; }
    void setTimeScale(double scale);

    Q_INVOKABLE void startLaunchSequence();

signals:
    void animationPhaseChanged();
    void launchCompleted();
    void timeScaleChanged();

private:
    void schedule(double seconds, void (LaunchSequence::*step)());
    void enterPhaseOne() { setAnimationPhase(1); }
    void enterPhaseTwo() { setAnimationPhase(2); }
    void complete();

    int m_phase = 0;
    bool m_complete = false;
    bool m_started = false;
    double m_timeScale = 1;
};
