#pragma once

#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QSizeF>

// One star of the star background: place as fractions of the view, diameter, brightness and its
// own phase offset (radians, added to every phase).
struct Star {
    double x = 0;              // 0 ... 1 of the width
    double y = 0;              // 0 ... 1 of the height
    double size = 0;           // 0.8 ... 3.5 points
    double opacity = 0;        // 0.2 ... 0.7
    double animationDelay = 0; // 0 ... 20

    // Each field drawn in order, uniformly from its closed range.
    static Star randomStar(QRandomGenerator &random);
};

// How one star is drawn for a view size and the field's phases.
struct StarSprite {
    QPointF center;     // after the scale about the view's centre
    double diameter = 0;
    double opacity = 0; // 0 or less hides the star
    double blurRadius = 0;
    double scale = 0;
    bool isVisible() const { return opacity > 0; }
};

// The star field's geometry: 120 stars and the formulas that place, size, light and blur them.
// The phases stand at 0 in this app (the field stands still), so the drawing depends only on the
// view size and the field is repainted only when that changes.
class StarField
{
public:
    static constexpr int starCount = 120;

    struct Phases {
        double slowShimmer = 0;
        double ultraSlowDrift = 0;
        double globalSpin = 0; // degrees
    };

    StarField(); // 120 random stars from the system generator
    explicit StarField(QList<Star> stars);

    const QList<Star> &stars() const { return m_stars; }

    static StarSprite sprite(const Star &star, const QSizeF &viewSize, const Phases &phases);
    static StarSprite sprite(const Star &star, const QSizeF &viewSize) { return sprite(star, viewSize, Phases()); }
    // The glow's centre and end radius for a view size.
    static QPointF glowCenter(const QSizeF &viewSize) { return {0.3 * viewSize.width(), 0.7 * viewSize.height()}; }
    static double glowRadius(const QSizeF &viewSize) { return 0.6 * viewSize.width(); }

private:
    QList<Star> m_stars;
};
