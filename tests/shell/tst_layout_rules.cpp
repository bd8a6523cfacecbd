/*
 * Checks the window's layout thresholds and the behaviour of the compact drawer, with one test
 * class for each and a main that runs both. The layout rules are static functions of a width,
 * tested on and around each limit. The drawer keeps state between calls: a drag moves the current
 * translation away from the resting one, and a release or a chosen chat settles it and sets the
 * length and curve of the animation.
 */
#include <QSignalSpy>
#include <QTest>

#include "CompactDrawer.h"
#include "LayoutRules.h"

class TestLayoutRules : public QObject
{
    Q_OBJECT

private slots:
    void layoutChoiceAtFiveHundred_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("480") << 480.0 << false;
        QTest::newRow("500 exactly") << 500.0 << false;
        // Wide means strictly more than 500, and the half point counts: a width cut to whole
        // numbers would fail here.
        QTest::newRow("500.5") << 500.5 << true;
        QTest::newRow("501") << 501.0 << true;
        QTest::newRow("600") << 600.0 << true;
    }
    void layoutChoiceAtFiveHundred()
    {
        QFETCH(double, width);
        QFETCH(bool, wide);
        QCOMPARE(LayoutRules::isWide(width), wide);
    }

    void sidebarWidthByWindow_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("sidebar");
        // Three bands, each including its upper limit: up to 600 gives 200, up to 700 gives 250,
        // and anything wider 300.
        QTest::newRow("701") << 701.0 << 300.0;
        QTest::newRow("700 exactly") << 700.0 << 250.0;
        QTest::newRow("650") << 650.0 << 250.0;
        QTest::newRow("600 exactly") << 600.0 << 200.0;
        QTest::newRow("550") << 550.0 << 200.0;
        QTest::newRow("1400") << 1400.0 << 300.0;
    }
    void sidebarWidthByWindow()
    {
        QFETCH(double, window);
        QFETCH(double, sidebar);
        // The first argument is the current width, where 0 stands for hidden, so this call shows
        // the sidebar.
        QCOMPARE(LayoutRules::toggledSidebarWidth(0, window), sidebar);
        // A shown sidebar hides, whatever the window.
        QCOMPARE(LayoutRules::toggledSidebarWidth(sidebar, window), 0.0);
    }

    void sidebarIsDrawnAtMostThreeHundred()
    {
        QCOMPARE(LayoutRules::drawnSidebarWidth(0), 0.0);
        QCOMPARE(LayoutRules::drawnSidebarWidth(250), 250.0);
        QCOMPARE(LayoutRules::drawnSidebarWidth(420), 300.0);
    }
};

// Offsets run from 0, closed, to 300, open. Each test starts with a new drawer, as a drag is
// measured from the resting offset the earlier calls left.
class TestCompactDrawer : public QObject
{
    Q_OBJECT

private slots:
    void dragFollowsWithinBounds_data()
    {
        QTest::addColumn<double>("resting");
        QTest::addColumn<double>("drag");
        QTest::addColumn<double>("expected");
        QTest::newRow("closed, right 120") << 0.0 << 120.0 << 120.0;
        // 0 + 480 is past the open position and is held at 300; in the last row 300 - 900 is held
        // at 0.
        QTest::newRow("closed, far right") << 0.0 << 480.0 << 300.0;
        QTest::newRow("closed, left") << 0.0 << -40.0 << 0.0;
        QTest::newRow("open, left 100") << 300.0 << -100.0 << 200.0;
        QTest::newRow("open, right") << 300.0 << 50.0 << 300.0;
        QTest::newRow("open, far left") << 300.0 << -900.0 << 0.0;
    }
    void dragFollowsWithinBounds()
    {
        QFETCH(double, resting);
        QFETCH(double, drag);
        QFETCH(double, expected);
        CompactDrawer drawer;
        drawer.setDrawerOffset(resting);
        drawer.onDrawerDragChanged(drag);
        QCOMPARE(drawer.translationX(), expected);
        QCOMPARE(drawer.lastTranslationX(), resting); // the resting value stays until the end
        QCOMPARE(drawer.animationSeconds(), 0.0);     // the card follows the finger at once
    }

