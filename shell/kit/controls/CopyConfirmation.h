#pragma once

#include "DelayScheduler.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The state of a copy button: a press shows the confirmation at once, and each press clears it
// again a fixed time after that press, independently of later presses.
class CopyConfirmation : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isCopied READ isCopied NOTIFY isCopiedChanged)
    Q_PROPERTY(int confirmationMs READ confirmationMs WRITE setConfirmationMs NOTIFY confirmationMsChanged)

public:
    using QObject::QObject;

    bool isCopied() const { return m_isCopied; }
    int confirmationMs() const { return m_confirmationMs; }
    void setConfirmationMs(int milliseconds);

    // Shows the confirmation and schedules its end; the caller copies right after.
    Q_INVOKABLE void press();

    // The scheduler that runs the resets (the main thread's timers unless a test swaps it).
    void setScheduler(DelayScheduler &scheduler) { m_scheduler = &scheduler; }

signals:
    void isCopiedChanged();
    void confirmationMsChanged();

private:
    void setCopied(bool copied);

    bool m_isCopied = false;
    int m_confirmationMs = 2000;
    DelayScheduler *m_scheduler = &DelayScheduler::mainThread();
};
