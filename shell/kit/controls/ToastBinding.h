#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ToastModifier;

// Lets a QML view show the toast held in a store's property: binds the engine's toast timing
// (ToastModifier) to `target`'s property named `property` and exposes whether a dismissal is
// pending. The view draws whatever the property holds.
class ToastBinding : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY bindingChanged)
    Q_PROPERTY(QString property READ property WRITE setProperty NOTIFY bindingChanged)
    Q_PROPERTY(bool hasPendingDismissal READ hasPendingDismissal NOTIFY pendingDismissalChanged)

public:
    explicit ToastBinding(QObject *parent = nullptr);
    ~ToastBinding() override;

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);
    QString property() const { return m_property; }
    void setProperty(const QString &property);
    bool hasPendingDismissal() const;

signals:
    void bindingChanged();
    void pendingDismissalChanged();

private:
    void rebind();

    QPointer<QObject> m_target;
    QString m_property;
    std::unique_ptr<ToastModifier> m_modifier;
};
