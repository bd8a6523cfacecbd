#include "HeroView.h"

#include "HeroEffect.h"
#include "HeroNamespace.h"
#include "SpringCurve.h"

#include <QSet>

#include <cmath>

HeroView::HeroView(QQuickItem *parent) : QQuickItem(parent)
{
    setVisible(false);  // until its first place
    m_move.setStartValue(0.0);
    m_move.setEndValue(1.0);
    m_move.setDuration(int(std::ceil(SpringCurve::settleTime(m_response, m_dampingFraction) * 1000)));
    connect(&m_move, &QVariantAnimation::valueChanged, this, &HeroView::stepMove);
    connect(&m_move, &QAbstractAnimation::stateChanged, this, &HeroView::isMovingChanged);
    connect(&m_move, &QAbstractAnimation::finished, this, &HeroView::followPlace);
}

HeroView::~HeroView()
{
    for (const auto &connection : std::as_const(m_geometryConnections))
        disconnect(connection);
    disconnect(m_namespaceConnection);
    if (m_namespace)
        m_namespace->removeView(m_id, this);
}

void HeroView::setHeroNamespace(HeroNamespace *heroNamespace)
{
    if (m_namespace == heroNamespace)
        return;
    HeroNamespace *previous = m_namespace;
    m_namespace = heroNamespace;
    registerView(previous, m_id);
    emit heroNamespaceChanged();
}

void HeroView::setHeroId(const QString &id)
{
    if (m_id == id)
        return;
    const QString previous = m_id;
    m_id = id;
    registerView(m_namespace, previous);
    emit heroIdChanged();
}

void HeroView::setResponse(double response)
{
    if (m_response == response)
        return;
    m_response = response;
    m_move.setDuration(int(std::ceil(SpringCurve::settleTime(m_response, m_dampingFraction) * 1000)));
    emit springChanged();
}

void HeroView::setDampingFraction(double dampingFraction)
{
    if (m_dampingFraction == dampingFraction)
        return;
    m_dampingFraction = dampingFraction;
    m_move.setDuration(int(std::ceil(SpringCurve::settleTime(m_response, m_dampingFraction) * 1000)));
    emit springChanged();
}

void HeroView::registerView(HeroNamespace *from, const QString &previousId)
{
    disconnect(m_namespaceConnection);
    if (from)
        from->removeView(previousId, this);
    if (m_namespace && !m_id.isEmpty()) {
        m_namespace->setView(m_id, this);
        m_namespaceConnection = connect(m_namespace, &HeroNamespace::currentPlaceChanged, this,
                                        [this](const QString &id) {
                                            if (id == m_id)
                                                takeCurrentPlace();
                                        });
    }
    takeCurrentPlace();
}

QRectF HeroView::placeFrame() const
{
    if (!m_place)
        return QRectF(position(), size());
    return m_place->mapRectToItem(parentItem(), QRectF(0, 0, m_place->width(), m_place->height()));
}

// The first place is taken at once; every later one is reached by a move from wherever the view
// stands, mid-move included.
void HeroView::takeCurrentPlace()
{
    HeroEffect *place = m_namespace && !m_id.isEmpty() ? m_namespace->currentPlace(m_id) : nullptr;
    if (place == m_place)
        return;
    m_place = place;
    watchGeometry();
    if (!m_place) {
        m_move.stop();
    } else if (m_wasPlaced) {
        m_moveStart = QRectF(position(), size());
        m_move.stop();
        m_move.start();
    } else {
        m_wasPlaced = true;
        setFrame(placeFrame());
        setVisible(true);
    }
    emit placeChanged();
}

// The place's rectangle changes when the place or one of its ancestors moves or resizes, and
// this view's own coordinates move with its ancestors; both chains are watched up to the root.
// (Transforms such as Translate are not followed: places are laid out by geometry alone.)
void HeroView::watchGeometry()
{
    for (const auto &connection : std::as_const(m_geometryConnections))
        disconnect(connection);
    m_geometryConnections.clear();
    QSet<QQuickItem *> watched;
    const auto watchChain = [&](QQuickItem *item) {
        for (; item && !watched.contains(item); item = item->parentItem()) {
            watched.insert(item);
            for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                                &QQuickItem::heightChanged})
                m_geometryConnections << connect(item, signal, this, &HeroView::followPlace);
            m_geometryConnections << connect(item, &QQuickItem::scaleChanged, this, &HeroView::followPlace);
            m_geometryConnections << connect(item, &QQuickItem::parentChanged, this, [this] {
                watchGeometry();
                followPlace();
            });
        }
    };
    watchChain(m_place);
    watchChain(parentItem());
}

void HeroView::followPlace()
{
    if (m_place && !isMoving())
        setFrame(placeFrame());
}

// One step of the move: the spring's progress between where the move began and where the place
// is now, so a place still settling into its layout is met where it ends up.
void HeroView::stepMove()
{
    const double seconds = m_move.currentTime() / 1000.0;
    const double progress = SpringCurve::position(m_response, m_dampingFraction, seconds);
    const QRectF target = placeFrame();
    const auto between = [progress](double from, double to) { return from + (to - from) * progress; };
    setFrame(QRectF(between(m_moveStart.x(), target.x()), between(m_moveStart.y(), target.y()),
                    between(m_moveStart.width(), target.width()), between(m_moveStart.height(), target.height())));
}

void HeroView::setFrame(const QRectF &frame)
{
    setPosition(frame.topLeft());
    setSize(frame.size());
}

void HeroView::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged) {
        watchGeometry();
        followPlace();
    }
}
