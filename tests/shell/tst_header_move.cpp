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
        QTRY_VERIFY([&] {
            if (store->messages().isEmpty())
                store->setMessages({hello});
            return !named("welcomeHeaderPlace");
        }());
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
    }
};

QTEST_MAIN(HeaderMoveTest)
#include "tst_header_move.moc"
