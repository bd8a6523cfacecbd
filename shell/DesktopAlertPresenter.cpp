/*
 * Queues alert requests and exposes the one in front to QML as plain properties. The front entry
 * is the alert on show; answering removes it, which brings up the next, and then passes the choice
 * to the callback stored with it. All the properties share one change signal, so it must be
 * emitted whenever the front entry changes.
 */
#include "DesktopAlertPresenter.h"

#include <QJSEngine>
#include <QQmlEngine>

DesktopAlertPresenter &DesktopAlertPresenter::shared()
{
    static DesktopAlertPresenter presenter;
    return presenter;
}

DesktopAlertPresenter *DesktopAlertPresenter::create(QQmlEngine *, QJSEngine *)
{
    DesktopAlertPresenter *presenter = &shared();
    // The presenter is a function-local static, so the QML engine must not take ownership and
    // delete it.
    QJSEngine::setObjectOwnership(presenter, QJSEngine::CppOwnership);
    return presenter;
}

void DesktopAlertPresenter::present(const AlertRequest &request, Choice onChoice)
{
    m_pending.append({request, std::move(onChoice)});
    // Only a request that lands in an empty queue changes what is shown; later ones wait silently
    // behind it.
    if (m_pending.size() == 1)
        emit currentChanged();
}

QString DesktopAlertPresenter::messageText() const
{
    // The guard is needed because first() requires a non-empty list, and bindings also read this
    // after the last alert has gone.
    return hasAlert() ? m_pending.first().request.messageText : QString();
}

QString DesktopAlertPresenter::informativeText() const
{
    return hasAlert() ? m_pending.first().request.informativeText : QString();
}

QString DesktopAlertPresenter::symbol() const
{
    return hasAlert() ? m_pending.first().request.iconSymbol : QString();
}

QString DesktopAlertPresenter::symbolDescription() const
{
    return hasAlert() ? m_pending.first().request.iconDescription : QString();
}

QString DesktopAlertPresenter::style() const
{
    if (!hasAlert())
        return QString();
    switch (m_pending.first().request.style) {
    case AlertRequest::Style::Informational: return QStringLiteral("informational");
    case AlertRequest::Style::Warning: return QStringLiteral("warning");
    case AlertRequest::Style::Critical: return QStringLiteral("critical");
    }
    // Reached only by a style value outside the three enumerators.
    return QStringLiteral("informational");
}

QVariantList DesktopAlertPresenter::buttons() const
{
    QVariantList list;
    if (!hasAlert())
        return list;
    QStringList titles = m_pending.first().request.buttons;
    // An alert always has a way out.
    if (titles.isEmpty())
        titles.append(QStringLiteral("OK"));
    for (qsizetype i = 0; i < titles.size(); ++i) {
        list.append(QVariantMap{{QStringLiteral("text"), titles.at(i)},
                                {QStringLiteral("kind"), i == 0 ? QStringLiteral("default") : QStringLiteral("plain")}});
    }
    return list;
}

void DesktopAlertPresenter::answer(int buttonIndex)
{
    if (!hasAlert())
        return;
    // Taken out of the queue before the callback runs, so a callback that calls present() finds
    // the queue already moved on.
    Pending answered = m_pending.takeFirst();
    // With two buttons, 0 and 1 pass through while 2 or -5 becomes -1.
    const int count = int(qMax<qsizetype>(1, answered.request.buttons.size()));
    // A plain "OK" stands in for an alert asked for without buttons: its answer is -1 too.
    const int choice = buttonIndex >= 0 && buttonIndex < count && !answered.request.buttons.isEmpty() ? buttonIndex : -1;
    emit currentChanged();
    if (answered.onChoice)
        answered.onChoice(choice);
}
