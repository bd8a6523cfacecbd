#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QRegion>
#include <QTest>

#include "GalacticStarsBackground.h"
#include "StarField.h"

#include <cmath>

class TestStarField : public QObject
{
    Q_OBJECT

private slots:
    void randomStarsStayInTheirRanges()
    {
        StarField field;
        QCOMPARE(field.stars().size(), 120);
        for (const Star &star : field.stars()) {
            QVERIFY(star.x >= 0 && star.x <= 1);
            QVERIFY(star.y >= 0 && star.y <= 1);
            QVERIFY(star.size >= 0.8 && star.size <= 3.5);
            QVERIFY(star.opacity >= 0.2 && star.opacity <= 0.7);
            QVERIFY(star.animationDelay >= 0 && star.animationDelay <= 20);
        }
        // Two fields are different skies.
        StarField other;
        QVERIFY(other.stars().first().x != field.stars().first().x);
    }

    void spriteAtRestFollowsTheFormulas_data()
    {
        QTest::addColumn<double>("delay");
        QTest::newRow("0") << 0.0;
        QTest::newRow("pi/2") << M_PI / 2;
        QTest::newRow("4.2") << 4.2;
        QTest::newRow("17") << 17.0;
    }
    void spriteAtRestFollowsTheFormulas()
    {
        QFETCH(double, delay);
        const Star star{0.25, 0.8, 2.0, 0.5, delay};
        const QSizeF view(600, 500);
        const StarSprite sprite = StarField::sprite(star, view);
        const double k = 0.58 + 0.32 * std::sin(delay);
        const QPointF placed(600 * 0.25 + 2 * std::cos(delay), 500 * 0.8 + std::sin(delay));
        const QPointF expected = QPointF(300, 250) + k * (placed - QPointF(300, 250));
        QVERIFY(qAbs(sprite.center.x() - expected.x()) < 1e-9);
        QVERIFY(qAbs(sprite.center.y() - expected.y()) < 1e-9);
        QVERIFY(qAbs(sprite.diameter - k * 2.0) < 1e-9);
        QVERIFY(qAbs(sprite.opacity - (0.28 + 0.5 * std::sin(delay))) < 1e-9);
        QVERIFY(qAbs(sprite.blurRadius - (0.5 + 0.5 * std::sin(delay))) < 1e-9);
    }

    void darkPhasesHideStars()
    {
        // sin d at or below -0.56 gives an opacity of 0 or less.
        const double hidden = std::asin(-0.57) + 2 * M_PI;
        const double shown = std::asin(-0.55) + 2 * M_PI;
        QVERIFY(!StarField::sprite({0.5, 0.5, 2, 0.5, hidden}, {100, 100}).isVisible());
        QVERIFY(StarField::sprite({0.5, 0.5, 2, 0.5, shown}, {100, 100}).isVisible());
    }

    void placesScaleWithTheView()
    {
        const Star star{0.9, 0.1, 2, 0.5, 0};
        const StarSprite small = StarField::sprite(star, {200, 100});
        const StarSprite large = StarField::sprite(star, {800, 400});
        // Same fractions, so the offset from the centre grows with the view (drift aside).
        QVERIFY(large.center.x() - 400 > 3.5 * (small.center.x() - 100));
        QCOMPARE(StarField::glowRadius({800, 400}), 480.0);
    }

    void rendersAgainOnlyForANewSizeOrScheme()
    {
        QQuickWindow window;
        window.resize(300, 200);
        auto *stars = new GalacticStarsBackground(window.contentItem());
        stars->setSize({300, 200});
        window.show();
        QTRY_COMPARE(stars->renderCount(), 1);
        // Checked once the window has drawn a frame after the request.
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        stars->update(); // a repaint request without a new size reuses the picture
        QTRY_VERIFY(!frames.isEmpty());
        QCOMPARE(stars->renderCount(), 1);
        stars->setSize({320, 200});
        QTRY_COMPARE(stars->renderCount(), 2);
        frames.clear();
        window.update();
        QTRY_VERIFY(!frames.isEmpty());
        QCOMPARE(stars->renderCount(), 2);
        // The scheme changes while the app runs: the light scheme draws no glow.
        stars->setDarkScheme(!stars->darkScheme());
        QTRY_COMPARE(stars->renderCount(), 3);
    }

