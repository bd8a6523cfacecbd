#pragma once

#include "HeroEffect.h"
#include "HeroNamespace.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>


// The object of a shared move: one item (its children go with it) that stands over the current
// place of its id in the namespace and, when another place takes over, glides there on a spring
// (position and size together), while the layouts around it change. Being one object, it keeps
// its state through the move: a text field keeps its text, cursor and keyboard focus.
// It follows its place's geometry at once while resting, and the place's latest geometry while
// gliding. While no place is current it stays where it was, drawn, so a swap in which the old
// place goes before the new one comes loses nothing; it is hidden only until its first place.
// Two options suit a view whose places come and go with whole screens (the header):
// `restsInPlace` puts the resting view inside its place (drawn, clipped, faded and stacked with
// the place's layout; only while moving does it stand in its own parent), and
// `hiddenWithoutPlace` hides it while no place is current, so the next place is taken at once.
class HeroView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HeroNamespace *heroNamespace READ heroNamespace WRITE setHeroNamespace NOTIFY heroNamespaceChanged)
    Q_PROPERTY(QString heroId READ heroId WRITE setHeroId NOTIFY heroIdChanged)
    // The spring of the move: response in seconds and damping fraction (1: no overshoot).
    Q_PROPERTY(double response READ response WRITE setResponse NOTIFY springChanged)
    Q_PROPERTY(double dampingFraction READ dampingFraction WRITE setDampingFraction NOTIFY springChanged)
    // An ease-in-out of this many milliseconds instead of the spring (0: the spring).
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY springChanged)
    Q_PROPERTY(bool restsInPlace READ restsInPlace WRITE setRestsInPlace NOTIFY optionsChanged)
    Q_PROPERTY(bool hiddenWithoutPlace READ hiddenWithoutPlace WRITE setHiddenWithoutPlace NOTIFY optionsChanged)
    Q_PROPERTY(bool hasPlace READ hasPlace NOTIFY placeChanged)
    Q_PROPERTY(HeroEffect *place READ place NOTIFY placeChanged)
    Q_PROPERTY(bool isMoving READ isMoving NOTIFY isMovingChanged)

public:
    explicit HeroView(QQuickItem *parent = nullptr);
    ~HeroView() override;

    HeroNamespace *heroNamespace() const { return m_namespace; }
    void setHeroNamespace(HeroNamespace *heroNamespace);
    QString heroId() const { return m_id; }
    void setHeroId(const QString &id);
    double response() const { return m_response; }
    void setResponse(double response);
    double dampingFraction() const { return m_dampingFraction; }
    void setDampingFraction(double dampingFraction);
    int duration() const { return m_duration; }
    void setDuration(int milliseconds);
    bool restsInPlace() const { return m_restsInPlace; }
    void setRestsInPlace(bool rests);
    bool hiddenWithoutPlace() const { return m_hiddenWithoutPlace; }
    void setHiddenWithoutPlace(bool hidden);
    bool hasPlace() const { return m_place != nullptr; }
    HeroEffect *place() const { return m_place; }
    bool isMoving() const { return m_move.state() == QAbstractAnimation::Running; }

    // The current place's rectangle in this item's parent's coordinates.
    QRectF placeFrame() const;

signals:
    void heroNamespaceChanged();
    void heroIdChanged();
    void springChanged();
    void optionsChanged();
    void placeChanged();
    void isMovingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void registerView(HeroNamespace *from, const QString &previousId);
    void takeCurrentPlace();
    void watchFrames();
    void watchGeometry();
    void followPlace();
    void settle();
    void standIn(QQuickItem *parent);
    void updateMoveDuration();
    void stepMove();
    void setFrame(const QRectF &frame);

    QPointer<HeroNamespace> m_namespace;
    QString m_id;
    double m_response = 0.55;
    double m_dampingFraction = 0.85;
    int m_duration = 0;
    bool m_restsInPlace = false;
    bool m_hiddenWithoutPlace = false;
    // The parent its host gave it, where it stands while moving or without a place.
    QPointer<QQuickItem> m_home;
    bool m_changingParent = false;
    QPointer<HeroEffect> m_place;
    bool m_wasPlaced = false;
    QRectF m_moveStart;
    QVariantAnimation m_move;
    QList<QMetaObject::Connection> m_geometryConnections;
    QMetaObject::Connection m_namespaceConnection;
    QMetaObject::Connection m_frameConnection;
};
