/*
 * Watches a toast property of another object through its NOTIFY signal and clears it after the
 * toast's duration. Each signal leads to a fresh read, a comparison with the last value seen and,
 * for a changed toast, a scheduled dismissal. The dismissal writes null back through the same
 * property, which can bring the signal round again.
 */
#include "ToastModifier.h"

#include <QMetaMethod>

#include <chrono>

namespace {

std::optional<Toast> toastFromVariant(const QVariant &value)
{
    // The type must match exactly: a variant merely convertible to Toast counts as no toast.
    if (value.isValid() && value.canConvert<Toast>() && value.metaType() == QMetaType::fromType<Toast>())
        return value.value<Toast>();
    return std::nullopt;
}

} // namespace

ToastModifier::ToastModifier(QObject *owner, const char *propertyName, QObject *parent,
                             DelayScheduler &scheduler)
    : QObject(parent), m_owner(owner), m_scheduler(scheduler)
{
    const QMetaObject *meta = owner->metaObject();
    m_property = meta->property(meta->indexOfProperty(propertyName));
    Q_ASSERT_X(m_property.isValid() && m_property.hasNotifySignal(), "ToastModifier",
               "the bound toast property needs a NOTIFY signal");
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("boundValueChanged()"));
    connect(owner, m_property.notifySignal(), this, slot);
    // A toast already present when the modifier appears is shown but gets no dismissal.
    m_lastSeen = toast();
}

ToastModifier::~ToastModifier()
{
    if (m_workItem)
        m_scheduler.cancel(*m_workItem);
}

std::optional<Toast> ToastModifier::toast() const
{
    if (!m_owner)
        return std::nullopt;
    return toastFromVariant(m_property.read(m_owner));
}

void ToastModifier::boundValueChanged()
{
    const std::optional<Toast> current = toast();
    if (current == m_lastSeen)
        return; // an equal toast is no change: nothing is rescheduled
    // Stored before showToast, so a repeated signal for the same value stops at the comparison
    // above.
    m_lastSeen = current;
    showToast();
}

void ToastModifier::showToast()
{
    const std::optional<Toast> current = toast();
    if (!current || !(current->duration > 0))
        return;
    if (m_workItem)
        m_scheduler.cancel(*m_workItem);
    // Durations are in seconds, so 1.5 becomes 1500 ms.
    const auto delay = std::chrono::milliseconds(qRound64(current->duration * 1000.0));
    m_workItem = m_scheduler.schedule(delay, this, [this] { dismissToast(); });
    emit pendingDismissalChanged();
}

void ToastModifier::dismissToast()
{
    // If this write signals a change, boundValueChanged records "no toast" and showToast returns
    // early, so nothing new is scheduled.
    if (m_owner)
        m_property.write(m_owner, QVariant());
    clearWorkItem();
}

void ToastModifier::clearWorkItem()
{
    if (!m_workItem)
        return;
    m_scheduler.cancel(*m_workItem);
    m_workItem.reset();
    emit pendingDismissalChanged();
}