    void renderingDrawsLightOnClear()
    {
        StarField field({{0.5, 0.5, 3.5, 0.7, M_PI / 2}}); // one bright star in the middle
        const QImage image = GalacticStarsBackground::render(field, {200, 200}, 1.0);
        const QColor middle = image.pixelColor(int(100 + 2 * std::cos(M_PI / 2)), 101);
        QVERIFY(middle.alpha() > 100);
        QVERIFY(middle.red() > 200);
        QCOMPARE(image.pixelColor(199, 0).alpha(), 0); // outside the glow and the star: clear
    }

    void lightSchemeDrawsTheStarsWithoutTheGlow()
    {
        StarField field({{0.5, 0.5, 3.5, 0.7, M_PI / 2}});
        auto tinted = [](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixelColor(x, y).alpha() > 0;
            }
            return count;
        };
        const QImage dark = GalacticStarsBackground::render(field, {200, 200}, 1.0, true);
        const QImage light = GalacticStarsBackground::render(field, {200, 200}, 1.0, false);
        QVERIFY(tinted(dark) > 10'000);  // the glow covers much of the view
        QVERIFY2(tinted(light) < 200, qPrintable(QString::number(tinted(light))));  // the star alone
        QVERIFY(light.pixelColor(int(100 + 2 * std::cos(M_PI / 2)), 101).alpha() > 0);  // the star is there
    }

    // The field hands the window only the tiles of its picture that are not clear: together
    // they hold every painted pixel, they never overlap (a pixel blended twice would be
    // brighter), and in the light scheme, stars alone, they are a small part of the window.
    void paintedTilesHoldEveryPaintedPixelOnce_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void paintedTilesHoldEveryPaintedPixelOnce()
    {
        QFETCH(bool, dark);
        const StarField field;
        const QImage image = GalacticStarsBackground::render(field, {600, 500}, 1.0, dark);
        const QList<QRect> tiles = GalacticStarsBackground::paintedTiles(image);
        QRegion covered;
        qint64 area = 0;
        for (const QRect &tile : tiles) {
            QVERIFY2(!covered.intersects(tile), "tiles overlap");
            covered += tile;
            area += qint64(tile.width()) * tile.height();
        }
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y).alpha() > 0)
                    QVERIFY2(covered.contains(QPoint(x, y)), qPrintable(QStringLiteral("%1,%2 left out").arg(x).arg(y)));
            }
        }
        if (!dark)
            QVERIFY2(area < 600 * 500 / 20, qPrintable(QString::number(area)));
    }

    void paintedTilesOfAClearPictureAreNone()
    {
        QImage clear(64, 48, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QVERIFY(GalacticStarsBackground::paintedTiles(clear).isEmpty());
        clear.setPixelColor(63, 47, QColor(255, 255, 255, 1));
        QCOMPARE(GalacticStarsBackground::paintedTiles(clear), QList<QRect>{QRect(56, 40, 8, 8)});
    }

    // What the window shows is the picture laid over the content, pixel for pixel.
    void theWindowShowsTheWholePicture()
    {
        QQuickWindow window;
        window.setColor(QColor(20, 30, 40));
        window.resize(300, 200);
        auto *stars = new GalacticStarsBackground(window.contentItem());
        stars->setDarkScheme(true);
        stars->setSize({300, 200});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(stars->renderCount(), 1);
        QVERIFY(!stars->drawnTiles().isEmpty());
        const QImage shown = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.fill(window.color());
        QPainter painter(&expected);
        painter.drawImage(QPoint(0, 0), GalacticStarsBackground::render(stars->field(), shown.size(), 1.0, true));
        painter.end();
        QCOMPARE(shown, expected);
    }
};

QTEST_MAIN(TestStarField)
#include "tst_star_field.moc"
