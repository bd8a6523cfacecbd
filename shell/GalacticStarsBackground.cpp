#include "GalacticStarsBackground.h"

#include "Palette.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// The glow: a radial gradient from the system orange at 0.08 through the deep brand orange at
// 0.05 to clear. Its alphas are so low that 8-bit steps would show as rings, so it is computed
// per pixel with a little noise added before rounding (dithering).
void drawGlow(QImage &image, const QSizeF &size, qreal ratio)
{
    const QColor orange = Palette::systemColor(Palette::System::Orange, true);
    const QColor deep = Palette::brandOrangeDeepColor();
    const QPointF center = StarField::glowCenter(size) * ratio;
    const double radius = StarField::glowRadius(size) * ratio;
    if (radius <= 0)
        return;
    struct Stop { double r, g, b, a; };
    const Stop first{orange.redF(), orange.greenF(), orange.blueF(), 0.08};
    const Stop middle{deep.redF(), deep.greenF(), deep.blueF(), 0.05};
    QRandomGenerator noise(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double t = std::hypot(x + 0.5 - center.x(), y + 0.5 - center.y()) / radius;
            if (t >= 1)
                continue;
            Stop c;
            if (t < 0.5) {
                const double k = t / 0.5;
                c = {first.r + (middle.r - first.r) * k, first.g + (middle.g - first.g) * k,
                     first.b + (middle.b - first.b) * k, first.a + (middle.a - first.a) * k};
            } else {
                c = {middle.r, middle.g, middle.b, middle.a * (1 - (t - 0.5) / 0.5)};
            }
            auto channel = [&](double value) {
                const double dithered = value * 255 + noise.generateDouble() - 0.5;
                return std::clamp(int(std::lround(dithered)), 0, 255);
            };
            const int alpha = channel(c.a);
            line[x] = qRgba(std::min(channel(c.r * c.a), alpha), std::min(channel(c.g * c.a), alpha),
                            std::min(channel(c.b * c.a), alpha), alpha);
        }
    }
}

// One star: a circle filled with a white-to-orange radial gradient (end radius 1.5 × size), its
// edge softened by the blur radius. The star's opacity multiplies the whole disc.
void drawStar(QPainter &painter, const Star &star, const StarSprite &sprite)
{
    if (!sprite.isVisible() || sprite.diameter <= 0)
        return;
    const double radius = sprite.diameter / 2;
    const double outer = radius + sprite.blurRadius;
    const double gradientEnd = 1.5 * sprite.diameter;
    const QColor orange = Palette::systemColor(Palette::System::Orange, true);
    auto colourAt = [&](double distance) {
        // The fill gradient at this distance from the centre.
        const double t = std::min(distance / gradientEnd, 1.0);
        const QColor inner = withAlpha(Qt::white, 0.9 * star.opacity);
        const QColor middle = withAlpha(orange, 0.4 * star.opacity);
        auto mix = [](const QColor &a, const QColor &b, double k) {
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * k),
                                    float(a.greenF() + (b.greenF() - a.greenF()) * k),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * k),
                                    float(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
        };
        return t < 0.5 ? mix(inner, middle, t / 0.5) : mix(middle, QColor(255, 255, 255, 0), (t - 0.5) / 0.5);
    };
    QRadialGradient fill(sprite.center, outer);
    fill.setColorAt(0, colourAt(0));
    const double edgeStart = std::max(0.0, radius - sprite.blurRadius) / outer;
    fill.setColorAt(edgeStart, colourAt(std::max(0.0, radius - sprite.blurRadius)));
    fill.setColorAt(1, withAlpha(colourAt(radius), 0));
    painter.setOpacity(std::min(sprite.opacity, 1.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(sprite.center, outer, outer);
    painter.setOpacity(1);
}

} // namespace

GalacticStarsBackground::GalacticStarsBackground(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

QImage GalacticStarsBackground::render(const StarField &field, const QSize &pixelSize, qreal devicePixelRatio)
{
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    if (pixelSize.isEmpty())
        return image;
    const QSizeF size = QSizeF(pixelSize) / devicePixelRatio;
    drawGlow(image, size, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Star &star : field.stars())
        drawStar(painter, star, StarField::sprite(star, size));
    return image;
}

void GalacticStarsBackground::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * ratio).toSize();
    if (m_cache.size() != pixels) {
        m_cache = render(m_field, pixels, ratio);
        ++m_renderCount;
        emit rendered();
    }
    painter->drawImage(QPointF(0, 0), m_cache);
}

void GalacticStarsBackground::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}
