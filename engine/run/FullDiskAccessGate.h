#pragma once

#include <QString>
#include <QStringList>

// Decides whether a request must wait for Full Disk Access: only when the app runs sandboxed
// (APP_SANDBOX_CONTAINER_ID is set), the request names system-wide work, and a probe of
// protected folders finds no access. Also holds the texts of the gate's alerts.
class FullDiskAccessGate {
public:
    // Where the probe looks: `fileSystemRoot` is put before every probe folder (empty for "/"),
    // `userName` names the account's folder under /Users.
    explicit FullDiskAccessGate(QString fileSystemRoot = QString(), QString userName = QString());

    static const QStringList &fullDiskAccessKeywords();

    // True when the process environment holds the sandbox marker (any value).
    static bool isSandboxed();

    // True when the lower-cased request contains one of the keywords anywhere.
    static bool requiresFullDiskAccess(const QString &request);

    // True when at least two of the system folders list non-empty, or else when one of the
    // user's protected folders can be listed at all (even empty). Unreadable means no access.
    bool probeFullDiskAccess() const;

    // Hold the request back: sandboxed, system-wide words and no access (tested in that order).
    bool shouldHoldBack(const QString &request) const;

    static QString alertInformativeText();
    static QString instructionsInformativeText();
    static QString settingsUrl();
    static QString limitedModeNote();

private:
    QString m_root;
    QString m_userName;
};
