#pragma once

#include "DelayScheduler.h"
#include "Toast.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>

#include <optional>

// The timing of a toast shown over a view: bound two-way to an optional-toast property of its
// owner (a QVariant that is null for "no toast" or holds a Toast), it schedules the automatic
// dismissal whenever the bound value changes and clears the property when the time is up.
// At most one dismissal is pending; a newer toast with a positive duration cancels the older
// one; a toast with duration 0 or less schedules nothing and leaves a pending dismissal alone.
class ToastModifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPendingDismissal READ hasPendingDismissal NOTIFY pendingDismissalChanged)

public:
    // Binds to `propertyName` of `owner` (it needs a NOTIFY signal).
    ToastModifier(QObject *owner, const char *propertyName, QObject *parent = nullptr,
                  DelayScheduler &scheduler = DelayScheduler::mainThread());
    ~ToastModifier() override;

    std::optional<Toast> toast() const;
    bool hasPendingDismissal() const { return m_workItem.has_value(); }

    // Runs on every change of the bound value.
    Q_INVOKABLE void showToast();
    // Clears the bound value and forgets the pending dismissal.
    Q_INVOKABLE void dismissToast();

signals:
    void pendingDismissalChanged();

private slots:
    void boundValueChanged();

private:
    void clearWorkItem();

    QPointer<QObject> m_owner;
    QMetaProperty m_property;
    DelayScheduler &m_scheduler;
    std::optional<DelayScheduler::Ticket> m_workItem;
    std::optional<Toast> m_lastSeen;
};
