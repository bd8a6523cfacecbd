/*
 * Keeps, per id, one view and a list of places in order of arrival, and signals the id when either
 * answer changes, so that listeners look it up again. The pointers are guarded: a destroyed place
 * reads as null and is skipped.
 */
#include "HeroNamespace.h"

#include "HeroEffect.h"
#include "HeroView.h"

void HeroNamespace::addPlace(const QString &id, HeroEffect *place)
{
    QList<QPointer<HeroEffect>> &places = m_places[id];
    // A place already listed keeps its position, so adding it again does not make it current.
    if (places.contains(place))
        return;
    places.append(place);
    emit currentPlaceChanged(id);
}

void HeroNamespace::removePlace(const QString &id, HeroEffect *place)
{
    auto found = m_places.find(id);
    if (found == m_places.end())
        return;
    // Read before the removal for comparison: with places A then B, removing A leaves B current
    // and emits nothing, while removing B makes A current and emits.
    HeroEffect *before = currentPlace(id);
    found->removeAll(place);
    found->removeAll(nullptr);
    if (found->isEmpty())
        m_places.erase(found);
    if (currentPlace(id) != before)
        emit currentPlaceChanged(id);
}

HeroEffect *HeroNamespace::currentPlace(const QString &id) const
{
    const QList<QPointer<HeroEffect>> places = m_places.value(id);
    for (auto place = places.crbegin(); place != places.crend(); ++place) {
        if (*place)
            return *place;
    }
    return nullptr;
}

void HeroNamespace::setView(const QString &id, HeroView *view)
{
    if (m_views.value(id) == view)
        return;
    m_views.insert(id, view);
    emit viewChanged(id);
}

void HeroNamespace::removeView(const QString &id, HeroView *view)
{
    // A view that was replaced under this id must not take its successor out when it leaves.
    if (m_views.value(id) != view)
        return;
    m_views.remove(id);
    emit viewChanged(id);
}

HeroView *HeroNamespace::view(const QString &id) const
{
    return m_views.value(id);
}
