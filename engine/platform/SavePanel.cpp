/*
 * Holds the installed panel in one plain pointer; setShared() overwrites it without deleting the
 * previous panel.
 */
#include "SavePanel.h"

namespace {
SavePanel *sharedPanel = nullptr;
}

SavePanel *SavePanel::shared()
{
    return sharedPanel;
}

void SavePanel::setShared(SavePanel *panel)
{
    sharedPanel = panel;
}
