#pragma once

#include "UrlOpener.h"

// Opens URLs with the desktop's default handler (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};
