/*
 * Follows a share picture from a ChatExportActions request to the QImage left in the store, then
 * checks the QML pieces around it. The two rendering tests install a local renderer as the shared
 * one, ask for a picture of the assistant's message, wait for shareSnapshotMade and read the
 * store's shareSnapshot. The shared pointer refers to that local object, so it is set back to null
 * once the picture is made. The other tests make no picture: they check the scale rule, create the
 * actions from QML, and hand the overlay an image filled by hand.
 */
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "ChatExportActions.h"
#include "ChatMessageFixture.h"
#include "ConversationViewModel.h"
#include "Theme.h"
#include "QuickShareSnapshotRenderer.h"
#include "ShellTestSetup.h"


// The share picture (real message views rendered offscreen, dark) and its preview overlay.
class TestShareSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareShellTest(); }

    void pictureScale()
    {
        // Without a screen the scale is 2. With one it is the screen's own ratio, so a screen of
        // ratio 1 gives 1, not 2.
        QCOMPARE(QuickShareSnapshotRenderer::pictureScale(nullptr), 2.0);
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(QuickShareSnapshotRenderer::pictureScale(screen), screen->devicePixelRatio());
    }

    void rendersTheCardDarkAtTheScreenScale()
    {
        QuickShareSnapshotRenderer renderer;
        ShareSnapshotRenderer::setShared(&renderer);
        ConversationViewModel store;
        Conversation conversation = Conversation::withDefaults("c", "Weekly audit", "");
        store.setConversation(conversation);
        store.upsertMessage(chatMessage("q", "user", "Is the firewall on?"));
        // Only this answer is passed to makeShareSnapshot, yet the height check below counts on
        // the question being in the picture too.
        store.upsertMessage(chatMessage("a", "assistant", "Yes. **All** ports but 22 are closed.", "q"));
        ChatExportActions actions;
        actions.setStore(&store);
        // The spy has to exist before the request, or a signal sent during the call would be
        // missed.
        QSignalSpy made(&actions, &ChatExportActions::shareSnapshotMade);

        // The 800 is not the picture's width, which is checked below as 560 logical units.
        actions.makeShareSnapshot(store.messages()[1], 800);
        QTRY_COMPARE_WITH_TIMEOUT(made.count(), 1, 30'000);
        ShareSnapshotRenderer::setShared(nullptr);
        const QImage picture = store.shareSnapshot().value<QImage>();
        QVERIFY(!picture.isNull());
        const double scale = QuickShareSnapshotRenderer::pictureScale(QGuiApplication::primaryScreen());
        QCOMPARE(picture.devicePixelRatio(), scale);
        // QImage::width() counts device pixels: at a scale of 1.5 the 560 units become 840.
        // Rounding covers ratios that give no whole number.
        QCOMPARE(picture.width(), qRound(560 * scale));
        QVERIFY(picture.height() > 150 * scale); // header, two messages, footer

        // Inside the card, below the title: the dark background, whatever the app's scheme.
        const QColor background = Theme::namedColor(Theme::Named::Background, true);
        // pixelColor() takes device pixels too, so the logical point (24, 60) is read at (48, 120)
        // when the scale is 2.
        const QColor seen = picture.pixelColor(int(24 * scale), int(60 * scale));
        // Red and blue may each be off by up to 7, so the match need not be exact.
        QVERIFY2(qAbs(seen.red() - background.red()) < 8 && qAbs(seen.blue() - background.blue()) < 8,
                 qPrintable(seen.name() + " vs " + background.name()));
    }

    // An answer with a table: its cells are laid out in the picture, and the views made for it
    // go away without leaving work behind for the event loop.
    void rendersAnAnswerWithATable()
    {
        QuickShareSnapshotRenderer renderer;
        ShareSnapshotRenderer::setShared(&renderer);
        ConversationViewModel store;
        store.setConversation(Conversation::withDefaults("c", "Ports", ""));
        store.upsertMessage(chatMessage("q", "user", "Which ports are open?"));
        store.upsertMessage(chatMessage("a", "assistant",
                                        "| Port | State |\n|---|---|\n| 22 | **open** |\n| 80 | closed |\n"
                                        "| 443 | closed |\n| 8080 | a state long enough to wrap over two lines or more |\n",
                                        "q"));
        ChatExportActions actions;
        actions.setStore(&store);
        QSignalSpy made(&actions, &ChatExportActions::shareSnapshotMade);

        actions.makeShareSnapshot(store.messages()[1], 600);
        QTRY_COMPARE_WITH_TIMEOUT(made.count(), 1, 30'000);
        QTest::qWait(100); // the picture's window is deleted now; nothing may run for it after
        ShareSnapshotRenderer::setShared(nullptr);
        const QImage picture = store.shareSnapshot().value<QImage>();
        QVERIFY(!picture.isNull());
        // Header, question, five table rows (one of two lines or more) and footer.
        QVERIFY2(picture.height() / picture.devicePixelRatio() > 330, qPrintable(QString::number(picture.height())));
    }

    // The chat screen makes the actions in QML for its store.
    void actionsAreAQmlTypeBoundToAStore()
    {
        QQmlEngine engine;
        // Added before setData, which compiles the QML and looks up its Tovik.Kit import along the
        // engine's paths.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ConversationViewModel store;
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQml\nChatExportActions { }", QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The store is set while the object is being created, not assigned afterwards. The object
        // has no parent, so the unique_ptr owns it, and it is destroyed before the store and the
        // engine declared above it.
        std::unique_ptr<QObject> actions(component.createWithInitialProperties(
            {{QStringLiteral("store"), QVariant::fromValue(static_cast<QObject *>(&store))}}));
        QVERIFY2(actions, qPrintable(component.errorString()));
        QCOMPARE(qobject_cast<ChatExportActions *>(actions.get())->store(), &store);
    }

    void overlayShowsOnlyWithAPictureAndSavesThatPicture()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nShareMessagesImageOverlay { width: 600; height: 500 }", QUrl());
        std::unique_ptr<QQuickItem> overlay(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(overlay, qPrintable(component.errorString()));
        QVERIFY(!overlay->isVisible());

        QImage picture(1120, 600, QImage::Format_ARGB32);
        // 1120 pixels at a ratio of 2 make 560 logical units, the implicit width expected of the
        // shown picture below.
        picture.setDevicePixelRatio(2);
        picture.fill(Qt::darkBlue);
        overlay->setProperty("shareMessageSnapshot", QVariant::fromValue(picture));
        QVERIFY(overlay->isVisible());
        QQuickItem *shown = overlay->findChild<QQuickItem *>("snapshotPicture");
        QVERIFY(shown);
        QCOMPARE(shown->implicitWidth(), 560.0);

        // The overlay is held as a plain QQuickItem, which has no such members, so its signals are
        // named by their signatures.
        QSignalSpy saved(overlay.get(), SIGNAL(save(QVariant)));
        QSignalSpy closed(overlay.get(), SIGNAL(close()));
        // The item is in no window that could take a mouse click, so the button's signal is raised
        // directly. Saving must leave the overlay open, and closing must not save again.
        QMetaObject::invokeMethod(overlay->findChild<QObject *>("saveButton"), "clicked");
        QCOMPARE(saved.count(), 1);
        QCOMPARE(closed.count(), 0);
        // The argument is read as a QVariant first and then as the image. Comparing whole images
        // shows that the picture set above is the one handed over.
        QCOMPARE(saved[0][0].value<QVariant>().value<QImage>(), picture);
        QMetaObject::invokeMethod(overlay->findChild<QObject *>("closeButton"), "clicked");
        QCOMPARE(closed.count(), 1);
        QCOMPARE(saved.count(), 1);

        // An invalid QVariant reaches QML as undefined: taking the picture away is enough to hide
        // the overlay.
        overlay->setProperty("shareMessageSnapshot", QVariant());
        QVERIFY(!overlay->isVisible());
    }
};

QTEST_MAIN(TestShareSnapshot)
#include "tst_share_snapshot.moc"
