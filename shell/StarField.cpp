/*
 * Draws random stars and computes how each appears for a view size and a set of phases. The
 * constructor fills the list once; sprite() is a pure function of its arguments, so the same input
 * gives the same picture.
 */
#include "StarField.h"

#include <cmath>

namespace {
double uniform(QRandomGenerator &random, double low, double high)
{
    // generateDouble() is in [0, 1); scale the 53-bit integer range to reach the upper bound too.
    const quint64 bits = random.generate64() >> 11;
    return low + (high - low) * (double(bits) / double((quint64(1) << 53) - 1));
}
} // namespace

// The order of the draws matters: changing it gives different stars from the same seeded
// generator.
Star Star::randomStar(QRandomGenerator &random)
{
    Star star;
    star.x = uniform(random, 0, 1);
    star.y = uniform(random, 0, 1);
    star.size = uniform(random, 0.8, 3.5);
    star.opacity = uniform(random, 0.2, 0.7);
    star.animationDelay = uniform(random, 0, 20);
    return star;
}

StarField::StarField()
{
    m_stars.reserve(starCount);
    for (int i = 0; i < starCount; ++i)
        m_stars.append(Star::randomStar(*QRandomGenerator::system()));
}

StarField::StarField(QList<Star> stars) : m_stars(std::move(stars)) {}

StarSprite StarField::sprite(const Star &star, const QSizeF &viewSize, const Phases &phases)
{
    const double w = viewSize.width();
    const double h = viewSize.height();
    const double d = star.animationDelay;
    // With both phases 0, a star at x 0.25, y 0.5 with delay 0 in a 400 by 200 view is placed at
    // (102, 100). The scale is 0.58, so its centre moves to about (143.2, 100).
    const QPointF placed(w * star.x + 2 * std::cos(phases.ultraSlowDrift + d),
                         h * star.y + std::sin(0.3 * phases.ultraSlowDrift + d));
    const double scale = 0.58 + 0.32 * std::sin(0.5 * phases.slowShimmer + d);
    const QPointF middle(w / 2, h / 2);

    StarSprite sprite;
    sprite.scale = scale;
    sprite.center = middle + scale * (placed - middle);
    sprite.diameter = scale * star.size;
    // Runs from -0.22 to 0.78. With phase 0 and delay 5 it is about -0.2, which isVisible()
    // reports as hidden.
    sprite.opacity = 0.28 + 0.5 * std::sin(phases.slowShimmer + d);
    sprite.blurRadius = 0.5 + 0.5 * std::sin(0.2 * phases.slowShimmer + d);
    return sprite;
}
