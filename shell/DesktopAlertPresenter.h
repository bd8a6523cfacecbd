#pragma once

#include "AlertPresenter.h"

// Draws the engine's alerts as modal message boxes (plain text, buttons in the requested order,
// the first one the default) and reports the pressed button's index, or -1 when the box was
// closed without a button.
class DesktopAlertPresenter final : public AlertPresenter
{
public:
    void present(const AlertRequest &request, Choice onChoice) override;
};
