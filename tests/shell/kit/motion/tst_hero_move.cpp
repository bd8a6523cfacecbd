// The shared move: one view stands over the current place of its id and glides to the next
// place that takes over, keeping its children (and their keyboard focus) on the way; places
// appear and go with the layouts that hold them.
#include <QtTest>

#include "HeroEffect.h"
#include "HeroNamespace.h"
#include "HeroView.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

extern void qml_register_types_Tovik_Kit();

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class HeroMoveTest : public QObject {
    Q_OBJECT

private:
    // A window with two layouts (one per place) and the view beside them, as a screen with a
    // welcome view and a chat would hold them.
    std::unique_ptr<QQuickWindow> m_window;
    HeroNamespace *m_namespace = nullptr;
    QQuickItem *m_welcome = nullptr;
    QQuickItem *m_chat = nullptr;
    HeroEffect *m_welcomePlace = nullptr;
    HeroEffect *m_chatPlace = nullptr;
    HeroView *m_view = nullptr;
    QQuickItem *m_field = nullptr;

    HeroEffect *place(QQuickItem *layout, QPointF at, qreal width)
    {
        auto *place = new HeroEffect(layout);
        place->setPosition(at);
        place->setWidth(width);
        place->setHeroNamespace(m_namespace);
        place->setHeroId(QStringLiteral("chatInput"));
        return place;
    }

private slots:
    void initTestCase() { qml_register_types_Tovik_Kit(); }

    void init()
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(600, 500);
        m_namespace = new HeroNamespace(m_window.get());
        m_welcome = new QQuickItem(m_window->contentItem());
        m_welcome->setPosition({0, 44});
        m_chat = new QQuickItem(m_window->contentItem());
        m_chat->setVisible(false);
        m_welcomePlace = place(m_welcome, {140, 300}, 320);
        m_chatPlace = place(m_chat, {100, 420}, 400);

        m_view = new HeroView(m_window->contentItem());
        m_view->setImplicitWidth(320);
        m_view->setImplicitHeight(48);
        m_field = new QQuickItem(m_view);
        m_view->setHeroNamespace(m_namespace);
        m_view->setHeroId(QStringLiteral("chatInput"));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
    }

    // The first place is taken at once; the place gets the view's own height; a resting view
    // follows its place (and the place's layout) without a move.
    void viewStandsOverItsPlace()
    {
        QVERIFY(m_view->isVisible());
        QVERIFY(!m_view->isMoving());
        QCOMPARE(m_welcomePlace->height(), 48.0);
        QCOMPARE(sceneRect(m_view), QRectF(140, 344, 320, 48));
        m_welcome->setY(60);
        m_welcomePlace->setWidth(300);
        QCOMPARE(sceneRect(m_view), QRectF(140, 360, 300, 48));
        QVERIFY(!m_view->isMoving());
        m_view->setImplicitHeight(70); // a second line of text: the place grows with the view
        QCOMPARE(m_welcomePlace->height(), 70.0);
        QCOMPARE(m_view->height(), 70.0);
    }

    // Swapping the layouts makes the one view glide from the old place to the new one, its child
    // keeping the keyboard focus; whichever place goes or comes first, nothing is hidden.
    void swapGlidesTheSameViewToTheNewPlace_data()
    {
        QTest::addColumn<bool>("oldPlaceGoesFirst");
        QTest::newRow("new place comes first") << false;
        QTest::newRow("old place goes first") << true;
    }

    void swapGlidesTheSameViewToTheNewPlace()
    {
        QFETCH(bool, oldPlaceGoesFirst);
        m_field->forceActiveFocus();
        QVERIFY(m_field->hasActiveFocus());
        const QRectF start = sceneRect(m_view);
        QSignalSpy visibility(m_view, &QQuickItem::visibleChanged);
        if (oldPlaceGoesFirst) {
            m_welcome->setParentItem(nullptr); // as a Loader drops its view
            m_chat->setVisible(true);
        } else {
            m_chat->setVisible(true);
            m_welcome->setParentItem(nullptr);
        }
        QVERIFY(m_view->isMoving());
        QCOMPARE(sceneRect(m_view), start); // the move starts where the view stood
        const QRectF end = sceneRect(m_chatPlace);
        QTRY_VERIFY2(m_view->y() > start.y() + 10 && m_view->y() < end.y() - 10, // on the way
                     qPrintable(QString::number(m_view->y())));
        QVERIFY(m_field->hasActiveFocus());
        QTRY_VERIFY(!m_view->isMoving());
        QCOMPARE(sceneRect(m_view), end);
        QCOMPARE(m_view->width(), 400.0);
        QVERIFY(m_field->hasActiveFocus());
        QCOMPARE(visibility.count(), 0); // never hidden, not even for a moment
        delete m_welcome;
    }

    // A layout built outside the window and put into a host that is still hidden (as the app
    // builds its first layout under the launch screen) holds no source until the host shows;
    // then the view takes that first place at once, without a move from wherever it stood.
    void placeJoiningAHiddenHostIsNoSourceUntilShown()
    {
        auto *moves = new HeroNamespace(m_window.get());
        auto *host = new QQuickItem(m_window->contentItem());
        host->setVisible(false);
        auto *view = new HeroView(m_window->contentItem());
        view->setImplicitWidth(320);
        view->setImplicitHeight(48);
        view->setHeroNamespace(moves);
        view->setHeroId(QStringLiteral("chatInput"));

        auto *built = new QQuickItem;
        built->setPosition({0, 60});
        auto *place = new HeroEffect(built);
        place->setPosition({140, 300});
        place->setWidth(320);
        place->setHeroNamespace(moves);
        place->setHeroId(QStringLiteral("chatInput"));
        QSignalSpy sourceChanges(place, &HeroEffect::isSourceChanged);
        built->setParentItem(host);
        QVERIFY(!place->isSource());
        QCOMPARE(sourceChanges.count(), 0);
        QVERIFY(!view->hasPlace());

        host->setVisible(true);
        QVERIFY(place->isSource());
        QVERIFY(!view->isMoving());
        QVERIFY(view->isVisible());
        QCOMPARE(sceneRect(view), QRectF(140, 360, 320, 48));
    }

    // A resting view meets its place when a transform of the place's layout changes (as the
    // chat's bottom bar springs in by Scale and Translate), on the next frame and for good.
    void restingViewFollowsTheTransformsOfItsPlacesLayout()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTranslate {}", QUrl());
        QObject *translate = component.create();
        QVERIFY2(translate, qPrintable(component.errorString()));
        translate->setParent(m_welcome);
        QQmlListReference(m_welcome, "transform").append(translate);
        QTRY_COMPARE(sceneRect(m_view), sceneRect(m_welcomePlace));

        for (const double offset : {49.0, 0.02, 0.0}) {
            translate->setProperty("y", offset);
            QVERIFY(std::abs(sceneRect(m_welcomePlace).top() - (344 + offset)) < 1e-4);
            QTRY_COMPARE(sceneRect(m_view), sceneRect(m_welcomePlace));
        }
        QVERIFY(!m_view->isMoving());
    }

    // Places and their view come and go with the layouts that hold them, and the screen that
    // holds them all is torn down in whatever order its owner chooses: the view gone first, a
    // place gone first, the namespace gone first, the whole screen at once with or without its
    // window, mid-move or at rest. None of them touches what is already gone.
    void placesAndViewSurviveAnyTeardownOrder_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("midMove");
        QTest::addColumn<bool>("restsInPlace");
        for (const char *first : {"screen", "window", "view", "welcome", "chat", "namespace"}) {
            for (const bool rests : {false, true}) {
                const char *how = rests ? "resting inside its place" : "over its place";
                QTest::addRow("%s first, at rest, %s", first, how) << QString::fromLatin1(first) << false << rests;
                QTest::addRow("%s first, mid-move, %s", first, how) << QString::fromLatin1(first) << true << rests;
            }
        }
    }

    void placesAndViewSurviveAnyTeardownOrder()
    {
        QFETCH(QString, first);
        QFETCH(bool, midMove);
        QFETCH(bool, restsInPlace);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Tovik.Kit
            Item {
                width: 600; height: 500
                property alias moves: moves
                property alias view: view
                property alias welcome: welcome
                property alias chat: chat
                HeroNamespace { id: moves }
                Loader {
                    id: welcome
                    anchors.fill: parent
                    sourceComponent: Item { HeroEffect { y: 300; width: 320; heroNamespace: moves; heroId: "chatInput" } }
                }
                Item {
                    id: chat
                    anchors.fill: parent
                    visible: false
                    transform: Translate { y: 20 }
                    HeroEffect { y: 420; width: 400; heroNamespace: moves; heroId: "chatInput" }
                }
                HeroView {
                    id: view
                    heroNamespace: moves; heroId: "chatInput"
                    implicitWidth: 320; implicitHeight: 48
                    Item { anchors.fill: parent }
                }
            })", QUrl());
        auto window = std::make_unique<QQuickWindow>();
        window->resize(600, 500);
        std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(screen, qPrintable(component.errorString()));
        screen->setParentItem(window->contentItem());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *view = screen->property("view").value<HeroView *>();
        view->setRestsInPlace(restsInPlace);
        view->setHiddenWithoutPlace(restsInPlace);
        QTRY_VERIFY(view->hasPlace());
        if (midMove) {
            screen->property("chat").value<QQuickItem *>()->setVisible(true);
            QVERIFY(view->isMoving());
        }

        if (first == "window") {
            window.reset();
        } else if (first == "view") {
            delete view;
        } else if (first == "welcome") {
            delete screen->property("welcome").value<QQuickItem *>();
        } else if (first == "chat") {
            delete screen->property("chat").value<QQuickItem *>();
        } else if (first == "namespace") {
            delete screen->property("moves").value<QObject *>();
        }
        QCoreApplication::processEvents();
        screen.reset();
        window.reset();
        QCoreApplication::processEvents();
    }

    // When the newest place goes, the view glides back to the place it came from; a hidden
    // place is no source, and a place without a namespace stays empty.
    void viewReturnsToTheEarlierPlace()
    {
        m_chat->setVisible(true);
        QVERIFY(m_chatPlace->isSource());
        QTRY_VERIFY(!m_view->isMoving());
        m_chat->setVisible(false);
        QVERIFY(!m_chatPlace->isSource());
        QCOMPARE(m_namespace->currentPlace(QStringLiteral("chatInput")), m_welcomePlace);
        QVERIFY(m_view->isMoving());
        QTRY_VERIFY(!m_view->isMoving());
        QCOMPARE(sceneRect(m_view), sceneRect(m_welcomePlace));

        auto *inert = new HeroEffect(m_window->contentItem());
        inert->setHeroId(QStringLiteral("chatInput"));
        QVERIFY(!inert->isSource());
        QCOMPARE(inert->implicitHeight(), 0.0);
        QCOMPARE(m_namespace->currentPlace(QStringLiteral("chatInput")), m_welcomePlace);
    }
};

QTEST_MAIN(HeroMoveTest)
#include "tst_hero_move.moc"
