#include "GalacticStarsBackground.h"

#include "Palette.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <algorithm>
#include <array>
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
    // Premultiplied colour of the gradient at a fraction of the radius, as 0...255 floats.
    struct Premultiplied { float r, g, b, a; };
    auto at = [&](double t) -> Premultiplied {
        double r, g, b, a;
        if (t < 0.5) {
            const double k = t / 0.5;
            r = orange.redF() + (deep.redF() - orange.redF()) * k;
            g = orange.greenF() + (deep.greenF() - orange.greenF()) * k;
            b = orange.blueF() + (deep.blueF() - orange.blueF()) * k;
            a = 0.08 + (0.05 - 0.08) * k;
        } else {
            r = deep.redF(), g = deep.greenF(), b = deep.blueF();
            a = 0.05 * (1 - (t - 0.5) / 0.5);
        }
        return {float(r * a * 255), float(g * a * 255), float(b * a * 255), float(a * 255)};
    };
    // The gradient sampled finely once (it depends only on the distance), and a fixed tile of
    // noise for the dithering.
    constexpr int samples = 1024;
    std::array<Premultiplied, samples + 1> ramp;
    for (int i = 0; i <= samples; ++i)
        ramp[i] = at(double(i) / samples);
    static const std::array<float, 64 * 64> noise = [] {
        std::array<float, 64 * 64> tile{};
        QRandomGenerator random(7);
        for (float &value : tile)
            value = float(random.generateDouble()) - 0.5f;
        return tile;
    }();
    const int top = std::max(0, int(center.y() - radius));
    const int bottom = std::min(image.height(), int(std::ceil(center.y() + radius)) + 1);
    const int left = std::max(0, int(center.x() - radius));
    const int right = std::min(image.width(), int(std::ceil(center.x() + radius)) + 1);
    auto channel = [](float value, float dither) { return std::clamp(int(value + dither + 0.5f), 0, 255); };
    for (int y = top; y < bottom; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - center.y();
        for (int x = left; x < right; ++x) {
            const double dx = x + 0.5 - center.x();
            const double t = std::sqrt(dx * dx + dy * dy) / radius;
            if (t >= 1)
                continue;
            const Premultiplied &c = ramp[int(t * samples)];
            const float dither = noise[(y & 63) * 64 + (x & 63)];
            const int alpha = channel(c.a, dither);
            line[x] = qRgba(std::min(channel(c.r, dither), alpha), std::min(channel(c.g, dither), alpha),
                            std::min(channel(c.b, dither), alpha), alpha);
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

GalacticStarsBackground::GalacticStarsBackground(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_darkScheme(Palette::applicationIsDark())
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

QImage GalacticStarsBackground::render(const StarField &field, const QSize &pixelSize, qreal devicePixelRatio, bool darkScheme)
{
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    if (pixelSize.isEmpty())
        return image;
    const QSizeF size = QSizeF(pixelSize) / devicePixelRatio;
    if (drawsGlow(darkScheme))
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
    if (m_cache.size() != pixels || m_cacheDark != m_darkScheme) {
        m_cache = render(m_field, pixels, ratio, m_darkScheme);
        m_cacheDark = m_darkScheme;
        ++m_renderCount;
        emit rendered();
    }
    painter->drawImage(QPointF(0, 0), m_cache);
}

void GalacticStarsBackground::setDarkScheme(bool dark)
{
    if (dark == m_darkScheme)
        return;
    m_darkScheme = dark;
    emit darkSchemeChanged();
    update();
}

void GalacticStarsBackground::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}
