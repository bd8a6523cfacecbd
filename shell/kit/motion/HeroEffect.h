#pragma once

#include "HeroNamespace.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class HeroView;

// One place of a shared move: the spot in a layout where the namespace's view for `heroId`
// stands while this place is the current one. Without a namespace the place is inert, as a view
// without the effect. It is a source while it is on screen (in a window and visible), and it
// takes the view's implicit size, so a layout leaves the view its room.
class HeroEffect : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HeroNamespace *heroNamespace READ heroNamespace WRITE setHeroNamespace NOTIFY heroNamespaceChanged)
    Q_PROPERTY(QString heroId READ heroId WRITE setHeroId NOTIFY heroIdChanged)
    Q_PROPERTY(bool isSource READ isSource NOTIFY isSourceChanged)
    // A view of the id exists in the namespace (the host draws nothing of its own here then).
    Q_PROPERTY(bool hasView READ hasView NOTIFY hasViewChanged)

public:
    explicit HeroEffect(QQuickItem *parent = nullptr);
    ~HeroEffect() override;

    HeroNamespace *heroNamespace() const { return m_namespace; }
    void setHeroNamespace(HeroNamespace *heroNamespace);
    QString heroId() const { return m_id; }
    void setHeroId(const QString &id);
    bool isSource() const { return m_registeredIn != nullptr; }
    bool hasView() const { return m_view != nullptr; }

signals:
    void heroNamespaceChanged();
    void heroIdChanged();
    void isSourceChanged();
    void hasViewChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    bool isShownInWindow() const;
    void refreshRegistration();
    void unregister();
    void followView();
    void takeViewSize();

    QPointer<HeroNamespace> m_namespace;
    QString m_id;
    QPointer<HeroNamespace> m_registeredIn;
    QString m_registeredId;
    QPointer<HeroView> m_view;
    QList<QMetaObject::Connection> m_viewConnections;
    QMetaObject::Connection m_namespaceConnection;
};
