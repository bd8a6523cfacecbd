#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One suggestion of the welcome view: its capsule's label and symbol, and the request it sends.
struct SuggestionItem {
    QUuid id;
    QString title;
    QString icon;
    QString prompt;
    QString category;
};

// The welcome view's six suggestions (built once per process) and its size rules.
class SuggestionItems : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList items READ itemsVariant CONSTANT)

public:
    using QObject::QObject;

    static const QList<SuggestionItem> &all();
    QVariantList itemsVariant() const;

    // Fade-in delay of the capsule at `position` (0 to 5): 0.1 s apart.
    Q_INVOKABLE static double animationDelay(int position) { return 0.1 * position; }
    // Paddings of the welcome view for a space W wide and H high.
    Q_INVOKABLE static double sidePadding(double width);
    Q_INVOKABLE static double headerBottomPadding(double height);
    Q_INVOKABLE static double suggestionsBottomPadding(double height);
    // The welcome view's gaps (above the header, under it, under the suggestions, above the
    // input bar) for `room`, the height left besides the header and the suggestions. Room to
    // spare goes in equal halves to the two flexible gaps (above the header, above the input
    // bar); short of room the gaps give way, the outer ones first, down to small floors.
    Q_INVOKABLE static QVariantList welcomeGaps(double room, double headerPadding, double suggestionsPadding);
};
