#include "CopyConfirmation.h"

void CopyConfirmation::setConfirmationMs(int milliseconds)
{
    if (milliseconds == m_confirmationMs)
        return;
    m_confirmationMs = milliseconds;
    emit confirmationMsChanged();
}

void CopyConfirmation::press()
{
    setCopied(true);
    // Each press has its own reset; it dies with the button.
    m_scheduler->schedule(std::chrono::milliseconds(m_confirmationMs), this, [this] { setCopied(false); });
}

void CopyConfirmation::setCopied(bool copied)
{
    if (copied == m_isCopied)
        return;
    m_isCopied = copied;
    emit isCopiedChanged();
}
