// Keys a user types while the chat screen changes under them, with the whole app freshly
// launched in a real window under Xvfb, again and again: the welcome view's field takes the focus,
// "first" and Return send the first message, and sixteen letters typed at once after it (or one
// a frame while the input bar moves from the welcome view into the chat) all arrive, in the
// field, in the message the second Return sends and in what the agent gets. Keys typed as the
// layout appears, before the window's first chat clear has run, stay too.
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
        launch(size);
        // The launch animation ends, the welcome view shows and its field takes the focus.
        QTRY_VERIFY_WITH_TIMEOUT(find("welcomeView") && screen(), 10000);
        QQuickItem *field = visibleField();
        QQuickItem *move = find("chatInputMove");
        QVERIFY(field);
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 5000);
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

    // The layout clears the window's chat a turn or two after it appears. A user who clicks into
    // the field as it appears and types at once keeps every key.
    void keysTypedAsTheLayoutAppearsStay()
    {
        QStringList lines;
        Diagnostics::setEnabled(true);
        Diagnostics::setSink([&](const QString &line) { lines << line; });
        launch(QSize(600, 500));
        QQuickItem *mainView = nullptr;
        for (QQuickItem *item : m_window->contentItem()->childItems()) {
            if (item->property("isLaunchComplete").isValid())
                mainView = item;
        }
        QVERIFY(mainView);
        // Connected after the view's own bindings, so it runs once the layout is built.
        const QMetaObject *view = mainView->metaObject();
        const QMetaMethod launchCompleted = view->property(view->indexOfProperty("isLaunchComplete")).notifySignal();
        QVERIFY(connect(mainView, launchCompleted, this, metaObject()->method(metaObject()->indexOfSlot("layoutAppeared()"))));
        QTRY_VERIFY_WITH_TIMEOUT(m_clickedAsTheLayoutAppeared, 10000);
        QTRY_COMPARE(m_typedAsTheLayoutAppeared, int(letters.size()));
        QTRY_VERIFY(lines.contains("🔍 DEBUG: Cleared chat history on fresh app launch"));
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
        const QPointF centre = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::KeyboardModifiers(), centre.toPoint());
        for (int i = 0; i < 3; ++i)
            typeNextLetter();
    }

private:
    bool m_clickedAsTheLayoutAppeared = false;
    int m_typedAsTheLayoutAppeared = 0;

    void typeNextLetter()
    {
        if (m_typedAsTheLayoutAppeared < letters.size())
            press(m_window, letters[m_typedAsTheLayoutAppeared++]);
        if (m_typedAsTheLayoutAppeared < letters.size() && m_typedAsTheLayoutAppeared >= 3)
            QTimer::singleShot(0, this, &InputMoveEndToEndTest::typeNextLetter);
    }
};

QTEST_MAIN(InputMoveEndToEndTest)
#include "tst_input_move_end_to_end.moc"
