#pragma once

#include "AlertPresenter.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Shows the engine's alerts in the app's own alert look: the main window lays an AlertDialog
// over itself for the request in front (`hasAlert`, `messageText`, ...) and answers it with
// `answer`. Alerts asked for while one is shown wait their turn. The choice goes back as the
// pressed button's index, or -1 when the alert was closed without one.
class DesktopAlertPresenter final : public QObject, public AlertPresenter
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasAlert READ hasAlert NOTIFY currentChanged)
    Q_PROPERTY(QString messageText READ messageText NOTIFY currentChanged)
    Q_PROPERTY(QString informativeText READ informativeText NOTIFY currentChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY currentChanged)
    Q_PROPERTY(QString symbolDescription READ symbolDescription NOTIFY currentChanged)
    // "informational", "warning" or "critical".
    Q_PROPERTY(QString style READ style NOTIFY currentChanged)
    // {text, kind} per button, in order; the first is the default button ("default").
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY currentChanged)

public:
    // The process-wide presenter that the shell installs and the main window shows; QML gets
    // this one too (hence no public constructor).
    static DesktopAlertPresenter &shared();
    static DesktopAlertPresenter *create(QQmlEngine *, QJSEngine *);

    void present(const AlertRequest &request, Choice onChoice) override;

    bool hasAlert() const { return !m_pending.isEmpty(); }
    QString messageText() const;
    QString informativeText() const;
    QString symbol() const;
    QString symbolDescription() const;
    QString style() const;
    QVariantList buttons() const;

    // The user answered the alert in front: a button's index, or -1. The next one follows.
    Q_INVOKABLE void answer(int buttonIndex);

signals:
    void currentChanged();

private:
    DesktopAlertPresenter() = default;

    struct Pending {
        AlertRequest request;
        Choice onChoice;
    };
    QList<Pending> m_pending;
};
