#pragma once

#include "SavePanel.h"

// The desktop's modal save dialog, with the request's title, message, name label, proposed
// name and the one accepted file type.
class DesktopSavePanel final : public SavePanel {
public:
    std::optional<QString> run(const SavePanelRequest &request) override;
};
