#include "HeroEffect.h"

#include "HeroNamespace.h"
#include "HeroView.h"

HeroEffect::HeroEffect(QQuickItem *parent) : QQuickItem(parent) {}

HeroEffect::~HeroEffect()
{
    if (m_registeredIn)
        m_registeredIn->removePlace(m_registeredId, this);
}

void HeroEffect::setHeroNamespace(HeroNamespace *heroNamespace)
{
    if (m_namespace == heroNamespace)
        return;
    m_namespace = heroNamespace;
    disconnect(m_namespaceConnection);
    if (m_namespace) {
        m_namespaceConnection = connect(m_namespace, &HeroNamespace::viewChanged, this, [this](const QString &id) {
            if (id == m_id)
                followView();
        });
    }
    refreshRegistration();
    followView();
    emit heroNamespaceChanged();
}

void HeroEffect::setHeroId(const QString &id)
{
    if (m_id == id)
        return;
    m_id = id;
    refreshRegistration();
    followView();
    emit heroIdChanged();
}

void HeroEffect::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        refreshRegistration();
}

// Whether the place and every item above it are shown. Asked of the whole chain because while
// an item joins a new parent, Qt tells it of the new window before it works out whether the item
// is still visible there: a layout built outside the window and put into a hidden host still
// reads as visible at that moment, while its new parent already reads as hidden.
bool HeroEffect::isShownInWindow() const
{
    if (!window())
        return false;
    for (const QQuickItem *item = this; item; item = item->parentItem()) {
        if (!item->isVisible())
            return false;
    }
    return true;
}

// A source while on screen: a place that left the window or was hidden hands the view back.
void HeroEffect::refreshRegistration()
{
    const bool onScreen = isShownInWindow();
    const bool wanted = m_namespace && !m_id.isEmpty() && onScreen;
    if (wanted && m_registeredIn == m_namespace && m_registeredId == m_id)
        return;
    unregister();
    if (!wanted)
        return;
    m_registeredIn = m_namespace;
    m_registeredId = m_id;
    m_namespace->addPlace(m_id, this);
    emit isSourceChanged();
}

void HeroEffect::unregister()
{
    if (!m_registeredIn)
        return;
    QPointer<HeroNamespace> from = m_registeredIn;
    m_registeredIn = nullptr;
    from->removePlace(m_registeredId, this);
    emit isSourceChanged();
}

void HeroEffect::followView()
{
    for (const auto &connection : std::as_const(m_viewConnections))
        disconnect(connection);
    m_viewConnections.clear();
    const bool hadView = m_view;
    m_view = m_namespace && !m_id.isEmpty() ? m_namespace->view(m_id) : nullptr;
    if (hadView != bool(m_view))
        emit hasViewChanged();
    if (m_view) {
        m_viewConnections = {
            connect(m_view, &QQuickItem::implicitWidthChanged, this, &HeroEffect::takeViewSize),
            connect(m_view, &QQuickItem::implicitHeightChanged, this, &HeroEffect::takeViewSize),
        };
    }
    takeViewSize();
}

void HeroEffect::takeViewSize()
{
    setImplicitSize(m_view ? m_view->implicitWidth() : 0, m_view ? m_view->implicitHeight() : 0);
}
