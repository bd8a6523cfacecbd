/*
 * Sends an address to the installed handler, or to the desktop when there is none, and turns a
 * refusal into a toast. QML reads and clears that toast through a QVariant property, where an
 * invalid variant stands for no toast.
 */
#include "DesktopUrlOpener.h"

#include "Diagnostics.h"

#include <QDesktopServices>
#include <QJSEngine>
#include <QQmlEngine>

DesktopUrlOpener &DesktopUrlOpener::shared()
{
    static DesktopUrlOpener opener;
    return opener;
}

DesktopUrlOpener *DesktopUrlOpener::create(QQmlEngine *, QJSEngine *)
{
    DesktopUrlOpener *opener = &shared();
    // The opener is a static object, so the QML engine must not take ownership and delete it.
    QJSEngine::setObjectOwnership(opener, QJSEngine::CppOwnership);
    return opener;
}

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    const bool opened = m_handler ? m_handler(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        Diagnostics::print(QStringLiteral("⚠️ DesktopUrlOpener: No handler opened ") + url.toString());
        m_toast = notOpenedToast(url);
        emit toastChanged();
    }
    return opened;
}

Toast DesktopUrlOpener::notOpenedToast(const QUrl &url)
{
    return Toast{Toast::Warning,
                 QStringLiteral("No program on this computer opens this address: ") + url.toString(QUrl::FullyEncoded),
                 6.0};
}

QVariant DesktopUrlOpener::toastVariant() const
{
    return m_toast ? QVariant::fromValue(*m_toast) : QVariant();
}

void DesktopUrlOpener::setToastVariant(const QVariant &toast)
{
    std::optional<Toast> value;
    // A value of another type, such as undefined from QML, leaves this empty and so clears the
    // toast.
    if (toast.metaType() == QMetaType::fromType<Toast>())
        value = toast.value<Toast>();
    if (value == m_toast)
        return;
    m_toast = value;
    emit toastChanged();
}