    void releaseDecides_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("fling");
        QTest::addColumn<double>("rest");
        QTest::addColumn<double>("seconds");
        // A full travel of 300 takes 0.2 s and a shorter one its share: closing from 149 takes 0.2
        // * 149 / 300, about 0.099 s.
        QTest::newRow("slow at 149 closes") << 149.0 << 0.0 << 0.0 << 0.2 * 149 / 300;
        // Exactly half way counts as open; the other 150 takes half the time.
        QTest::newRow("slow at 150 opens") << 150.0 << 0.0 << 300.0 << 0.1;
        // A fling beyond 50 overrules the position: 20 alone would close, but 51 opens over the
        // remaining 280.
        QTest::newRow("flick right from 20 opens") << 20.0 << 51.0 << 300.0 << 0.2 * 280 / 300;
        QTest::newRow("flick left from 280 closes") << 280.0 << -51.0 << 0.0 << 0.2 * 280 / 300;
        // The limit itself is not a fling, so 100, which is under half, closes.
        QTest::newRow("fling of exactly 50 uses position") << 100.0 << 50.0 << 0.0 << 0.2 * 100 / 300;
        QTest::newRow("fling of exactly -50 uses position") << 200.0 << -50.0 << 300.0 << 0.2 * 100 / 300;
        QTest::newRow("open at 300, no fling") << 300.0 << 0.0 << 300.0 << 0.0;
    }
    void releaseDecides()
    {
        QFETCH(double, position);
        QFETCH(double, fling);
        QFETCH(double, rest);
        QFETCH(double, seconds);
        CompactDrawer drawer;
        // The new drawer rests at 0, so the drag distance is also the position at release.
        drawer.onDrawerDragChanged(position);
        drawer.onDrawerDragEnded(fling);
        QCOMPARE(drawer.translationX(), rest);
        QCOMPARE(drawer.lastTranslationX(), rest);
        // The absolute tolerance also suits the row that expects 0 seconds, where a relative one
        // would allow nothing.
        QVERIFY(qAbs(drawer.animationSeconds() - seconds) < 1e-9);
        QVERIFY(!drawer.easeInOut());

        // The drag translation's return to zero afterwards neither moves the card nor cuts the
        // running animation short.
        QSignalSpy moved(&drawer, &CompactDrawer::translationChanged);
        // The release has already moved the resting value, so a drag of 0 gives that same offset
        // again. With no change there must be no signal, and the duration must not drop to 0 as it
        // does for a drag that moves the card.
        drawer.onDrawerDragChanged(0);
        QCOMPARE(drawer.translationX(), rest);
        QCOMPARE(moved.count(), 0);
        QVERIFY(qAbs(drawer.animationSeconds() - seconds) < 1e-9);
    }

    void choosingAChatClosesInAFixedEaseInOut()
    {
        CompactDrawer drawer;
        // Closing from 60 after a release would take 0.2 * 60 / 300 = 0.04 s; after a selection it
        // takes the full 0.2 s whatever the distance.
        drawer.onDrawerDragChanged(60);
        drawer.closeAfterSelection();
        QCOMPARE(drawer.translationX(), 0.0);
        QCOMPARE(drawer.animationSeconds(), 0.2);
        QVERIFY(drawer.easeInOut());
    }

    void cardLookFollowsTheOffset()
    {
        QCOMPARE(CompactDrawer::cardScale(0), 1.0);
        QCOMPARE(CompactDrawer::cardScale(300), 0.95);
        QCOMPARE(CompactDrawer::cornerRadius(0), 0.0);
        QCOMPARE(CompactDrawer::cornerRadius(300), 12.0);
        QCOMPARE(CompactDrawer::shadowOpacity(300), 0.1);
        // Half open gives half the shadow of the row above, so the opacity grows in step with the
        // offset.
        QCOMPARE(CompactDrawer::shadowOpacity(150), 0.05);
    }

    void releaseVelocityProjectsForward()
    {
        QCOMPARE(CompactDrawer::projectedFling(0), 0.0);
        // The projected values are held against 50, the limit that decides a release in
        // releaseDecides().
        QVERIFY(CompactDrawer::projectedFling(400) > 50);   // a brisk flick right opens
        QVERIFY(CompactDrawer::projectedFling(-400) < -50); // and left closes
        QVERIFY(qAbs(CompactDrawer::projectedFling(60)) < 50); // a drifting release does not count
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestLayoutRules rules;
    TestCompactDrawer drawer;
    // The single | runs both classes even when one fails, and the result is non-zero if either
    // did; || would skip the drawer tests after a failed rule.
    return QTest::qExec(&rules, argc, argv) | QTest::qExec(&drawer, argc, argv);
}

#include "tst_layout_rules.moc"
