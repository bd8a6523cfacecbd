#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class HeroEffect;
class HeroView;

// A namespace of shared moves (a matched-geometry namespace). Under one id it keeps one view,
// the object that moves (HeroView), and the places where that view may stand (HeroEffect).
// The place that appeared last of those still present is the current one: the view stands
// there, and glides over when another place takes over.
class HeroNamespace : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    void addPlace(const QString &id, HeroEffect *place);
    void removePlace(const QString &id, HeroEffect *place);
    HeroEffect *currentPlace(const QString &id) const;

    // One view per id; a second view for the same id replaces the first.
    void setView(const QString &id, HeroView *view);
    void removeView(const QString &id, HeroView *view);
    HeroView *view(const QString &id) const;

signals:
    void currentPlaceChanged(const QString &id);
    void viewChanged(const QString &id);

private:
    QHash<QString, QList<QPointer<HeroEffect>>> m_places;
    QHash<QString, QPointer<HeroView>> m_views;
};
