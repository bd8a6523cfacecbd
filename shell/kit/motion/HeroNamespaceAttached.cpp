/*
 * Lets one object publish a namespace for its window and the others there read it, through a
 * static map keyed by window and a set of the live attached objects. A new value or window
 * withdraws the old entry, updates the field, then publishes again; readers in the window are
 * signalled and look the map up anew.
 */
#include "HeroNamespaceAttached.h"

#include "HeroNamespace.h"

#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace {

// The namespace each window shares, and every attached object, so that readers in a window hear
// when its namespace comes or goes.
QHash<QQuickWindow *, QPointer<HeroNamespace>> &sharedByWindow()
{
    static QHash<QQuickWindow *, QPointer<HeroNamespace>> shared;
    return shared;
}

QSet<HeroNamespaceAttached *> &allAttached()
{
    static QSet<HeroNamespaceAttached *> attached;
    return attached;
}

} // namespace

HeroNamespaceAttached::HeroNamespaceAttached(QObject *attachee) : QObject(attachee)
{
    allAttached().insert(this);
    // An attachee that is not an item gets no window here, so a namespace set on it is seen
    // through itself alone.
    if (auto *item = qobject_cast<QQuickItem *>(attachee)) {
        m_window = item->window();
        connect(item, &QQuickItem::windowChanged, this, &HeroNamespaceAttached::moveToWindow);
    }
}

HeroNamespaceAttached::~HeroNamespaceAttached()
{
    allAttached().remove(this);
    unshare();
}

HeroNamespace *HeroNamespaceAttached::windowNamespace() const
{
    // The object's own namespace wins over the window's, and is returned even without a window.
    if (m_shared)
        return m_shared;
    return m_window ? sharedByWindow().value(m_window).data() : nullptr;
}

void HeroNamespaceAttached::setWindowNamespace(HeroNamespace *heroNamespace)
{
    if (m_shared == heroNamespace)
        return;
    // Must run before m_shared changes, because unshare finds the entry to withdraw by comparing
    // it with the old value.
    unshare();
    m_shared = heroNamespace;
    share();
    emit windowNamespaceChanged();
}

void HeroNamespaceAttached::moveToWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    // Likewise needs the old m_window, which is the key of the entry and the window whose readers
    // are told.
    unshare();
    m_window = window;
    share();
    emit windowNamespaceChanged();
}

void HeroNamespaceAttached::share()
{
    if (!m_window || !m_shared)
        return;
    sharedByWindow().insert(m_window, m_shared);
    // The raw address is captured because the QPointer is already null when destroyed is emitted;
    // it serves only as the key.
    connect(m_window, &QObject::destroyed, this, [window = m_window.data()] { sharedByWindow().remove(window); });
    notifyWindow(m_window);
}

void HeroNamespaceAttached::unshare()
{
    // An entry since replaced by a different namespace stays.
    if (!m_window || !m_shared || sharedByWindow().value(m_window) != m_shared)
        return;
    sharedByWindow().remove(m_window);
    notifyWindow(m_window);
}

void HeroNamespaceAttached::notifyWindow(QQuickWindow *window)
{
    // Loops over a copy, so a handler that creates another attached object does not alter the set
    // being walked.
    const QSet<HeroNamespaceAttached *> attached = allAttached();
    for (HeroNamespaceAttached *reader : attached) {
        // Objects with their own namespace are skipped, as their answer does not depend on the
        // map.
        if (reader->m_window == window && !reader->m_shared)
            emit reader->windowNamespaceChanged();
    }
}
