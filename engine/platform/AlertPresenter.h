#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// A modal alert as the engine asks for it; the shell draws it.
struct AlertRequest {
    enum class Style { Informational, Warning, Critical };

    QString messageText;
    QString informativeText;
    Style style = Style::Informational;
    QString iconSymbol;             // a system symbol name, e.g. "shield.checkered"; may be empty
    QString iconDescription;        // accessibility description of the icon
    QStringList buttons;            // in order; the first is the default button
};

// Shows alerts for the engine. The choice comes back as the index of the pressed button
// in AlertRequest::buttons, or -1 when the alert was dismissed without a button.
class AlertPresenter {
public:
    using Choice = std::function<void(int buttonIndex)>;

    virtual ~AlertPresenter() = default;
    virtual void present(const AlertRequest &request, Choice onChoice) = 0;

    // The process-wide presenter (none until the shell installs one). Not owned.
    static AlertPresenter *shared();
    static void setShared(AlertPresenter *presenter);
};
