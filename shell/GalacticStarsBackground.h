#pragma once

#include "StarField.h"

#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QRect>
#include <QtQml/qqmlregistration.h>

// The main window's star field: a faint warm glow and 120 small glowing stars, drawn over the
// content (the root view sets its opacity and keeps it out of hit testing). The picture depends
// only on the size and the colour scheme, so it is rendered once for them into an image and
// rendered again only when one of them changes.
// The window is drawn whole on every frame (a blinking cursor is enough), so the field hands the
// scene graph only the tiles of its picture that hold a star or the glow: the clear rest of the
// window costs nothing per frame instead of being blended over the content every time.
// The dark base gradient of the field is left out on purpose: the field is laid over the content
// in the screen blend mode, where black leaves the content unchanged, so only the light parts
// (glow and stars) show; they are drawn over the content with ordinary alpha.
class GalacticStarsBackground : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int renderCount READ renderCount NOTIFY rendered)
    Q_PROPERTY(bool darkScheme READ darkScheme WRITE setDarkScheme NOTIFY darkSchemeChanged)

public:
    explicit GalacticStarsBackground(QQuickItem *parent = nullptr);

    const StarField &field() const { return m_field; }
    int renderCount() const { return m_renderCount; }
    bool darkScheme() const { return m_darkScheme; }
    void setDarkScheme(bool dark);

    // Draws the field for a size (used by updatePolish() and by tests without a window).
    // The field is laid over the window in the screen blend mode, which lightens: over the dark
    // scheme's background the faint orange glow shows; over the light one screen blending would
    // leave it invisible, and drawn with plain alpha it only shows the steps of its faint ramp
    // as rings, so the light scheme draws the stars alone.
    static bool drawsGlow(bool darkScheme) { return darkScheme; }
    static QImage render(const StarField &field, const QSize &pixelSize, qreal devicePixelRatio, bool darkScheme = true);
    // The parts of a picture that are not clear: disjoint rectangles (in pixels) made of the
    // square tiles of side `tile` that hold a pixel with any alpha, a row of such tiles joined.
    static QList<QRect> paintedTiles(const QImage &image, int tile = 8);

    // The rectangles handed to the scene graph for the current picture (in pixels).
    const QList<QRect> &drawnTiles() const { return m_tiles; }

signals:
    void rendered();
    void darkSchemeChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    // Renders the picture on the window's thread when the size or the scheme changed.
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;

private:
    StarField m_field;
    bool m_darkScheme;
    QImage m_cache;
    bool m_cacheDark = false;  // the scheme m_cache was drawn in
    QList<QRect> m_tiles;      // the painted parts of m_cache
    bool m_textureIsStale = true;
    int m_renderCount = 0;
};
