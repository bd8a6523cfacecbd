// The window's one header: it stands in the launch screen during the launch and then moves and
// scales into the welcome view's header place, drawn once all the way, and rests there.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "AppHeaderMetrics.h"
#include "ChatMessage.h"
#include "ConversationViewModel.h"
#include "HeroView.h"
#include "ShellTestSetup.h"

#include <memory>

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

double sceneOpacity(const QQuickItem *item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

void collect(QQuickItem *item, QList<QQuickItem *> &into)
{
    into << item;
    for (QQuickItem *child : item->childItems())
        collect(child, into);
}

// The launch and welcome headers the user can see (the chat bar's compact logo aside).
QList<QQuickItem *> shownLargeHeaders(QQuickWindow &window)
{
    QList<QQuickItem *> items;
    collect(window.contentItem(), items);
    QList<QQuickItem *> headers;
    for (QQuickItem *item : std::as_const(items)) {
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("AppHeaderView"))
            && item->isVisible() && sceneOpacity(item) > 0
            && item->property("size").toInt() != AppHeaderSize::Compact)
            headers << item;
    }
    return headers;
}

// How opaque the header's title is drawn.
double titleOpacity(QQuickItem *header)
{
    QList<QQuickItem *> parts;
    collect(header, parts);
    for (QQuickItem *part : std::as_const(parts)) {
        if (part->property("text").toString() == QLatin1String("Tovik"))
            return part->isVisible() ? sceneOpacity(part) : 0;
    }
    return 0;
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5
           && std::abs(a.height() - b.height()) < 0.5;
}

QString describe(const QRectF &rect)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

class HeaderMoveTest : public QObject {
    Q_OBJECT

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;

    void showMainView(QSize size)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nimport Tovik.Shell\n"
                          "MainView { chatState: ChatStateViewModel {} }",
                          QUrl());
        // The launch steps a tenth as long; the move keeps its own 0.5 s.
        m_root.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("launchTimeScale"), 0.1}})));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window.resize(size);
        // As in the app, whose window drives the engine's asynchronous incubation.
        m_engine.setIncubationController(m_window.incubationController());
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(size);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    QQuickItem *named(const char *name) const { return m_root->findChild<QQuickItem *>(QString::fromLatin1(name)); }

    // The welcome header's title, faded in: the welcome view is whole.
    double titleOpacityOfWelcome() const
    {
        QQuickItem *header = shownLargeHeaders(const_cast<QQuickWindow &>(m_window)).value(0);
        return header ? titleOpacity(header) : 0;
    }

    ConversationViewModel *chatStore() const
    {
        QList<QQuickItem *> items;
        collect(m_window.contentItem(), items);
        for (QQuickItem *item : std::as_const(items)) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("ConversationView_")))
                return qobject_cast<ConversationViewModel *>(item->property("viewStore").value<QObject *>());
        }
        return nullptr;
    }

