/*
 * Owns one ToastModifier for the current pair of target and property. Changing either one discards
 * it and builds a new one, once both are set and the property exists on the target.
 */
#include "ToastBinding.h"

#include "ToastModifier.h"

#include <QDebug>

ToastBinding::ToastBinding(QObject *parent) : QObject(parent) {}

// Defined here, where ToastModifier is a complete type, because the unique_ptr member must be able
// to delete it.
ToastBinding::~ToastBinding() = default;

void ToastBinding::setTarget(QObject *target)
{
    if (m_target == target)
        return;
    m_target = target;
    rebind();
    emit bindingChanged();
}

void ToastBinding::setProperty(const QString &property)
{
    if (m_property == property)
        return;
    m_property = property;
    rebind();
    emit bindingChanged();
}

bool ToastBinding::hasPendingDismissal() const
{
    return m_modifier && m_modifier->hasPendingDismissal();
}

void ToastBinding::rebind()
{
    // The old modifier ends before the new one starts, so two never serve this binding together.
    m_modifier.reset();
    if (!m_target || m_property.isEmpty())
        return;
    if (m_target->metaObject()->indexOfProperty(m_property.toLatin1().constData()) < 0) {
        qWarning().noquote() << "🍞 ToastBinding: no property" << m_property << "on"
                             << m_target->metaObject()->className();
        return;
    }
    m_modifier = std::make_unique<ToastModifier>(m_target.data(), m_property.toLatin1().constData());
    connect(m_modifier.get(), &ToastModifier::pendingDismissalChanged, this,
            &ToastBinding::pendingDismissalChanged);
    emit pendingDismissalChanged();
}
