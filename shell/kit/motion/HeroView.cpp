#include "HeroView.h"

#include "HeroEffect.h"
#include "HeroNamespace.h"
#include "SpringCurve.h"

#include <QEasingCurve>
#include <QQuickWindow>
#include <QSet>

#include <cmath>

HeroView::HeroView(QQuickItem *parent) : QQuickItem(parent), m_home(parent)
{
    setVisible(false);  // until its first place
    m_move.setStartValue(0.0);
    m_move.setEndValue(1.0);
    updateMoveDuration();
    connect(&m_move, &QVariantAnimation::valueChanged, this, &HeroView::stepMove);
    connect(&m_move, &QAbstractAnimation::stateChanged, this, &HeroView::isMovingChanged);
    connect(&m_move, &QAbstractAnimation::finished, this, &HeroView::settle);
    watchFrames();
}

HeroView::~HeroView()
{
    for (const auto &connection : std::as_const(m_geometryConnections))
        disconnect(connection);
    disconnect(m_namespaceConnection);
    disconnect(m_frameConnection);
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
    updateMoveDuration();
    emit springChanged();
}

void HeroView::setDampingFraction(double dampingFraction)
{
    if (m_dampingFraction == dampingFraction)
        return;
    m_dampingFraction = dampingFraction;
    updateMoveDuration();
    emit springChanged();
}

void HeroView::setDuration(int milliseconds)
{
    if (m_duration == milliseconds)
        return;
    m_duration = milliseconds;
    updateMoveDuration();
    emit springChanged();
}

void HeroView::updateMoveDuration()
{
    m_move.setDuration(m_duration > 0 ? m_duration
                                      : int(std::ceil(SpringCurve::settleTime(m_response, m_dampingFraction) * 1000)));
}

void HeroView::setRestsInPlace(bool rests)
{
    if (m_restsInPlace == rests)
        return;
    m_restsInPlace = rests;
    if (!isMoving())
        settle();
    emit optionsChanged();
}

void HeroView::setHiddenWithoutPlace(bool hidden)
{
    if (m_hiddenWithoutPlace == hidden)
        return;
    m_hiddenWithoutPlace = hidden;
    if (m_hiddenWithoutPlace && m_wasPlaced && !m_place) {
        m_wasPlaced = false;
        setVisible(false);
    }
    emit optionsChanged();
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
    if (!m_place) {
        m_move.stop();
        standIn(m_home);
        if (m_hiddenWithoutPlace) {
            m_wasPlaced = false;
            setVisible(false);
        }
    } else if (m_wasPlaced) {
        m_move.stop();
        standIn(m_home);
        m_moveStart = QRectF(position(), size());
        m_move.start();
    } else {
        m_wasPlaced = true;
        settle();
        setVisible(true);
    }
    watchGeometry();
    emit placeChanged();
}

// The place's rectangle changes when the place or one of its ancestors moves or resizes, and
// this view's own coordinates move with its ancestors; both chains are watched up to the root,
// so a change between frames is followed at once. Transforms (Scale, Translate) of those items
// say nothing when they change, so the view also meets its place on every frame the window
// draws, after the animations have stepped (an entering layout springs in through them).
void HeroView::watchFrames()
{
    disconnect(m_frameConnection);
    if (window())
        m_frameConnection = connect(window(), &QQuickWindow::afterAnimating, this, &HeroView::followPlace);
}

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

// At rest: over the place, or inside it when it rests in place.
void HeroView::settle()
{
    if (!m_place)
        return;
    standIn(m_restsInPlace ? m_place.data() : m_home.data());
    setFrame(placeFrame());
}

// Changes the parent and keeps what the window shows: the frame is carried over into the new
// parent's coordinates.
void HeroView::standIn(QQuickItem *parent)
{
    if (!parent || parent == parentItem())
        return;
    const QRectF frame = parentItem() ? parentItem()->mapRectToItem(parent, QRectF(position(), size()))
                                      : QRectF(position(), size());
    m_changingParent = true;
    setParentItem(parent);
    m_changingParent = false;
    setFrame(frame);
}

// One step of the move: the spring's progress between where the move began and where the place
// is now, so a place still settling into its layout is met where it ends up.
void HeroView::stepMove()
{
    const double seconds = m_move.currentTime() / 1000.0;
    const double progress = m_duration > 0
                                ? QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(m_move.currentTime() / double(m_duration))
                                : SpringCurve::position(m_response, m_dampingFraction, seconds);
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
    if (change == ItemSceneChange)
        watchFrames();
    if (change == ItemParentHasChanged) {
        if (!m_changingParent)
            m_home = data.item;
        watchGeometry();
        followPlace();
    }
}
