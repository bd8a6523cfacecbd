#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The product's terms-of-use and privacy-policy pages (their addresses are settings of the
// app) and the actions that open them in the default browser.
class ProductPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static QUrl termsOfUseUrl();
    static QUrl privacyPolicyUrl();

    // Open the page with the desktop's handler; nothing happens for an address that does not
    // parse or without an installed opener.
    Q_INVOKABLE static void openTermsOfUsePage();
    Q_INVOKABLE static void openPrivacyPolicyPage();
};
