#pragma once

#include <QUrl>

// Opens a web page or a system settings page with the desktop's default handler.
// The shell installs the real one; without it, opening a URL is a console line.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when the desktop accepted the URL.
    virtual bool openUrl(const QUrl &url) = 0;

    // The process-wide opener (none until the shell installs one). Not owned.
    static UrlOpener *shared();
    static void setShared(UrlOpener *opener);
};
