#pragma once

#include "StarField.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The main window's star field: a faint warm glow and 120 small glowing stars, drawn over the
// content (the root view sets its opacity and keeps it out of hit testing). The picture depends
// only on the size and the colour scheme, so it is rendered once for them into an image and
// rendered again only when one of them changes.
// The dark base gradient of the field is left out on purpose: the field is laid over the content
// in the screen blend mode, where black leaves the content unchanged, so only the light parts
// (glow and stars) show; they are drawn over the content with ordinary alpha.
class GalacticStarsBackground : public QQuickPaintedItem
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

    // Draws the field for a size (used by paint() and by tests without a window).
    // The field is laid over the window in the screen blend mode, which lightens: over the dark
    // scheme's background the faint orange glow shows; over the light one screen blending would
    // leave it invisible, and drawn with plain alpha it only shows the steps of its faint ramp
    // as rings, so the light scheme draws the stars alone.
    static bool drawsGlow(bool darkScheme) { return darkScheme; }
    static QImage render(const StarField &field, const QSize &pixelSize, qreal devicePixelRatio, bool darkScheme = true);

    void paint(QPainter *painter) override;

signals:
    void rendered();
    void darkSchemeChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    StarField m_field;
    bool m_darkScheme;
    QImage m_cache;
    bool m_cacheDark = false;  // the scheme m_cache was drawn in
    int m_renderCount = 0;
};
