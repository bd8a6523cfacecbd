/*
 * Builds the shell's root QML view in a bare window and checks which layout a width gives, how
 * sidebar, drawer, sheet and alert work with the conversation state, and in what order a launch
 * proceeds. A test creates a local Host, waits with the QTRY macros for the layout it expects,
 * then drives the view through signals, mouse input or resizing and reads back properties and
 * stores. Layouts arrive asynchronously, so that wait has to come before their children are looked
 * up. The last tests turn to the bundled fonts, a full application object and links sent through a
 * shared opener.
 */
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "AnalyticsClient.h"
#include "AppBundle.h"
#include "ChatStateViewModel.h"
#include "CompactDrawer.h"
#include "CrashReporter.h"
#include "DesktopUrlOpener.h"
#include "ProductPages.h"
#include "RecordClock.h"
#include "ShellTestSetup.h"
#include "ZelbitApp.h"


// The root view hosted in a plain window, without the application around it.
class Host
{
public:
    // By default the view starts with its launch already complete, so a test of something else
    // gets its layout without sitting through the launch screen. Passing false plays the launch,
    // and a launchTimeScale below 1 shortens it.
    explicit Host(double width, bool launched = true, double launchTimeScale = 1)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import Tovik.Kit\nimport QtQuick\nimport Tovik.Shell\n"
                          "MainView { chatState: ChatStateViewModel {} }",
                          QUrl());
        // Initial properties are set before the object's creation is completed, so the view's own
        // startup code already sees them. Set afterwards, they would reach a view that had started
        // with its defaults.
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("isLaunchComplete"), launched},
             {QStringLiteral("launchTimeScale"), launchTimeScale}})));
        if (!root)
            qWarning() << component.errorString();
        window.resize(int(width), 500);
        // As in the app, whose window drives the engine's asynchronous incubation.
        engine.setIncubationController(window.incubationController());
        // The content item becomes the visual parent, while ownership stays with the unique_ptr.
        // Nothing ties the view's size to the window's, so it is given explicitly.
        root->setParentItem(window.contentItem());
        root->setSize({width, 500});
        window.show();
    }
    // The view goes first, while the window showing it and the engine running its bindings still
    // exist. The order of the members below leads to the same sequence, as they are destroyed from
    // last to first.
    ~Host() { root.reset(); }

    ChatStateViewModel *state() const { return root->property("chatState").value<ChatStateViewModel *>(); }
    // The layout the root view shows, if it is the one named.
    QQuickItem *layout(const char *name) const
    {
        // Null stands both for no layout yet and for a layout of another name, so the same call
        // serves to wait for one to appear and for the other to go.
        auto *shown = root->property("layout").value<QQuickItem *>();
        return shown && shown->objectName() == QLatin1String(name) ? shown : nullptr;
    }
    void setWidth(double width)
    {
        // Window and view are resized separately, because the view does not follow its window
        // here.
        window.resize(int(width), 500);
        root->setWidth(width);
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

// Notes, at the moment the root view's launch sequence ends, whether its chat screen has been
// drawn.
class SequenceEndProbe : public QObject
{
    Q_OBJECT
public:
    explicit SequenceEndProbe(QQuickItem *root) : m_root(root)
    {
        // QQmlProperty finds the notify signal of a property by name, so the view's C++ type need
        // not be known. The string-based connection requires noteEnd to be a slot.
        QQmlProperty(root, QStringLiteral("isLaunchSequenceOver")).connectNotifySignal(this, SLOT(noteEnd()));
    }
    bool isOver = false;
    bool wasDrawn = false;

public slots:
    // Runs inside the change notification, so isRehearsalDrawn is read as it stood at that moment.
    // A read made later by the test could see a drawing that came after the end.
    void noteEnd()
    {
        isOver = true;
        wasDrawn = m_root->property("isRehearsalDrawn").toBool();
    }

private:
    QQuickItem *m_root;
};

class TestMainView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareShellTest();
    }

    // The rows close in on the threshold: 500 still gives the compact layout and 501 the split
    // one.
    void widthChoosesTheLayout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("480") << 480.0 << false;
        QTest::newRow("500") << 500.0 << false;
        QTest::newRow("501") << 501.0 << true;
        QTest::newRow("600") << 600.0 << true;
    }
    void widthChoosesTheLayout()
    {
        QFETCH(double, width);
        QFETCH(bool, wide);
        Host host(width);
        QVERIFY(host.root);
        QTRY_VERIFY(host.layout(wide ? "splitLayout" : "compactLayout"));
        QTRY_VERIFY(!host.layout(wide ? "compactLayout" : "splitLayout"));
    }

    void layoutsHandTheChatScreenTheWindowsStores_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("layout");
        QTest::newRow("wide") << 600.0 << QStringLiteral("splitLayout");
        QTest::newRow("compact") << 480.0 << QStringLiteral("compactLayout");
    }
    // Compares pointers, so a layout that gave the chat screen a state or store of its own would
    // fail even if the contents were equal.
    void layoutsHandTheChatScreenTheWindowsStores()
    {
        QFETCH(double, width);
        QFETCH(QString, layout);
        Host host(width);
        QTRY_VERIFY(host.layout(layout.toLatin1().constData()));
        QQuickItem *chat = nullptr;
        for (QQuickItem *item : host.layout(layout.toLatin1().constData())->findChildren<QQuickItem *>()) {
            // The chat screen is recognised by its chatsClick signal rather than by type or name.
            // indexOfSignal takes the full signature and gives -1 when there is no such signal.
            if (item->metaObject()->indexOfSignal("chatsClick()") >= 0)
                chat = item;
        }
        QVERIFY(chat);
        QCOMPARE(chat->property("chatState").value<ChatStateViewModel *>(), host.state());
        QCOMPARE(chat->property("viewStore").value<QObject *>(), host.state()->conversationStore());
    }

    void crossingTheThresholdReplacesTheLayoutAndReloads()
    {
        Host host(600);
        QTRY_VERIFY(host.layout("splitLayout"));
        ChatStateViewModel *state = host.state();
        QTRY_COMPARE(state->chatListStore()->chats().size(), 1);
        // The extra conversation is a marker: the list grows from 1 to 2 here, and its fall back
        // to 1 after the resize shows that a reload took place.
        state->addConversation(Conversation::withDefaults(RecordClock::newUuidString(), QStringLiteral("Scan"), QString()));
        QCOMPARE(state->chatListStore()->chats().size(), 2);

        host.setWidth(480);
        QTRY_VERIFY(host.layout("compactLayout"));
        QTRY_VERIFY(!host.layout("splitLayout"));
        // The incoming layout reloads: only the main conversation, which is current.
        QTRY_COMPARE(state->chatListStore()->chats().size(), 1);
        QVERIFY(state->chatListStore()->selectedChat().isMain());
    }

    void chatsActionTogglesTheWideSidebar()
    {
        Host host(650);
        QTRY_VERIFY(host.layout("splitLayout"));
        QQuickItem *split = host.layout("splitLayout");
        QCOMPARE(split->property("sideBarWidth").toDouble(), 0.0);
        QObject *chat = nullptr;
        // childItems gives direct children, so this lookup relies on the chat screen being an
        // immediate child of the split layout.
        for (QQuickItem *child : split->childItems()) {
            if (child->metaObject()->indexOfSignal("chatsClick()") >= 0)
                chat = child;
        }
        QVERIFY(chat);
        // Invoking a signal emits it, and its handlers run before invokeMethod returns, so the new
        // width can be compared without waiting.
        QMetaObject::invokeMethod(chat, "chatsClick");
        QCOMPARE(split->property("sideBarWidth").toDouble(), 250.0);

        // Choosing a conversation keeps the sidebar open.
        ChatStateViewModel *state = host.state();
        // Waits for the first load to bring in the main conversation, so that what is added next
        // joins a settled list.
        QTRY_COMPARE(state->chatListStore()->chats().size(), 1);
        const Conversation chosen = Conversation::withDefaults(RecordClock::newUuidString(), QStringLiteral("A"), QString());
        state->addConversation(chosen);
        state->selectConversation(chosen);
        QCOMPARE(split->property("sideBarWidth").toDouble(), 250.0);

        QMetaObject::invokeMethod(chat, "chatsClick");
        QCOMPARE(split->property("sideBarWidth").toDouble(), 0.0);
    }

    // The actions are raised as signals on the list, so the wiring from there to the state is
    // tested too. The counts run 3 for the main conversation plus two, 2 after deleting one, and 1
    // after clearing.
    void sidebarDeletesAndClearsThroughTheStateRoot()
    {
        Host host(800);
        QTRY_VERIFY(host.layout("splitLayout"));
        ChatStateViewModel *state = host.state();
        QTRY_COMPARE(state->chatListStore()->chats().size(), 1);
        const Conversation first = Conversation::withDefaults(RecordClock::newUuidString(), QStringLiteral("<b>One</b>"), QString());
        const Conversation second = Conversation::withDefaults(RecordClock::newUuidString(), QStringLiteral("Two"), QString());
        state->addConversation(first);
        state->addConversation(second);
        state->selectConversation(second);
        auto *list = host.root->findChild<QQuickItem *>(QStringLiteral("conversationList"));
        QVERIFY(list);

        // Deleting a conversation that is not open still makes the main one current.
        QMetaObject::invokeMethod(list, "deleteConversationAction", Q_ARG(QVariant, QVariant::fromValue(first)));
        QCOMPARE(state->chatListStore()->chats().size(), 3); // not before the next turn
        QTRY_COMPARE(state->chatListStore()->chats().size(), 2);
        QTRY_VERIFY(state->chatListStore()->selectedChat().isMain());

        QMetaObject::invokeMethod(list, "clearConversationsAction");
        QTRY_COMPARE(state->chatListStore()->chats().size(), 1);
        QVERIFY(state->chatListStore()->chats().first().isMain());

        // With nothing left to delete, clearing still re-applies the list.
        state->selectConversation(defaultMainConversation());
        QMetaObject::invokeMethod(list, "clearConversationsAction");
        QTRY_VERIFY(state->chatListStore()->selectedChat().isMain());
        QCOMPARE(state->chatListStore()->chats().size(), 1);
    }

    void sheetAndAlertFollowTheirFlagsEveryTime()
    {
        Host host(800);
        QTRY_VERIFY(host.layout("splitLayout"));
        ChatListViewModel *store = host.state()->chatListStore();
        auto *list = host.root->findChild<QQuickItem *>(QStringLiteral("conversationList"));
        QVERIFY(list);
        // Popups are not items, so they are sought among the QObject children. Matching by class
        // name avoids Qt's private headers, and inherits also accepts types derived from the named
        // class.
        auto popups = [&](const char *className) {
            QList<QObject *> found;
            for (QObject *child : list->findChildren<QObject *>()) {
                if (child->inherits(className))
                    found.append(child);
            }
            return found;
        };
        QObject *sheet = nullptr;
        for (QObject *popup : popups("QQuickPopup")) {
            // A dialog is itself a popup, so it has to be excluded here; the presented property
            // then marks the sheet.
            if (popup->property("presented").isValid() && !popup->inherits("QQuickDialog"))
                sheet = popup;
        }
        // With no dialog found, value(0) gives null instead of failing an assertion, and the check
        // below reports it.
        QObject *alert = popups("QQuickDialog").value(0);
        QVERIFY(sheet && alert);

        // Two rounds show that the link between flag and popup survives a close: a binding lost
        // when the popup closed would leave the second opening undone.
        for (int round = 0; round < 2; ++round) {
            store->setShowAddConversation(true);
            QTRY_VERIFY(sheet->property("opened").toBool());
            QMetaObject::invokeMethod(sheet, "close"); // dismissed by the user
            QTRY_VERIFY(!store->showAddConversation());

            store->setShowClearAllChatsAlert(true);
            QTRY_VERIFY(alert->property("opened").toBool());
            QMetaObject::invokeMethod(alert, "close");
            QTRY_VERIFY(!store->showClearAllChatsAlert());
        }
    }

    // Emits the signal on the items of the compact layout that have it and expects the drawer to
    // stay at 0. In the split layout the same signal opens the sidebar.
    void compactChatsActionDoesNothing()
    {
        Host host(480);
        QTRY_VERIFY(host.layout("compactLayout"));
        QQuickItem *compact = host.layout("compactLayout");
        auto *drawer = compact->property("drawer").value<QObject *>();
        QVERIFY(drawer);
        const QList<QQuickItem *> chats = compact->findChildren<QQuickItem *>();
        for (QQuickItem *item : chats) {
            if (item->metaObject()->indexOfSignal("chatsClick()") >= 0)
                QMetaObject::invokeMethod(item, "chatsClick");
        }
        QCOMPARE(drawer->property("translationX").toDouble(), 0.0);
    }

    void draggingTheCardOpensAndClosesTheDrawer()
    {
        Host host(480);
        QTRY_VERIFY(host.layout("compactLayout"));
        auto *drawer = host.layout("compactLayout")->property("drawer").value<QObject *>();
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));

        // Moves the mouse in steps of 20 at a fixed height. The distance must be a multiple of 20,
        // or x would step past toX and the loop would not end there: 40 to 240 is ten steps, 400
        // to 340 three. The delay, in milliseconds, sets the speed of the gesture.
        auto drag = [&](int fromX, int toX, int stepDelay) {
            const int y = 250;
            QTest::mousePress(&host.window, Qt::LeftButton, {}, QPoint(fromX, y), 20);
            for (int x = fromX; x != toX; x += (toX > fromX ? 20 : -20))
                QTest::mouseMove(&host.window, QPoint(x, y), stepDelay);
            // The loop ends before sending toX itself, so this move brings the pointer there ahead
            // of the release.
            QTest::mouseMove(&host.window, QPoint(toX, y), stepDelay);
            QTest::mouseRelease(&host.window, Qt::LeftButton, {}, QPoint(toX, y), stepDelay);
        };

        drag(40, 240, 20); // the card follows the drag and rests open
        // A pull of 200 ends with the card at 300, so the drawer completes the opening by itself
        // after the release.
        QTRY_COMPARE(drawer->property("lastTranslationX").toDouble(), 300.0);
        QCOMPARE(drawer->property("translationX").toDouble(), 300.0);

        // A quick flick to the left closes it, although the card was let go past the middle.
        drag(400, 340, 10);
        // The pull covers 60 of the 300, so distance alone would leave the card nearer to open
        // than to closed.
        QTRY_COMPARE(drawer->property("translationX").toDouble(), 0.0);
        QCOMPARE(drawer->property("lastTranslationX").toDouble(), 0.0);
    }

    void choosingAChatInTheDrawerSelectsItAndCloses()
    {
        Host host(480);
        QTRY_VERIFY(host.layout("compactLayout"));
        QQuickItem *compact = host.layout("compactLayout");
        // The cast gives access to the drawer's own methods, so a drag position can be set by a
        // direct call instead of mouse input.
        auto *drawer = qobject_cast<CompactDrawer *>(compact->property("drawer").value<QObject *>());
        QVERIFY(drawer);
        ChatStateViewModel *state = host.state();
        QTRY_COMPARE(state->chatListStore()->chats().size(), 1);
        const Conversation chosen = Conversation::withDefaults(RecordClock::newUuidString(), QStringLiteral("Scan"), QString());
        state->addConversation(chosen);
        drawer->onDrawerDragChanged(170); // half open, mid-drag

        auto *list = compact->findChild<QQuickItem *>(QStringLiteral("conversationList"));
        QVERIFY(list);
        // The conversation is wrapped in a QVariant because that is the C++ type of an untyped QML
        // signal parameter; with another argument type the signal would not be found.
        QMetaObject::invokeMethod(list, "chatChanged", Q_ARG(QVariant, QVariant::fromValue(chosen)));
        QCOMPARE(state->chatListStore()->selectedChat(), chosen);
        // Both offsets are back at 0 without a wait, although the drag was not ended first. The
        // position is therefore the target, and the duration and easing describe the way to it.
        QCOMPARE(drawer->translationX(), 0.0);
        QCOMPARE(drawer->lastTranslationX(), 0.0);
        QCOMPARE(drawer->animationSeconds(), 0.2);
        QVERIFY(drawer->easeInOut());
    }

    // The scale of 0.02 brings a launch of 2.5 s down to about 50 ms, well within the 5 s that
    // QTRY macros wait by default.
    void launchScreenHandsOverOnce()
    {
        Host host(600, false, 0.02);
        QVERIFY(!host.layout("splitLayout"));
        QTRY_VERIFY(host.root->property("isLaunchComplete").toBool());
        QTRY_VERIFY(host.layout("splitLayout"));
    }

    // During the launch the layout is built in the background and drawn under the launch
    // screen, still fully drawn and with the header at rest; the launch completes with the chat
    // screen whole (its welcome view and field there), and only then does the header move.
    void launchCompletesWithTheChatScreenWhole()
    {
        Host host(600, false, 0.1);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QQuickItem *launchScreen = nullptr;
        for (QQuickItem *item : host.root->childItems()) {
            // QML types get a generated suffix on their class name, so the comparison is by
            // prefix.
            if (QByteArray(item->metaObject()->className()).startsWith("LaunchScreenView"))
                launchScreen = item;
        }
        auto *move = host.root->findChild<QQuickItem *>(QStringLiteral("appHeaderMove"));
        QVERIFY(launchScreen && move);

        int framesBuiltUnderTheLaunchScreen = 0;
        bool wholeWhenComplete = false;
        bool completeSeen = false;
        // afterAnimating is emitted on the GUI thread before a frame is synchronised, so items may
        // be read here. A failed check leaves only the lambda, but still marks the test as failed.
        QObject::connect(&host.window, &QQuickWindow::afterAnimating, &host.window, [&] {
            QQuickItem *layout = host.layout("splitLayout");
            const bool complete = host.root->property("isLaunchComplete").toBool();
            // (Built, it stays unseen until the effects have been drawn one by one.)
            if (!complete && layout && layout->isVisible()) {
                QCOMPARE(launchScreen->opacity(), 1.0);
                QVERIFY(!move->property("isMoving").toBool());
                ++framesBuiltUnderTheLaunchScreen;
            }
            if (complete && !completeSeen) {
                // Taken once, in the first frame that sees the launch complete; a later look could
                // find items built in the meantime.
                completeSeen = true;
                wholeWhenComplete = layout && layout->findChild<QQuickItem *>(QStringLiteral("welcomeView"))
                                    && layout->findChild<QQuickItem *>(QStringLiteral("chatInputField"));
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(completeSeen, 5000);
        // Without this count, a layout that did not show before completion would skip the checks
        // in the lambda and go unnoticed.
        QVERIFY(framesBuiltUnderTheLaunchScreen >= 1);
        QVERIFY(wholeWhenComplete);
        // The two waits see the header start moving and then come to rest, and the launch screen
        // has to be gone by then.
        QTRY_VERIFY(move->property("isMoving").toBool());
        QTRY_VERIFY(!move->property("isMoving").toBool());
        QCOMPARE(launchScreen->isVisible(), false);
    }

    // The launch screen's first frame waits for none of the chat screen: the layouts are named by
    // file and compiled in the background once that frame is shown, ready before the launch ends.
    void layoutsAreCompiledOnlyAfterTheFirstFrame()
    {
        Host host(600, false);
        // This component probes the engine's type cache. Had the root view already compiled the
        // file, the status would be Ready at once instead of Loading.
        QQmlComponent chatScreen(&host.engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Chat/ConversationView.qml")),
                                 QQmlComponent::Asynchronous);
        QCOMPARE(chatScreen.status(), QQmlComponent::Loading); // not compiled with the root view
        QTRY_COMPARE(host.root->property("preloadedLayouts").toList().size(), 2);
        for (const QVariant &layout : host.root->property("preloadedLayouts").toList())
            QTRY_COMPARE(layout.value<QQmlComponent *>()->status(), QQmlComponent::Ready);
        // Checked straight after the layouts are ready, this fixes the order: compiling ended
        // while the launch, here at its full length, was still running.
        QVERIFY(!host.root->property("isLaunchComplete").toBool());
        QTRY_VERIFY(host.layout("splitLayout"));
    }

    // The chat screen is built and drawn while the launch screen plays, so the launch completes
    // when its sequence ends (2.5 s), not after a first drawing of the chat screen that follows
    // it (well over a second on a software renderer with an empty shader cache).
    void launchCompletesWhenItsSequenceEnds()
    {
        Host host(600, false);
        // Connected before the test first waits, so the end of the sequence is not missed.
        SequenceEndProbe probe(host.root.get());
        QTRY_VERIFY_WITH_TIMEOUT(probe.isOver, 10000);
        // Uses the value recorded when the sequence ended, since the property itself may have
        // turned true afterwards.
        QVERIFY(probe.wasDrawn);
        QTRY_VERIFY(host.root->property("isLaunchComplete").toBool());
    }

    void bundleFontsAreKnownByTheirFamilies()
    {
        ZelbitApp::loadBundleFonts();
        const QStringList families = QFontDatabase::families();
        for (const char *family : {"JECK", "Manrope"})
            QVERIFY2(families.contains(QString::fromLatin1(family)), family);
        // QFontInfo reports the font actually matched, so a silent substitution shows here, which
        // the requested family in QFont would hide.
        QCOMPARE(QFontInfo(QFont(QStringLiteral("JECK"))).family(), QStringLiteral("JECK"));
    }

    void appLogsItsLaunchOnceWithTheRealPlatform()
    {
        // The spy is attached before the app is built, or the launch event could be logged unseen.
        QSignalSpy events(&AnalyticsClient::shared(), &AnalyticsClient::eventLogged);
        {
            // The app has a scope of its own, so the count below is taken after its destruction
            // and covers startup, window and shutdown alike.
            ZelbitApp app;
            QVERIFY(AnalyticsClient::shared().isCollectionEnabled());
            QVERIFY(CrashReporter::shared().isCrashCollectionEnabled());
            QVERIFY(app.chatState() != nullptr);
            QVERIFY(app.showScenes());

            // The main window: 600 x 500 at least and at first, with a conversation state of
            // its own (the menu-bar panel keeps the application's).
            auto *window = qobject_cast<QQuickWindow *>(app.engine().rootObjects().value(0));
            QVERIFY(window);
            QCOMPARE(window->minimumSize(), QSize(600, 500));
            QCOMPARE(window->size(), QSize(600, 500));
            auto *mainView = window->contentItem()->childItems().value(0);
            QVERIFY(mainView);
            auto *windowState = mainView->property("chatState").value<ChatStateViewModel *>();
            QVERIFY(windowState);
            QVERIFY(windowState != app.chatState());
            delete window;
        }
        QCOMPARE(events.count(), 1);
        QCOMPARE(events[0][0].toString(), QStringLiteral("app_launched"));
        const QVariantMap parameters = events[0][1].toMap();
        QCOMPARE(parameters.size(), 2);
        QCOMPARE(parameters.value(QStringLiteral("platform")).toString(), AnalyticsClient::platformName());
        // Reads as an implication: the name macOS is accepted only if the system really is macOS.
        // On Linux, where productType names the distribution, the second half is false, so the
        // platform must be something else.
        QVERIFY(parameters.value(QStringLiteral("platform")).toString() != QStringLiteral("macOS")
                || QSysInfo::productType() == QStringLiteral("macos"));
        QCOMPARE(parameters.value(QStringLiteral("version")).toString(), AppBundle::shortVersion());
    }

    // The texts of the toast shown in the window, empty when none is on screen.
    static QString shownToastText(QQuickItem *root)
    {
        QStringList texts;
        for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
            // isVisible takes hidden ancestors into account, whereas opacity is the item's own
            // value.
            if (!item->inherits("QQuickText") || !item->isVisible() || item->opacity() <= 0)
                continue;
            QQuickItem *toast = item->parentItem();
            // Climbs from the text to the toast around it; a text outside a toast ends at null and
            // is skipped.
            while (toast && !QByteArray(toast->metaObject()->className()).startsWith("ToastView"))
                toast = toast->parentItem();
            if (!toast || !toast->isVisible())
                continue;
            // An item moved beyond the window's edge still counts as visible, so its rectangle is
            // compared with the view's area in scene coordinates.
            const QRectF onScreen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (QRectF(0, 0, root->width(), root->height()).intersects(onScreen))
                texts.append(item->property("text").toString());
        }
        return texts.join(QLatin1Char('\n')).trimmed();
    }

    // A link that no program opens (no browser on the desktop) shows a toast with its address
    // in the window; one that opens shows none.
    void aLinkNothingOpensShowsItsAddress_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("browserPresent");
        QTest::newRow("Updates & FAQ") << "help" << false;
        QTest::newRow("Terms") << "terms" << false;
        QTest::newRow("Privacy") << "privacy" << false;
        QTest::newRow("with a browser") << "terms" << true;
    }

    void aLinkNothingOpensShowsItsAddress()
    {
        QFETCH(QString, link);
        QFETCH(bool, browserPresent);
        DesktopUrlOpener &opener = DesktopUrlOpener::shared();
        QList<QUrl> asked;
        // Plays the desktop: it records the request, and its return value tells the opener whether
        // a program took the link.
        opener.setHandler([&](const QUrl &url) { asked.append(url); return browserPresent; });
        // The opener is shared between the rows, so a toast left by an earlier one is cleared
        // before the new window exists.
        opener.setToastVariant(QVariant());
        UrlOpener::setShared(&opener);
        Host host(600);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QTRY_VERIFY(host.layout("splitLayout"));
        QUrl url;
        // The help page is requested through the sidebar's signal, the other two by direct calls;
        // both ways must reach the handler above.
        if (link == "help") {
            QObject *sidebar = host.root->findChild<QObject *>(QStringLiteral("conversationList"));
            QVERIFY(sidebar);
            QMetaObject::invokeMethod(sidebar, "openUpdatesPage");
            url = ZelbitApp::helpPageUrl();
        } else if (link == "terms") {
            ProductPages::openTermsOfUsePage();
            url = ProductPages::termsOfUseUrl();
        } else {
            ProductPages::openPrivacyPolicyPage();
            url = ProductPages::privacyPolicyUrl();
        }
        // The whole list is compared, so a link requested twice fails just as a wrong address
        // does.
        QCOMPARE(asked, QList<QUrl>({url}));
        if (browserPresent) {
            // No toast handed to the window: there is nothing it could show.
            QVERIFY(!opener.toastVariant().isValid());
            QCOMPARE(shownToastText(host.root.get()), QString());
        } else {
            QTRY_VERIFY(shownToastText(host.root.get()).contains(url.toString()));
        }
        // The shared opener outlives this function while its handler refers to local variables, so
        // the handler is emptied once the checks have passed.
        opener.setHandler({});
        UrlOpener::setShared(nullptr);
    }
};

// Windows need the application object that this macro creates. The moc include after it is
// required because the Q_OBJECT classes are defined in a .cpp file.
QTEST_MAIN(TestMainView)
#include "tst_main_view.moc"
