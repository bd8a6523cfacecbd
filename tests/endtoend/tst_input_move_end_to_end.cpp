// Keys a user types while the chat screen changes under them, with the whole app freshly
// launched in a real window under Xvfb, again and again: the welcome view's field takes the focus,
// "first" and Return send the first message, and sixteen letters typed at once after it (or one
// a frame while the input bar moves from the welcome view into the chat) all arrive, in the
// field, in the message the second Return sends and in what the agent gets. Keys typed while a
// chat clear that a layout asked for is still queued stay too.
//
// The agent is the scripted stand-in (it echoes each request and logs what it reads); the app
// finds it through TOVIK_RESOURCES_DIR, a copy of the bundle's Resources folder made of links
// whose Helpers/codex links to it.
#include <QtTest>

#include "AnalyticsClient.h"
#include "ChatScreen.h"
#include "Diagnostics.h"
#include "EndToEndSetup.h"
#include "QuickTree.h"
#include "TestSupportPaths.h"
#include "ZelbitApp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

// How the sixteen letters after the first Return reach the window.
enum class Typing {
    AtOnce,      // back to back right after the Return: each is handled as it comes, no time passes
    NextTurn,    // all in one burst in the loop's next turn, as a window system hands over a batch
    OnePerFrame, // one a frame while the input bar moves
};
Q_DECLARE_METATYPE(Typing)

namespace {

const QString letters = QStringLiteral("abcdefghijklmnop");

void press(QQuickWindow *window, QChar key)
{
    QTest::keyClick(window, key.toLatin1());
}

void post(QQuickWindow *window, QChar key)
{
    const int code = Qt::Key_A + (key.unicode() - 'a');
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier, QString(key)));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, code, Qt::NoModifier, QString(key)));
}

} // namespace

class InputMoveEndToEndTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ZelbitApp> m_app;
    QQuickWindow *m_window = nullptr;
    int m_launches = 0;

    QQuickItem *find(const QString &name) const
    {
        const QList<QQuickItem *> found = QuickTree::itemsNamed(m_window->contentItem(), name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // The input field the user sees.
    QQuickItem *visibleField() const
    {
        for (QQuickItem *field : QuickTree::itemsNamed(m_window->contentItem(), "chatInputField")) {
            if (field->isVisible())
                return field;
        }
        return nullptr;
    }

    ChatScreen *screen() const
    {
        QQuickItem *view = find("conversationView");
        return view ? view->property("screen").value<ChatScreen *>() : nullptr;
    }

    QString inputLogPath() const { return m_dir.filePath(QStringLiteral("agent-input-%1.log").arg(m_launches)); }

    // A fresh app: a new application object, engine, window and layouts; the agent logs what it
    // reads to a file of this launch's own.
    void launch(QSize size)
    {
        ++m_launches;
        qputenv("STANDIN_INPUT_LOG", inputLogPath().toUtf8());
        m_app = std::make_unique<ZelbitApp>();
        QVERIFY(m_app->showScenes());
        m_window = EndToEndSetup::mainWindow(*m_app);
        QVERIFY(m_window);
        m_window->resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
    }

    // A fresh app at `size`, shown until the welcome view's field has taken the focus.
    QQuickItem *launchToWelcomeField(QSize size)
    {
        launch(size);
        // The launch animation ends, the welcome view shows and its field takes the focus.
        // (The layout is built, unseen, before the launch completes: wait for the field to show.)
        if (!QTest::qWaitFor([&] { return find("welcomeView") && screen() && visibleField(); }, 10000))
            return nullptr;
        QQuickItem *field = visibleField();
        return QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 5000) ? field : nullptr;
    }

    // "first" typed and sent; back once the input bar rests in the chat and the answer is in.
    bool sendFirstAndSettle()
    {
        for (const QChar letter : QStringLiteral("first"))
            press(m_window, letter);
        QTest::keyClick(m_window, Qt::Key_Return);
        QQuickItem *move = find("chatInputMove");
        return QTest::qWaitFor([&] {
            return !move->property("isMoving").toBool() && !screen()->viewStore()->isSending() && !find("welcomeView");
        }, 10000);
    }

    // The requests the agent read, in order.
    QStringList requestsTheAgentGot() const
    {
        QFile log(inputLogPath());
        QStringList requests;
        if (!log.open(QIODevice::ReadOnly))
            return requests;
        for (const QByteArray &line : log.readAll().split('\n')) {
            const QJsonObject op = QJsonDocument::fromJson(line).object().value("op").toObject();
            if (op.value("type").toString() == "user_input")
                requests << op.value("items").toArray().first().toObject().value("text").toString();
        }
        return requests;
    }

    static QStringList userMessages(const ConversationViewModel *store)
    {
        QStringList sent;
        for (const ChatMessage &message : store->messages()) {
            if (message.role == "user")
                sent << message.content;
        }
        return sent;
    }

    // The "message_length" of the app's analytics events "message_sent", in order.
    static QList<int> sentLengths()
    {
        QFile events(AnalyticsClient::shared().eventFilePath());
        QList<int> lengths;
        if (!events.open(QIODevice::ReadOnly))
            return lengths;
        for (const QByteArray &line : events.readAll().split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            if (event.value("event").toString() == "message_sent")
                lengths << event.value("parameters").toObject().value("message_length").toInt();
        }
        return lengths;
    }

    void typeLetters(Typing typing, QQuickItem *move)
    {
        switch (typing) {
        case Typing::AtOnce:
            for (const QChar letter : letters)
                press(m_window, letter);
            break;
        case Typing::NextTurn:
            for (const QChar letter : letters)
                post(m_window, letter);
            break;
        case Typing::OnePerFrame: {
            QVERIFY(move);
            int whileMoving = 0;
            for (const QChar letter : letters) {
                whileMoving += move->property("isMoving").toBool() ? 1 : 0;
                press(m_window, letter);
                QTest::qWait(16); // the typist's pace
            }
            QVERIFY2(whileMoving >= 3, qPrintable(QString::number(whileMoving)));
            break;
        }
        }
    }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        EndToEndSetup::prepareProcess(m_dir);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::link(TOVIK_STANDIN_AGENT_PATH, m_dir.filePath("Resources/Helpers/codex")));
        qunsetenv("STANDIN_SCENARIO"); // the built-in echo
    }

    void cleanup()
    {
        qunsetenv("TOVIK_COLOR_SCHEME");
        Diagnostics::setSink({});
        Diagnostics::setEnabled(false);
        if (m_window && screen())
            screen()->tovikManager()->shutdownAgent();
        m_app.reset();
        m_window = nullptr;
    }

    void keysTypedThroughTheMoveArrive_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Typing>("typing");
        const QSize large(1280, 900);
        const QSize small(600, 500);
        QTest::newRow("1280x900, at once, launch 1") << large << Typing::AtOnce;
        QTest::newRow("1280x900, at once, launch 2") << large << Typing::AtOnce;
        QTest::newRow("1280x900, next turn, launch 3") << large << Typing::NextTurn;
        QTest::newRow("1280x900, next turn, launch 4") << large << Typing::NextTurn;
        QTest::newRow("1280x900, one a frame") << large << Typing::OnePerFrame;
        QTest::newRow("600x500, at once") << small << Typing::AtOnce;
        QTest::newRow("600x500, one a frame") << small << Typing::OnePerFrame;
    }

    void keysTypedThroughTheMoveArrive()
    {
        QFETCH(QSize, size);
        QFETCH(Typing, typing);
        QQuickItem *field = launchToWelcomeField(size);
        QVERIFY(field);
        QQuickItem *move = find("chatInputMove");
        ConversationViewModel *store = screen()->viewStore();

        for (const QChar letter : QStringLiteral("first"))
            press(m_window, letter);
        QCOMPARE(store->inputText(), QString("first"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(userMessages(store), QStringList{"first"});
        typeLetters(typing, move);

        QTRY_COMPARE(store->inputText(), letters);
        QVERIFY(move);
        QTRY_VERIFY(!move->property("isMoving").toBool());
        QTRY_VERIFY(!find("welcomeView")); // faded out
        QCOMPARE(QuickTree::itemsNamed(m_window->contentItem(), "chatInputField"), QList<QQuickItem *>{field});
        QCOMPARE(field->property("text").toString(), letters);
        QVERIFY(field->hasActiveFocus());

        // The second Return sends exactly what was typed.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(requestsTheAgentGot(), (QStringList{"first", letters}), 10000);
        QCOMPARE(sentLengths().mid(sentLengths().size() - 2), (QList<int>{5, 16}));
        QCOMPARE(userMessages(store), (QStringList{"first", letters}));
    }

    // Clear Chat, chosen from the chat's menu with the mouse, sends the input bar back into the
    // welcome view; every key typed from the moment of the choice, at once or one a frame while
    // the bar moves, reaches the field in order.
    void keysTypedRightAfterClearChatArrive_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Typing>("typing");
        QTest::newRow("600x500, at once") << QSize(600, 500) << Typing::AtOnce;
        QTest::newRow("600x500, one a frame") << QSize(600, 500) << Typing::OnePerFrame;
        QTest::newRow("1280x900, next turn") << QSize(1280, 900) << Typing::NextTurn;
    }

    void keysTypedRightAfterClearChatArrive()
    {
        QFETCH(QSize, size);
        QFETCH(Typing, typing);
        QQuickItem *field = launchToWelcomeField(size);
        QVERIFY(field);
        QQuickItem *move = find("chatInputMove");
        ConversationViewModel *store = screen()->viewStore();
        QVERIFY(sendFirstAndSettle());

        const auto click = [&](QQuickItem *item) {
            QTest::mouseClick(m_window, Qt::LeftButton, Qt::KeyboardModifiers(),
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        click(find("menuButton"));
        QQuickItem *clearEntry = nullptr;
        QTRY_VERIFY(clearEntry = [&]() -> QQuickItem * {
            for (QQuickItem *item : QuickTree::allItems(m_window->contentItem())) {
                if (item->inherits("QQuickMenuItem") && item->isVisible() && item->property("text").toString() == "Clear Chat")
                    return item;
            }
            return nullptr;
        }());
        QTRY_VERIFY(clearEntry->window() && clearEntry->mapToScene(QPointF(0, 0)).y() > 0);
        click(clearEntry);
        typeLetters(typing, move);

        QTRY_VERIFY(store->messages().isEmpty() && find("welcomeView") && !move->property("isMoving").toBool());
        QTRY_COMPARE(store->inputText(), letters);
        QCOMPARE(field->property("text").toString(), letters);
        QVERIFY(field->hasActiveFocus());
    }

    // The send button looks the same in the welcome view and in the chat: its white glow from the
    // top-leading corner shows through its frosted circle in both (it once lay hidden under the
    // welcome view's opaque blur). Compared where the glow is strongest, beside the arrow.
    void sendButtonGlowsAlikeInBothPlaces()
    {
        // In the dark scheme, where a white glow stands out.
        qputenv("TOVIK_COLOR_SCHEME", "dark");
        QVERIFY(launchToWelcomeField(QSize(600, 500)));
        QQuickItem *move = find("chatInputMove");
        const auto glow = [&] {
            QQuickItem *button = find("sendButton");
            const QPointF corner = button->mapToScene(QPointF(6, 6));
            const QImage shown = m_window->grabWindow();
            const double ratio = shown.width() / double(m_window->width());
            const QColor pixel = shown.pixelColor((corner * ratio).toPoint());
            return (pixel.red() + pixel.green() + pixel.blue()) / 3.0;
        };
        const auto background = [&] {
            const QImage shown = m_window->grabWindow();
            const QColor pixel = shown.pixelColor(2, shown.height() / 2);
            return (pixel.red() + pixel.green() + pixel.blue()) / 3.0;
        };
        // Measured once the launch screen has faded out and the layout has faded in whole.
        QQuickItem *layout = find("adaptiveLayout");
        QQuickItem *launchScreen = find("launchScreen");
        QVERIFY(layout && launchScreen);
        QTRY_VERIFY(!move->property("isMoving").toBool() && !launchScreen->isVisible()
                    && layout->opacity() == 1 && layout->scale() == 1);
        const double inWelcome = glow();
        const double behind = background();

        QVERIFY(sendFirstAndSettle());
        const double inChat = glow();
        const QString seen = QStringLiteral("welcome %1, chat %2, background %3").arg(inWelcome).arg(inChat).arg(behind);
        qInfo().noquote() << seen;
        QVERIFY2(inWelcome > behind + 40, qPrintable(seen));
        QVERIFY2(std::abs(inWelcome - inChat) < 25, qPrintable(seen));
    }

    // A layout clears the window's chat turns after it asks, as it appears (at launch, under the
    // launch screen; again when the window's width swaps the wide and compact layouts). Keys the
    // user types between the ask and the clear are newer than it and stay. Here the chat screen
    // has just appeared at the end of the launch: the clear is asked as a layout asks it, and the
    // user clicks into the field and types at once, three keys back to back, then one a turn,
    // while the clear runs.
    void keysTypedBeforeAQueuedChatClearStay()
    {
        Diagnostics::setEnabled(true);
        Diagnostics::setSink([this](const QString &line) { m_lines << line; });
        launch(QSize(600, 500));
        QQuickItem *mainView = nullptr;
        for (QQuickItem *item : m_window->contentItem()->childItems()) {
            if (item->property("isLaunchComplete").isValid())
                mainView = item;
        }
        QVERIFY(mainView);
        // Connected after the view's own bindings, so it runs once the layout is shown.
        const QMetaObject *view = mainView->metaObject();
        const QMetaMethod launchCompleted = view->property(view->indexOfProperty("isLaunchComplete")).notifySignal();
        QVERIFY(connect(mainView, launchCompleted, this, metaObject()->method(metaObject()->indexOfSlot("layoutAppeared()"))));
        QTRY_VERIFY_WITH_TIMEOUT(m_clickedAsTheLayoutAppeared, 10000);
        QTRY_COMPARE(m_typedAsTheLayoutAppeared, int(letters.size()));
        QTRY_COMPARE(m_lines.count(clearLine), m_clearsBeforeTyping + 1);
        QVERIFY2(m_clearedWhileTyping, "the clear ran before or after the typing, not during it");
        QCOMPARE(screen()->viewStore()->inputText(), letters);
        QCOMPARE(visibleField()->property("text").toString(), letters);
    }

public slots:
    // The chat screen has just appeared: click into the field and type three keys back to back
    // at once, then one key a turn.
    void layoutAppeared()
    {
        QQuickItem *field = visibleField();
        if (!field || m_clickedAsTheLayoutAppeared)
            return;
        m_clickedAsTheLayoutAppeared = true;
        m_clearsBeforeTyping = m_lines.count(clearLine);
        QMetaObject::invokeMethod(screen()->property("chatState").value<QObject *>(), "reloadMainConversation");
        const QPointF centre = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::KeyboardModifiers(), centre.toPoint());
        for (int i = 0; i < 3; ++i)
            typeNextLetter();
    }

private:
    static inline const QString clearLine = QStringLiteral("🔍 DEBUG: Cleared chat history on fresh app launch");
    QStringList m_lines;
    bool m_clickedAsTheLayoutAppeared = false;
    int m_clearsBeforeTyping = 0;
    bool m_clearedWhileTyping = false;
    int m_typedAsTheLayoutAppeared = 0;

    void typeNextLetter()
    {
        if (m_typedAsTheLayoutAppeared > 0 && m_typedAsTheLayoutAppeared < letters.size()
            && m_lines.count(clearLine) > m_clearsBeforeTyping)
            m_clearedWhileTyping = true;
        if (m_typedAsTheLayoutAppeared < letters.size())
            press(m_window, letters[m_typedAsTheLayoutAppeared++]);
        if (m_typedAsTheLayoutAppeared < letters.size() && m_typedAsTheLayoutAppeared >= 3)
            QTimer::singleShot(0, this, &InputMoveEndToEndTest::typeNextLetter);
    }
};

QTEST_MAIN(InputMoveEndToEndTest)
#include "tst_input_move_end_to_end.moc"
