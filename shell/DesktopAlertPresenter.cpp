#include "DesktopAlertPresenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

QMessageBox::Icon iconFor(AlertRequest::Style style)
{
    switch (style) {
    case AlertRequest::Style::Informational: return QMessageBox::Information;
    case AlertRequest::Style::Warning: return QMessageBox::Warning;
    case AlertRequest::Style::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::Information;
}

} // namespace

void DesktopAlertPresenter::present(const AlertRequest &request, Choice onChoice)
{
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Tovik"));
    box->setIcon(iconFor(request.style));
    box->setTextFormat(Qt::PlainText);
    box->setText(request.messageText);
    box->setInformativeText(request.informativeText);
    box->setWindowModality(Qt::ApplicationModal);
    QList<QAbstractButton *> buttons;
    buttons.reserve(request.buttons.size());
    for (const QString &title : request.buttons)
        buttons.append(box->addButton(title, QMessageBox::ActionRole));
    if (!buttons.isEmpty())
        box->setDefaultButton(static_cast<QPushButton *>(buttons.first()));
    else
        box->addButton(QMessageBox::Ok);

    // One answer per alert: the pressed button, or -1 when it closes any other way.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, onChoice, answered](QAbstractButton *button) {
        if (*answered)
            return;
        *answered = true;
        if (onChoice)
            onChoice(int(buttons.indexOf(button)));
    });
    QObject::connect(box, &QMessageBox::finished, box, [onChoice, answered] {
        if (*answered)
            return;
        *answered = true;
        if (onChoice)
            onChoice(-1);
    });
    box->open();
}
