/*
 * Combines an environment check, a keyword search and a folder probe into one decision about
 * holding a request back. The probe infers access from what can be listed, first in system folders
 * and then in the account's own Library. Nothing is cached, so a later request sees the
 * environment and folders as they are then.
 */
#include "FullDiskAccessGate.h"

#include <QDir>

namespace {

QString accountUserName()
{
    // Without USER, the last part of the home path is taken: /Users/ann gives "ann".
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QDir::home().dirName() : user;
}

// Listing fails when the folder is missing or unreadable; -1 then.
qsizetype listedEntryCount(const QString &path)
{
    QDir dir(path);
    // Keeps "cannot be listed" (-1) apart from "listed but empty" (0), a difference the probe
    // relies on.
    if (!dir.exists() || !dir.isReadable())
        return -1;
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size();
}

} // namespace

FullDiskAccessGate::FullDiskAccessGate(QString fileSystemRoot, QString userName)
    : m_root(std::move(fileSystemRoot)), m_userName(userName.isEmpty() ? accountUserName() : std::move(userName))
{
}

const QStringList &FullDiskAccessGate::fullDiskAccessKeywords()
{
    // Entries must be lower case, because they are searched in lowered text with a case-sensitive
    // match. They match inside words too: "etc" is found in "fetch".
    static const QStringList keywords{
        "scan", "malware", "virus", "security", "audit", "system", "network", "analyze", "check",
        "quarantine", "clean", "organize files", "duplicate", "library", "applications", "users",
        "private", "root", "var", "tmp", "etc", "spotlight", "tcc", "mail", "messages", "safari",
    };
    return keywords;
}

bool FullDiskAccessGate::isSandboxed()
{
    return qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
}

bool FullDiskAccessGate::requiresFullDiskAccess(const QString &request)
{
    const QString lowered = request.toLower();
    for (const QString &keyword : fullDiskAccessKeywords()) {
        if (lowered.contains(keyword))
            return true;
    }
    return false;
}

bool FullDiskAccessGate::probeFullDiskAccess() const
{
    int listable = 0;
    // The folders begin with a slash, so the root is given without a trailing one. An empty folder
    // does not count here, whereas an empty one of the user's folders below does.
    for (const char *folder : {"/private/var/folders/", "/private/var/db/", "/Library/Application Support/"}) {
        if (listedEntryCount(m_root + QLatin1String(folder)) > 0)
            ++listable;
    }
    // Two non-empty system folders settle it without looking at the user's. With one or none, a
    // single listable user folder decides: an empty Mail folder (count 0) is enough, a missing one
    // (-1) is not.
    if (listable >= 2)
        return true;
    bool anyUserFolder = false;
    for (const char *folder : {"/Library/Mail/", "/Library/Messages/", "/Library/Safari/"}) {
        if (listedEntryCount(m_root + QStringLiteral("/Users/") + m_userName + QLatin1String(folder)) >= 0)
            anyUserFolder = true;
    }
    return anyUserFolder;
}

bool FullDiskAccessGate::shouldHoldBack(const QString &request) const
{
    // Short-circuiting leaves the disk probe to last, so it runs just for sandboxed requests that
    // hold a keyword.
    return isSandboxed() && requiresFullDiskAccess(request) && !probeFullDiskAccess();
}

QString FullDiskAccessGate::alertInformativeText()
{
    return QStringLiteral(
        "This operation requires Full Disk Access to work properly. Kelvane needs this permission for "
        "system-wide operations like:\n\n"
        "• Scanning your entire system for malware\n"
        "• Analyzing network and security configurations\n"
        "• Performing comprehensive security audits\n"
        "• Accessing system files and directories\n\n"
        "Basic chat and file operations in your home directory work without this permission.\n\n"
        "Click 'Open Settings' to grant Full Disk Access, or 'Continue Limited' to use basic features only.");
}

QString FullDiskAccessGate::instructionsInformativeText()
{
    return QStringLiteral("In System Settings:\n\n1. Find 'Kelvane' in the list\n2. Toggle the switch to ON\n"
                          "3. Return to Kelvane and try again");
}

QString FullDiskAccessGate::settingsUrl()
{
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
}

QString FullDiskAccessGate::limitedModeNote()
{
    return QStringLiteral("\n\nNote: Running in limited mode (workspace access only). For system-wide operations, "
                          "please grant Full Disk Access in System Settings.");
}
