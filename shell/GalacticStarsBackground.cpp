/*
 * Paints the star field into an image on the CPU and shows it through textured scene graph nodes.
 * A change of size, scheme, window or pixel ratio only requests a polish; updatePolish() then
 * renders m_cache, finds its painted tiles and marks the texture stale. updatePaintNode() later
 * uploads a stale cache and builds one node per tile. m_cache, m_tiles and m_textureIsStale are
 * the hand-over between these two steps, so a new picture has to update all three.
 */
#include "GalacticStarsBackground.h"

#include "Theme.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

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
    const QColor orange = Theme::systemColor(Theme::System::Orange, true);
    const QColor deep = Theme::brandOrangeDeepColor();
    const QPointF center = StarField::glowCenter(size) * ratio;
    const double radius = StarField::glowRadius(size) * ratio;
    // The distance is divided by the radius below, so an empty glow ends here.
    if (radius <= 0)
        return;
    // Premultiplied colour of the gradient at a fraction of the radius, as 0...255 floats.
    struct Premultiplied { float r, g, b, a; };
    // Two linear halves that meet at t = 0.5: at 0.25 the colour is midway between the oranges
    // with alpha 0.065, at 0.75 it is the deep orange with alpha 0.025.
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
    // One entry more than the steps, so that both ends, 0 and 1, have a sample.
    std::array<Premultiplied, samples + 1> ramp;
    for (int i = 0; i <= samples; ++i)
        ramp[i] = at(double(i) / samples);
    // The fixed seed makes repeated renders of one size identical. Values run from -0.5 to just
    // under 0.5, one 8-bit step in total.
    static const std::array<float, 64 * 64> noise = [] {
        std::array<float, 64 * 64> tile{};
        QRandomGenerator random(7);
        for (float &value : tile)
            value = float(random.generateDouble()) - 0.5f;
        return tile;
    }();
    // The glow's bounding box cut to the image, since scan lines are written without further
    // bounds checks; bottom and right are exclusive.
    const int top = std::max(0, int(center.y() - radius));
    const int bottom = std::min(image.height(), int(std::ceil(center.y() + radius)) + 1);
    const int left = std::max(0, int(center.x() - radius));
    const int right = std::min(image.width(), int(std::ceil(center.x() + radius)) + 1);
    // Adding 0.5 and truncating rounds to nearest, and the noise shifts that border: 12.3 becomes
    // 13 in about 30% of the pixels and 12 in the rest, so the average stays 12.3.
    auto channel = [](float value, float dither) { return std::clamp(int(value + dither + 0.5f), 0, 255); };
    for (int y = top; y < bottom; ++y) {
        // Pixels are overwritten, not blended, so the glow has to be drawn before the stars. The
        // cast relies on the 32-bit format that render() picks.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const double dy = y + 0.5 - center.y();
        for (int x = left; x < right; ++x) {
            const double dx = x + 0.5 - center.x();
            const double t = std::sqrt(dx * dx + dy * dy) / radius;
            if (t >= 1)
                continue;
            const Premultiplied &c = ramp[int(t * samples)];
            // The mask repeats the 64 × 64 tile over the picture: x = 70 reads column 6.
            const float dither = noise[(y & 63) * 64 + (x & 63)];
            const int alpha = channel(c.a, dither);
            // A premultiplied colour channel may not exceed its alpha, hence the caps after
            // rounding.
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
    // With diameter 4 and blur 1 the radius is 2, the softened disc reaches 3 and the colour
    // gradient would end at 6. The rim therefore lies at a third of the gradient, two thirds of
    // the way from white to orange.
    const double radius = sprite.diameter / 2;
    const double outer = radius + sprite.blurRadius;
    const double gradientEnd = 1.5 * sprite.diameter;
    const QColor orange = Theme::systemColor(Theme::System::Orange, true);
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
    // The fade to clear straddles the nominal rim: in the example above it starts at distance 1, a
    // third of the outer radius, and ends at 3. The max keeps the stop at the centre when the blur
    // is wider than the radius.
    const double edgeStart = std::max(0.0, radius - sprite.blurRadius) / outer;
    fill.setColorAt(edgeStart, colourAt(std::max(0.0, radius - sprite.blurRadius)));
    fill.setColorAt(1, withAlpha(colourAt(radius), 0));
    painter.setOpacity(std::min(sprite.opacity, 1.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(sprite.center, outer, outer);
    painter.setOpacity(1);
}

// Stops at the first pixel that is not clear. The tile must lie inside the image, and the image
// must have 32-bit pixels; QRect's bottom() and right() are inclusive.
bool tileHasAlpha(const QImage &image, const QRect &tile)
{
    for (int y = tile.top(); y <= tile.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = tile.left(); x <= tile.right(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

// The picture's texture shown on its painted tiles, one image node per tile (the scene graph
// draws nodes of one texture together), one pixel of the picture on one pixel of the window.
// Image nodes work with every scene graph backend, the software one included.
class StarFieldNode : public QSGNode
{
public:
    // Members are destroyed before the QSGNode base, so the tiles are deleted here while m_texture
    // still exists.
    ~StarFieldNode() override { deleteTiles(); }

    void setPicture(QQuickWindow *window, const QImage &picture, const QList<QRect> &tiles)
    {
        // The old nodes point at the current texture, which the next line frees, so they go first.
        deleteTiles();
        m_texture.reset(window->createTextureFromImage(picture));
        const qreal ratio = picture.devicePixelRatio();
        for (const QRect &tile : tiles) {
            QSGImageNode *image = window->createImageNode();
            // All nodes share this texture by plain pointer; m_texture remains its owner.
            image->setTexture(m_texture.get());
            image->setFiltering(QSGTexture::Nearest);
            image->setSourceRect(tile);
            image->setRect(QRectF(tile.topLeft() / ratio, tile.size() / ratio));
            appendChildNode(image);
        }
    }

private:
    // Before the texture they show goes.
    void deleteTiles()
    {
        while (QSGNode *tile = firstChild()) {
            removeChildNode(tile);
            delete tile;
        }
    }

    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

GalacticStarsBackground::GalacticStarsBackground(QQuickItem *parent)
    : QQuickItem(parent), m_darkScheme(Theme::applicationIsDark())
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    polish();
}

// Scans row by row and joins neighbouring painted tiles into one run. With side 8 and painted
// tiles at 0, 8 and 24 in a 40-pixel row, it yields one rectangle 16 wide at 0 and one 8 wide at
// 24. The side must be positive, or the loops do not advance.
QList<QRect> GalacticStarsBackground::paintedTiles(const QImage &picture, int tile)
{
    // tileHasAlpha() reads pixels as QRgb, so other formats are converted first.
    const QImage image = picture.format() == QImage::Format_ARGB32_Premultiplied
        ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QList<QRect> tiles;
    for (int top = 0; top < image.height(); top += tile) {
        // The last row and column may be cut short: a height of 20 gives rows of 8, 8 and 4.
        const int height = std::min(tile, image.height() - top);
        int runStart = -1;
        for (int left = 0; left < image.width(); left += tile) {
            const bool painted = tileHasAlpha(image, QRect(left, top, std::min(tile, image.width() - left), height));
            if (painted && runStart < 0)
                runStart = left;
            if (!painted && runStart >= 0) {
                tiles.append(QRect(runStart, top, left - runStart, height));
                runStart = -1;
            }
        }
        // A run that reaches the right edge has no clear tile after it to close it.
        if (runStart >= 0)
            tiles.append(QRect(runStart, top, image.width() - runStart, height));
    }
    return tiles;
}

QImage GalacticStarsBackground::render(const StarField &field, const QSize &pixelSize, qreal devicePixelRatio, bool darkScheme)
{
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, and the tile search depends on untouched ones being
    // clear.
    image.fill(Qt::transparent);
    if (pixelSize.isEmpty())
        return image;
    // Stars are laid out in logical units and the painter scales them by the image's ratio;
    // drawGlow() writes raw pixels and multiplies by the ratio itself.
    const QSizeF size = QSizeF(pixelSize) / devicePixelRatio;
    if (drawsGlow(darkScheme))
        drawGlow(image, size, devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Star &star : field.stars())
        drawStar(painter, star, StarField::sprite(star, size));
    return image;
}

void GalacticStarsBackground::updatePolish()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * ratio).toSize();
    // With no area there is nothing to show; the empty tile list makes updatePaintNode() drop its
    // node.
    if (pixels.isEmpty()) {
        m_cache = QImage();
        m_tiles.clear();
    } else if (m_cache.size() != pixels || m_cacheDark != m_darkScheme) {
        m_cache = render(m_field, pixels, ratio, m_darkScheme);
        m_cacheDark = m_darkScheme;
        m_tiles = paintedTiles(m_cache);
        // The cache, tiles and count are all set before the signal, so its receivers read the new
        // picture's values.
        ++m_renderCount;
        emit rendered();
    } else {
        // Same pixels and same scheme: returning here avoids another texture upload.
        return;
    }
    m_textureIsStale = true;
    update();
}

// The scene graph calls this while the GUI thread is blocked, so the members can be read without a
// lock.
QSGNode *GalacticStarsBackground::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<StarFieldNode *>(oldNode);
    if (m_tiles.isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new StarFieldNode;
        // A new node has no texture yet, even if the cache was uploaded to an earlier one.
        m_textureIsStale = true;
    }
    if (m_textureIsStale) {
        node->setPicture(window(), m_cache, m_tiles);
        m_textureIsStale = false;
    }
    return node;
}

void GalacticStarsBackground::setDarkScheme(bool dark)
{
    if (dark == m_darkScheme)
        return;
    m_darkScheme = dark;
    emit darkSchemeChanged();
    // Rendering waits for the polish, so several changes before the next frame cost one picture.
    polish();
}

void GalacticStarsBackground::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the picture.
    if (newGeometry.size() != oldGeometry.size())
        polish();
}

void GalacticStarsBackground::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // value.window is meaningful only for a scene change and is null when the item leaves its
    // window, hence the order of the tests.
    if (change == ItemDevicePixelRatioHasChanged || (change == ItemSceneChange && value.window))
        polish();
}