private slots:
    void initTestCase() { prepareShellTest(); }
    void cleanup() { m_root.reset(); }

    // Frame by frame through the launch and the move, one header is seen; it starts in the
    // launch screen's place and ends in the welcome view's, inside the window, at rest.
    void headerMovesOnceIntoTheWelcomeHeader_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("app window") << QSize(600, 500);
        QTest::newRow("large") << QSize(1400, 1000);
    }
    void headerMovesOnceIntoTheWelcomeHeader()
    {
        QFETCH(QSize, size);
        showMainView(size);
        auto *move = qobject_cast<HeroView *>(named("appHeaderMove"));
        QQuickItem *launchPlace = named("launchHeaderPlace");
        QVERIFY(move && launchPlace);
        QTRY_VERIFY(move->isVisible());
        QVERIFY(sameRect(sceneRect(move), sceneRect(launchPlace)));

        QQuickItem *welcomePlace = nullptr;
        bool moved = false;
        QList<QRectF> path;
        const auto settled = [&] {
            welcomePlace = named("welcomeHeaderPlace");
            moved = moved || move->isMoving();
            if (move->isMoving())
                path << sceneRect(move);
            return shownLargeHeaders(m_window).size() == 1 && welcomePlace && moved && !move->isMoving();
        };
        // Checked on every frame until the header rests.
        QSignalSpy frames(&m_window, &QQuickWindow::frameSwapped);
        while (!settled()) {
            QVERIFY2(shownLargeHeaders(m_window).size() == 1, "the header is drawn once");
            frames.clear();
            frames.wait(100); // the next frame (nothing may draw while the launch screen waits)
            QVERIFY2(path.size() < 1000, "the move ends");
        }

        // It went the whole way through intermediate frames, and ends exactly over the welcome
        // header's place, inside the window, in the welcome layout at full size.
        QVERIFY2(path.size() >= 3, qPrintable(QString::number(path.size())));
        const QRectF end = sceneRect(move);
        QVERIFY2(sameRect(end, sceneRect(welcomePlace)), qPrintable(describe(end) + describe(sceneRect(welcomePlace))));
        QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(end), qPrintable(describe(end)));
        QCOMPARE(move->parentItem(), welcomePlace);
        QQuickItem *header = shownLargeHeaders(m_window).value(0);
        QCOMPARE(header->property("size").toInt(), int(AppHeaderSize::Welcome));
        QCOMPARE(header->scale(), 1.0);
        QVERIFY(sameRect(sceneRect(header), end));

        // At rest nothing of it animates: the title fades in and the frame stays put.
        QTRY_COMPARE(titleOpacity(header), 1.0);
        QVERIFY(!move->isMoving());
        QVERIFY(sameRect(sceneRect(move), end));
    }

    // Frame by frame, each phase change of the launch screen springs the header to its new
    // place and size (its top edge tells both): in the first frame after the change it has gone
    // only a little of the way, and it passes through several frames on the way (it once jumped
    // 55 points in one frame when the loading group appeared).
    void launchHeaderSpringsBetweenPhases_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("app window") << QSize(600, 500);
        QTest::newRow("large") << QSize(1280, 900);
    }
    void launchHeaderSpringsBetweenPhases()
    {
        QFETCH(QSize, size);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nimport Tovik.Shell\n"
                          "LaunchScreenView { frozenPhase: 0 }",
                          QUrl());
        m_root.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window.resize(size);
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(size);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QQuickItem *place = named("launchHeaderPlace");
        QVERIFY(place);

        QList<double> path;
        QObject frameWatch; // the recording ends with the test, however it ends
        connect(&m_window, &QQuickWindow::afterAnimating, &frameWatch, [&] { path << sceneRect(place).top(); });
        // Positioners lay out when a frame is drawn: draw one before reading a place.
        const auto drawFrame = [&] {
            QSignalSpy drawn(&m_window, &QQuickWindow::frameSwapped);
            m_window.update();
            QTRY_VERIFY(!drawn.isEmpty());
        };
        for (const int phase : {1, 2}) {
            drawFrame();
            const double from = sceneRect(place).top();
            path.clear();
            m_root->setProperty("frozenPhase", phase);
            // At rest once the spacers and the scale have reached the phase's layout.
            const auto atRest = [&] {
                const auto reached = [&](const char *value, double target) {
                    return std::abs(m_root->property(value).toDouble() - target) < 1e-6;
                };
                return reached("topSpacer", m_root->property("targetTopSpacer").toDouble())
                       && reached("bottomSpacer", m_root->property("targetBottomSpacer").toDouble())
                       && reached("headerScale", phase < 2 ? 1.0 : 0.67);
            };
            QTRY_VERIFY(atRest());
            drawFrame();
            const double to = sceneRect(place).top();
            const double travel = std::abs(to - from);
            QVERIFY2(travel > 10, qPrintable(QStringLiteral("%1 -> %2 in %3 frames, top spacer %4").arg(from).arg(to).arg(path.size()).arg(m_root->property("topSpacer").toDouble())));
            const QString trace = QStringLiteral("phase %1: %2 -> %3, first frame %4").arg(phase).arg(from).arg(to).arg(path.first());
            QVERIFY2(std::abs(path.first() - from) < travel / 2, qPrintable(trace));
            int onTheWay = 0;
            for (const double y : std::as_const(path))
                onTheWay += std::abs(y - from) > 1 && std::abs(y - to) > 1 ? 1 : 0;
            QVERIFY2(onTheWay >= 3, qPrintable(trace));
        }
    }

    // Frame by frame through the launch, the first message and the chat's clearing, the input
    // bar moves only when the chat fills or empties: it does not glide in at launch, and on every
    // frame it does not move it rests exactly on its place, also while the place's layout enters
    // through its own transforms.
    void inputBarRestsOnItsPlaceOnEveryFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("app window") << QSize(600, 500);
        QTest::newRow("large") << QSize(1280, 900);
    }
    void inputBarRestsOnItsPlaceOnEveryFrame()
    {
        QFETCH(QSize, size);
        showMainView(size);
        QStringList faults;
        int movingFrames = 0;
        int restingFrames = 0;
        QObject frameWatch; // the recording ends with the test, however it ends
        // Read as each frame goes to be drawn: after the animations have stepped and every item
        // has followed them. (Offscreen, frames are synchronised on this thread.)
        connect(&m_window, &QQuickWindow::beforeSynchronizing, &frameWatch, [&] {
            auto *bar = qobject_cast<HeroView *>(named("chatInputMove"));
            if (!bar || !bar->isVisible() || !bar->place())
                return;
            if (bar->isMoving()) {
                ++movingFrames;
                return;
            }
            ++restingFrames;
            const QRectF shown = sceneRect(bar);
            const QRectF place = sceneRect(bar->place());
            const double off = std::max({std::abs(shown.x() - place.x()), std::abs(shown.y() - place.y()),
                                         std::abs(shown.width() - place.width()), std::abs(shown.height() - place.height())});
            if (off > 0.001)
                faults << QStringLiteral("frame %1: %2 off %3").arg(restingFrames).arg(off).arg(bar->place()->objectName());
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_root->property("isLaunchComplete").toBool() && named("welcomeInputPlace"), 10000);
        QTRY_VERIFY(titleOpacityOfWelcome() == 1.0);
        QCOMPARE(movingFrames, 0);
        QVERIFY(restingFrames > 0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join("; ")));

        ConversationViewModel *store = chatStore();
        QVERIFY(store);
        const ChatMessage hello{QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("hello"),
                                store->conversation().id, QString(), QString(), 0, 0};
        // (Again while the app's clearing of the chat at launch empties it.)
        QTRY_VERIFY([&] {
            if (store->messages().isEmpty())
                store->setMessages({hello});
            return movingFrames > 0 && named("bottomBar");
        }());
        // Until the bottom bar has sprung in (its transforms at rest) and its place holds the bar.
        QQuickItem *bottomBar = named("bottomBar");
        QVERIFY(bottomBar);
        QTRY_VERIFY2(!qobject_cast<HeroView *>(named("chatInputMove"))->isMoving()
                         && bottomBar->property("arrival").toDouble() == 1.0 && bottomBar->opacity() == 1.0,
                     qPrintable(QStringLiteral("moving %1, arrival %2, opacity %3, messages %4")
                                    .arg(qobject_cast<HeroView *>(named("chatInputMove"))->isMoving())
                                    .arg(bottomBar->property("arrival").toDouble()).arg(bottomBar->opacity())
                                    .arg(store->messages().size())));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join("; ")));

        const int movesBefore = movingFrames;
        store->setMessages({});
        QTRY_VERIFY(movingFrames > movesBefore);
        QTRY_VERIFY(!qobject_cast<HeroView *>(named("chatInputMove"))->isMoving() && !bottomBar->isVisible());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 5).join("; ")));
    }

    // The root view can be torn down in any order with its window, at launch, while the header
    // moves or at rest: the header, its places and the input bar's move touch nothing already gone.
    void rootViewSurvivesAnyTeardownOrder_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::addColumn<int>("stage"); // 0: launch screen, 1: header moving, 2: at rest
        for (const bool windowFirst : {false, true}) {
            for (const int stage : {0, 1, 2})
                QTest::addRow("%s first, stage %d", windowFirst ? "window" : "root", stage) << windowFirst << stage;
        }
    }
    void rootViewSurvivesAnyTeardownOrder()
    {
        QFETCH(bool, windowFirst);
        QFETCH(int, stage);
        auto window = std::make_unique<QQuickWindow>();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nimport Tovik.Shell\n"
                          "MainView { chatState: ChatStateViewModel {} }",
                          QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("launchTimeScale"), 0.1}})));
        QVERIFY2(root, qPrintable(component.errorString()));
        window->resize(600, 500);
        m_engine.setIncubationController(window->incubationController());
        root->setParentItem(window->contentItem());
        root->setSize({600, 500});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *move = qobject_cast<HeroView *>(root->findChild<QQuickItem *>(QStringLiteral("appHeaderMove")));
        QVERIFY(move);
        if (stage >= 1)
            QTRY_VERIFY_WITH_TIMEOUT(move->isMoving(), 10000);
        if (stage >= 2)
            QTRY_VERIFY(!move->isMoving());
        if (windowFirst)
            window.reset();
        root.reset();
        window.reset();
        QCoreApplication::processEvents();
    }

    // The header goes with the welcome view when the chat fills, and stands in the next one at
    // once (no move from where it was), in the welcome layout.
    void headerLeavesWithTheWelcomeViewAndComesBack()
    {
        showMainView({600, 500});
        auto *move = qobject_cast<HeroView *>(named("appHeaderMove"));
        QVERIFY(move);
        QTRY_VERIFY_WITH_TIMEOUT(named("welcomeHeaderPlace") && move->parentItem() == named("welcomeHeaderPlace"), 5000);
        ConversationViewModel *store = chatStore();
        QVERIFY(store);

        // (Again while the app's clearing of the chat at launch empties it.)
        const ChatMessage hello{QStringLiteral("m1"), QStringLiteral("user"), QStringLiteral("hello"),
                                store->conversation().id, QString(), QString(), 0, 0};
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            if (store->messages().isEmpty())
                store->setMessages({hello});
            return !named("welcomeHeaderPlace");
        }(), 10000); // (the welcome view fades out first)
        QTRY_VERIFY(shownLargeHeaders(m_window).isEmpty());
        QVERIFY(!move->isVisible());

        store->setMessages({});
        QTRY_VERIFY(named("welcomeHeaderPlace"));
        QQuickItem *place = named("welcomeHeaderPlace");
        QTRY_VERIFY(move->isVisible());
        QCOMPARE(move->parentItem(), place);
        QVERIFY(!move->isMoving());
        QTRY_COMPARE(shownLargeHeaders(m_window).size(), 1);
        QQuickItem *header = shownLargeHeaders(m_window).value(0);
        QCOMPARE(header->property("size").toInt(), int(AppHeaderSize::Welcome));
        QVERIFY(sameRect(sceneRect(move), sceneRect(place)));
        // It appears as a header does: the title fades in.
        QTRY_COMPARE(titleOpacity(header), 1.0);

        // A chat that fills, empties and fills again before the next frame (as when the app's
        // clearing at launch comes between the first message and its frame) still sends the
        // welcome view away, though the one that came back never faded in.
        store->setMessages({hello});
        store->setMessages({});
        QVERIFY(named("welcomeHeaderPlace"));
        store->setMessages({hello});
        QTRY_VERIFY_WITH_TIMEOUT(!named("welcomeHeaderPlace"), 10000); // (it fades out first)
    }
};

QTEST_MAIN(HeaderMoveTest)
#include "tst_header_move.moc"
