#pragma once

#include "Toast.h"
#include "UrlOpener.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// Opens URLs with the desktop's default handler (QDesktopServices). When no program takes the
// address, it says so in a toast with the address (`toast`, shown by the app's windows), so a
// link never silently does nothing.
class DesktopUrlOpener final : public QObject, public UrlOpener {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariant toast READ toastVariant WRITE setToastVariant NOTIFY toastChanged)

public:
    // The process-wide opener that the shell installs; QML gets this one too.
    static DesktopUrlOpener &shared();
    static DesktopUrlOpener *create(QQmlEngine *, QJSEngine *);

    bool openUrl(const QUrl &url) override;
    // Replaces the desktop's handler (tests: a desktop with or without a browser); an empty
    // one restores it.
    void setHandler(std::function<bool(const QUrl &)> handler) { m_handler = std::move(handler); }

    // What the toast says when nothing opened `url`.
    static Toast notOpenedToast(const QUrl &url);

    std::optional<Toast> toast() const { return m_toast; }
    QVariant toastVariant() const;
    void setToastVariant(const QVariant &toast);

signals:
    void toastChanged();

private:
    DesktopUrlOpener() = default;

    std::function<bool(const QUrl &)> m_handler;

    std::optional<Toast> m_toast;
};
