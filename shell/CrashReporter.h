#pragma once

#include <QString>

// The app's crash reporter: once collection is on, a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) appends one line naming the signal and the time to crashes.log in the app's
// data folder, then lets the signal end the process as it would have. Reports stay on this
// machine.
class CrashReporter
{
public:
    static CrashReporter &shared();

    // Uses the default report file in the app's data folder.
    void configure();
    void configure(const QString &reportFilePath);
    QString reportFilePath() const { return m_path; }

    void setCrashCollectionEnabled(bool enabled);
    bool isCrashCollectionEnabled() const { return m_enabled; }

private:
    CrashReporter() = default;

    QString m_path;
    bool m_enabled = false;
};
