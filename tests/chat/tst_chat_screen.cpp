// The chat screen and its parts without a window: the composer's send flow, command card,
// marker and live context counter, the header and menu commands, the approval steps, and the
// stop button and Kill Switch with the stand-in agent.
#include <QtTest>

#include "AnalyticsClient.h"
#include "ApiKeyStore.h"
#include "ChatStateViewModel.h"
#include "ConversationViewModel.h"
#include "ChatScreen.h"
#include "Diagnostics.h"
#include "EngineFakes.h"
#include "ManagerFakes.h"
#include "ProcessTree.h"
#include "RecordClock.h"
#include "SoundManager.h"
#include "SuggestionItems.h"
#include "SuggestionRows.h"
#include "TestSupportPaths.h"
#include "TovikManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>

#include <memory>

namespace {

// Records what the screen asks of the manager; sends reach no agent.
class RecordingManager final : public TovikManager {
public:
    using TovikManager::TovikManager;
    // Notes the key and then does the real work, because the status and the attached conversation
    // that the tests read come from the base class.
    void configure(const QString &apiKey) override
    {
        configured << apiKey;
        TovikManager::configure(apiKey);
    }
    // The base class is not called, so no answer ever comes back. A test that sends more than once
    // has to end the sending state itself.
    void sendToAgent(const QString &text) override { sent << text; }
    void resetSession() override
    {
        ++resets;
        TovikManager::resetSession();
    }
    QStringList configured;
    QStringList sent;
    int resets = 0;
};

// One signal from the analytics client, kept in the order of arrival.
struct LoggedEvent {
    QString name;
    QVariantMap parameters;
};

} // namespace

// The folder, the sounds, the key store and the analytics connection are made once and serve all
// tests. The settings object, the chat state, the manager and the screen are made anew for each
// test, so what a test changes there does not reach the next one.
class ChatScreenTest : public QObject {
    Q_OBJECT

private:
    // Declared first and therefore destroyed last, after the settings and sounds that use paths
    // inside it.
    QTemporaryDir m_dir;
    // The players write into this list by reference, so it is cleared between tests and never
    // replaced.
    QStringList m_played;
    FakeClock m_soundClock;  // never advances: a second "sent" within 0.5 s is throttled
    std::unique_ptr<SoundManager> m_sounds;
    FakeSecretStore m_keyring;
    std::unique_ptr<ApiKeyStore> m_keys;
    std::unique_ptr<QSettings> m_settings;
    ManagerFakes m_fakes;
    std::unique_ptr<ChatStateViewModel> m_chatState;
    std::unique_ptr<RecordingManager> m_manager;
    std::unique_ptr<ChatScreen> m_screen;
    QList<LoggedEvent> m_events;
    int m_quits = 0;

    // Asked for on each use, since init replaces the chat state and with it the store.
    ConversationViewModel *store() { return m_chatState->conversationStore(); }

    TovikManager::Services managerServices()
    {
        // Nothing creates a file at the last path, so a manager with these services has no agent
        // to start.
        return m_fakes.services(m_dir, m_sounds.get(), m_keys.get(), m_dir.filePath("no-agent-here"));
    }

    // The manager is a parameter so that a test can bring its own in place of the recording one.
    // Quitting only raises a counter, which lets the kill switch be tested without ending the
    // process.
    ChatScreen::Services stateServices(TovikManager *manager)
    {
        ChatScreen::Services s;
        s.scheduler = &m_fakes.scheduler;
        s.sounds = m_sounds.get();
        s.apiKeys = m_keys.get();
        s.settings = m_settings.get();
        s.quitApplication = [this] { ++m_quits; };
        s.manager = manager;
        return s;
    }

    // Needs m_chatState to exist already. The manager is made before the screen, which is given a
    // plain pointer to it.
    void makeScreen()
    {
        m_manager = std::make_unique<RecordingManager>(managerServices());
        m_screen = std::make_unique<ChatScreen>(stateServices(m_manager.get()));
        m_screen->setChatState(m_chatState.get());
        m_screen->setViewStore(store());
    }

    // Makes a message of the open conversation with a fresh id. The time is 100 unless given;
    // tests that care about order pass rising times.
    ChatMessage message(const QString &role, const QString &content, qint64 time = 100)
    {
        return ChatMessage{QUuid::createUuid().toString(QUuid::WithoutBraces), role, content,
                           store()->conversation().id, "", "gpt-4o-mini", time, 0};
    }

    // Keeps the order of logging, so a test can take the first, second or later send by its index.
    QList<LoggedEvent> events(const QString &name) const
    {
        QList<LoggedEvent> result;
        for (const LoggedEvent &event : m_events) {
            if (event.name == name)
                result << event;
        }
        return result;
    }

    // Adds the conversation before selecting it. A failed QCOMPARE leaves only this helper and not
    // the calling test, which would run on, though already marked as failed.
    void openCustomConversation(const QString &prompt = "Be brief")
    {
        const Conversation custom = Conversation::withDefaults("custom-1", "Custom", prompt);
        m_chatState->addConversation(custom);
        m_chatState->selectConversation(custom);
        QCOMPARE(store()->conversation().id, QString("custom-1"));
    }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        QDir(m_dir.path()).mkpath("home");
        QDir(m_dir.path()).mkpath("audio/Audio");
        // The files are empty. They lie in audio/Audio, one level below the folder given to the
        // sound manager.
        for (const char *name : {"sent", "thinking", "finished"}) {
            QFile file(m_dir.filePath(QString("audio/Audio/%1.mp3").arg(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The sound manager is given this function to make its players, and every player made
        // writes into the same m_played.
        m_sounds = std::make_unique<SoundManager>([this] { return std::make_unique<RecordingPlayer>(m_played); },
                                                  m_dir.filePath("audio"), m_soundClock);
        // Puts a key in the fake keyring, which the first send is later expected to pass to
        // configure.
        m_keyring.entries.insert(ApiKeyStore::keyName, "sk-from-keyring");
        m_keys = std::make_unique<ApiKeyStore>(m_keyring);
        // The client is shared by the whole process, so its log is sent into the temporary folder
        // and the signal is connected once, not for each test. init only empties the list.
        AnalyticsClient::shared().configure(m_dir.filePath("analytics.jsonl"));
        AnalyticsClient::shared().setAnalyticsCollectionEnabled(true);
        connect(&AnalyticsClient::shared(), &AnalyticsClient::eventLogged, this,
                [this](const QString &name, const QVariantMap &parameters) { m_events.append({name, parameters}); });
    }

    void init()
    {
        m_played.clear();
        m_events.clear();
        m_quits = 0;
        m_settings = std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat);
        // Every test opens the same settings file, so values stored by the one before have to be
        // cleared, above all the try hard mode.
        m_settings->clear();
        m_chatState = std::make_unique<ChatStateViewModel>();
        // The sound manager lives through all tests and remembers the last "sent". Without this
        // jump its throttle could swallow the first sound of the next test.
        m_soundClock.advance(10'000);
        makeScreen();
    }

    void cleanup()
    {
        // Goes from the user to the used: the screen holds the manager and the chat state, so it
        // goes first.
        m_screen.reset();
        m_manager.reset();
        m_chatState.reset();
        // The scheduler outlives the test. Steps still waiting, such as the focus that returns
        // after a send, are used up here and do not fire in the middle of the next test.
        m_fakes.scheduler.advance(10'000);
    }

    // ---- send flow ----------------------------------------------------------------------

    void sendTrimsRecordsAndHandsOver()
    {
        store()->setInputText("  hello\n");
        // The clock is read before and after the send, so the creation time can be checked as
        // lying between the two without fixing it.
        const qint64 before = RecordClock::nowSeconds();
        m_screen->composer()->sendMessage();
        const qint64 after = RecordClock::nowSeconds();

        QCOMPARE(store()->messages().size(), 1);
        const ChatMessage sent = store()->messages().first();
        QCOMPARE(sent.role, QString("user"));
        QCOMPARE(sent.content, QString("hello"));
        QCOMPARE(sent.conversationId, QString(Conversation::mainId));
        QCOMPARE(sent.model, store()->conversation().model);
        // A UUID with its hyphens and no braces has 36 characters, and the ids of sent messages
        // are in capitals.
        QCOMPARE(sent.id.size(), 36);
        QCOMPARE(sent.id, sent.id.toUpper());
        QVERIFY(before <= sent.timeCreated && sent.timeCreated <= after);
        QCOMPARE(store()->inputText(), QString());
        QVERIFY(store()->isSending());
        QCOMPARE(m_manager->sent, QStringList{"hello"});
        QCOMPARE(m_played, QStringList{"sent"});

        const QList<LoggedEvent> logged = events("message_sent");
        QCOMPARE(logged.size(), 1);
        // The length is that of the trimmed text: "hello" gives 5, while the input had eight
        // characters. The context is judged before the new message is added, so the first send has
        // none.
        QCOMPARE(logged[0].parameters,
                 (QVariantMap{{"message_length", 5}, {"conversation_type", "main"}, {"has_context", false}}));

        // The first send finds the manager "Ready": key from the keyring and the store.
        QCOMPARE(m_manager->configured, QStringList{"sk-from-keyring"});
        QCOMPARE(m_manager->conversationViewModel(), store());
        QCOMPARE(m_manager->status(), QString("ZidorUrorod initialized - Ready for intelligent operations"));

        // The timeline that comes on screen for the message does not clear it.
        m_screen->resetOnAppear();
        QCOMPARE(store()->messages().size(), 1);

        // Focus returns 0.1 s later.
        m_fakes.scheduler.advance(99);
        // After 99 ms the focus is still missing and one more brings it, which fixes the delay at
        // exactly 100 ms.
        QVERIFY(!m_screen->composer()->isFocused());
        m_fakes.scheduler.advance(1);
        QVERIFY(m_screen->composer()->isFocused());
    }

    void emptySendStillGoesThrough()
    {
        // Nothing was typed and the composer does not stop the send: an empty message is stored,
        // handed to the manager, logged with length 0 and heard.
        m_screen->composer()->sendMessage();
        QCOMPARE(store()->messages().size(), 1);
        QCOMPARE(store()->messages().first().content, QString());
        QCOMPARE(m_manager->sent, QStringList{""});
        QCOMPARE(events("message_sent").first().parameters.value("message_length").toInt(), 0);
        QCOMPARE(m_played, QStringList{"sent"});
    }

    // A send while the status is something else skips the hand-over; has_context counts the
    // messages in context before the new one.
    void laterSendsSkipTheHandOver()
    {
        store()->setInputText("one");
        m_screen->composer()->sendMessage();
        // No agent answers here, so the test ends the sending state before the next message.
        store()->setIsSending(false);
        m_soundClock.advance(1000);
        // The emoji is one visible character made of five UTF-16 units. The length expected below
        // is 5, four for "two " and one for the emoji, where QString::size would give 9.
        store()->setInputText("two 👩‍💻");
        m_screen->composer()->sendMessage();
        // The first send moved the status away from "Ready", so the second does not configure the
        // manager again.
        QCOMPARE(m_manager->configured.size(), 1);
        // One earlier message is not yet enough for has_context. The third send, with two before
        // it, is the first to report true.
        QCOMPARE(events("message_sent")[1].parameters.value("has_context").toBool(), false);
        QCOMPARE(events("message_sent")[1].parameters.value("message_length").toInt(), 5);

        store()->setIsSending(false);
        store()->setInputText("three");
        m_screen->composer()->sendMessage();
        QCOMPARE(events("message_sent")[2].parameters.value("has_context").toBool(), true);

        // After a marker the context starts again.
        store()->setIsSending(false);
        m_screen->composer()->toggleNewSessionMarker();
        store()->setInputText("four");
        m_screen->composer()->sendMessage();
        QCOMPARE(events("message_sent")[3].parameters.value("has_context").toBool(), false);
        // The marker is a matter of the chat alone: it cuts the context but is never sent to the
        // agent.
        QCOMPARE(m_manager->sent, (QStringList{"one", "two 👩‍💻", "three", "four"}));
    }

    // The counter shows the messages in context after every change, ordinary sends included.
    void contextCounterIsAlwaysLive()
    {
        // The first number is the messages in context and the second the window of the
        // conversation, which is 5 by default.
        QCOMPARE(m_screen->composer()->contextCounterText(), QString("0/5"));
        QVERIFY(m_screen->composer()->showContextCounter());
        for (const char *text : {"a", "b", "c"}) {
            store()->setInputText(text);
            m_screen->composer()->sendMessage();
            store()->setIsSending(false);
        }
        QCOMPARE(m_screen->composer()->contextCounterText(), QString("3/5"));
        QCOMPARE(store()->currentContextCount(), 3);
        // The agent's answers count as they come.
        for (int i = 0; i < 4; ++i)
            store()->upsertMessage(message("assistant", QString("answer %1").arg(i), QDateTime::currentSecsSinceEpoch()));
        // Three sent and four answered make seven messages, but the count stops at the window of
        // five.
        QCOMPARE(m_screen->composer()->contextCounterText(), QString("5/5"));
        store()->setIsSending(true);
        // While a message is being sent the window is one larger, so six of the seven messages
        // count.
        QCOMPARE(m_screen->composer()->contextCounterText(), QString("6/5"));
        store()->setIsSending(false);
        m_screen->composer()->toggleNewSessionMarker();
        // The marker hides everything before it from the context without deleting it, so taking it
        // away again brings the five back.
        QCOMPARE(m_screen->composer()->contextCounterText(), QString("0/5"));
        m_screen->composer()->toggleNewSessionMarker();
        QCOMPARE(m_screen->composer()->contextCounterText(), QString("5/5"));
        store()->clearMessages();
        QCOMPARE(m_screen->composer()->contextCounterText(), QString("0/5"));

        // The count agrees with the store's own context window.
        QList<ChatMessage> chat;
        // Nine messages with a marker at index 3 leave five after it. The windows below are thus
        // smaller than, equal to and larger than what the marker leaves, each with and without a
        // send in progress.
        for (int i = 0; i < 9; ++i)
            chat << message(i == 3 ? "new_session" : "user", "x", 100 + i);
        for (qint64 window : {0, 1, 5, 20}) {
            for (bool sending : {false, true}) {
                Conversation conversation = store()->conversation();
                conversation.contextMessages = window;
                store()->setConversation(conversation);
                store()->setMessages(chat);
                store()->setIsSending(sending);
                // The static count has to match the store's own selection for the same messages,
                // window and sending state, or the counter would show something other than the
                // context.
                QCOMPARE(ChatComposer::countMessagesInContext(chat, window, sending),
                         int(store()->messagesInContext().size()));
            }
        }
        Conversation none = store()->conversation();
        // A window of zero means no context, so there is nothing to count and the counter is
        // hidden.
        none.contextMessages = 0;
        store()->setConversation(none);
        QVERIFY(!m_screen->composer()->showContextCounter());
    }

    void toggleMarkerTwiceRestoresTheChat()
    {
        // In an empty chat the toggle adds nothing, as there is no context to cut off.
        m_screen->composer()->toggleNewSessionMarker();
        QVERIFY(store()->messages().isEmpty());
        store()->setMessages({message("user", "hi"), message("assistant", "hello", 101)});
        const QList<ChatMessage> before = store()->messages();
        m_screen->composer()->toggleNewSessionMarker();
        QCOMPARE(store()->messages().size(), 3);
        QCOMPARE(store()->messages().last().role, QString("new_session"));
        // The marker has a model name of its own, different from the "gpt-4o-mini" of the two
        // messages before it.
        QCOMPARE(store()->messages().last().model, QString("gpt-3.5-turbo"));
        // With the marker as the last message the toggle removes it, and the list must equal the
        // earlier one message for message.
        m_screen->composer()->toggleNewSessionMarker();
        QCOMPARE(store()->messages(), before);
    }

    // ---- command card -------------------------------------------------------------------

    void spaceOpensTheCommandCardInTheMainConversation()
    {
        m_chatState->addConversation(Conversation::withDefaults("p1", "Translate", "Translate to French"));
        // Has no prompt, so it must not be offered: only "Translate" is left when the matches are
        // counted below.
        m_chatState->addConversation(Conversation::withDefaults("p2", "No prompt", ""));
        m_chatState->selectConversation(m_chatState->mainChat());
        struct Case { QString text; bool open; };
        // Only a leading space opens the card; a tab or a line feed does not. The cases run on the
        // state left by the one before, so the empty text after " tr" also proves that an open
        // card closes.
        for (const Case &c : {Case{" ", true}, Case{"a", false}, Case{" tr", true}, Case{"", false},
                              Case{"\tx", false}, Case{"\n", false}}) {
            store()->setInputText(c.text);
            // There is no text field here to report the change, so the handler is called by hand
            // after the text is set.
            m_screen->composer()->handleTextChange(c.text);
            QCOMPARE(store()->showCommands(), c.open);
        }
        store()->setInputText(" ");
        m_screen->composer()->handleTextChange(" ");
        QVERIFY(m_screen->composer()->showCommandCard());
        QCOMPARE(store()->matchingPrompts().size(), 1);
        m_screen->composer()->selectPrompt(store()->matchingPrompts().first());
        // Choosing a prompt empties the input, and passing that empty text on as a change is what
        // the text field would do next.
        m_screen->composer()->handleTextChange(store()->inputText());
        QCOMPARE(store()->inputText(), QString());
        QVERIFY(!m_screen->composer()->showCommandCard());
        QCOMPARE(store()->selectedPrompt()->title, QString("Translate"));
        QVERIFY(!m_screen->composer()->showContextCounter());  // the chip takes its place
        m_screen->composer()->clearSelectedPrompt();
        QVERIFY(!store()->selectedPrompt());
        QVERIFY(m_screen->composer()->showContextCounter());

        // Elsewhere a leading space leaves the flag as it was.
        openCustomConversation();
        // The flag is set to false first, so the check after the space shows that the handler did
        // not touch it in a custom conversation.
        store()->setShowCommands(false);
        m_screen->composer()->handleTextChange(" ");
        QVERIFY(!store()->showCommands());
    }

    void layoutNumbers()
    {
        QCOMPARE(ChatScreen::inputSidePadding(200), 8.0);
        QCOMPARE(ChatScreen::inputSidePadding(400), 12.0);
        QCOMPARE(ChatScreen::inputSidePadding(1000), 16.0);
        // The card is as high as its content up to 180: 90 stays 90, while 400 is cut.
        m_screen->composer()->setCommnadCardHeight(90);
        QCOMPARE(m_screen->composer()->commandCardMaxHeight(), 90.0);
        m_screen->composer()->setCommnadCardHeight(400);
        QCOMPARE(m_screen->composer()->commandCardMaxHeight(), 180.0);
        QCOMPARE(SuggestionItems::sidePadding(300), 18.0);
        QCOMPARE(SuggestionItems::headerBottomPadding(400), 32.0);
        QCOMPARE(SuggestionItems::suggestionsBottomPadding(400), 20.0);
        QCOMPARE(SuggestionItems::sidePadding(1000), 24.0);
        QCOMPARE(SuggestionItems::headerBottomPadding(900), 48.0);
        QCOMPARE(SuggestionItems::suggestionsBottomPadding(900), 32.0);
    }

    // The gaps are listed from top to bottom. With 150 there are 38 to spare over the wanted 112,
    // and the first and last gap take 19 each: 40 + 19 = 59 and 20 + 19 = 39. The fixed 32 and 20
    // do not grow.
    void welcomeGaps_data()
    {
        QTest::addColumn<double>("room");
        QTest::addColumn<QList<double>>("gaps");
        // Paddings 32 and 20 want 40 + 32 + 20 + 20 = 112.
        QTest::newRow("room to spare is shared by the flexible gaps") << 150.0 << QList<double>{59, 32, 20, 39};
        QTest::newRow("just enough") << 112.0 << QList<double>{40, 32, 20, 20};
        // Here 42 are missing. The top gives 34, down to its floor of 6, and the bottom gives the
        // other 8, from 20 to 12. The two middle gaps are not touched yet.
        QTest::newRow("top gives first, then the bottom, then under the header") << 70.0 << QList<double>{6, 32, 20, 12};
        // The floors add up to 26, so with no room at all the gaps together are larger than the
        // room and the content runs over.
        QTest::newRow("all down to their floors") << 0.0 << QList<double>{6, 8, 4, 8};
    }

    void welcomeGaps()
    {
        QFETCH(double, room);
        QFETCH(QList<double>, gaps);
        // Built as a QVariantList because QCOMPARE needs both sides to have the type that
        // welcomeGaps returns.
        QVariantList expected;
        for (double gap : gaps)
            expected << gap;
        QCOMPARE(SuggestionItems::welcomeGaps(room, 32, 20), expected);
    }

    // The capsules of a row keep their own widths: three per row while every row of three fits,
    // else two, else one; only then is a label cut.
    void suggestionRowsPerRow_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("perRow");
        // Rows of three are 140+160+150+24 = 474 and 180+140+160+24 = 504 wide; rows of two 312,
        // 342 and 312.
        QTest::newRow("both rows of three fit") << 504.0 << 3;
        // One unit less than the wider row needs, so all rows fall back to two, even though the
        // first row of three would still fit.
        QTest::newRow("the wider row of three does not") << 503.0 << 2;
        QTest::newRow("rows of two fit") << 342.0 << 2;
        QTest::newRow("one per row") << 341.0 << 1;
        // The count never falls below one, even when 100 is less than the narrowest capsule of
        // 140.
        QTest::newRow("narrower than a capsule") << 100.0 << 1;
    }

    void suggestionRowsPerRow()
    {
        QFETCH(double, available);
        QFETCH(int, perRow);
        const QList<double> widths{140, 160, 150, 180, 140, 160};
        // The 12 is the space between capsules and the 3 the most in a row. A row of three
        // therefore adds 24 to its widths and a row of two adds 12: 150 + 180 + 12 = 342.
        QCOMPARE(SuggestionRows::perRow(widths, available, 12, 3), perRow);
    }

    // ---- welcome suggestions ------------------------------------------------------------

    void suggestionSendsItsPromptWithOneSound()
    {
        QStringList lines;
        Diagnostics::setEnabled(true);
        // The sink writes into a local list, so it is taken away again below, before the test
        // returns. Diagnostics are on only for the tap.
        Diagnostics::setSink([&](const QString &line) { lines << line; });
        // Text already in the input must not find its way into what the suggestion sends.
        store()->setInputText("earlier text");
        // Index 5 is the last of the six suggestions.
        m_screen->composer()->handleSuggestionTap(5);
        Diagnostics::setSink({});
        Diagnostics::setEnabled(false);
        QCOMPARE(m_manager->sent, QStringList{"Show me what files are on my desktop"});
        QCOMPARE(store()->messages().first().content, QString("Show me what files are on my desktop"));
        // A tap goes through the ordinary send and must not add a sound of its own on top.
        QCOMPARE(m_played, QStringList{"sent"});
        QVERIFY(lines.indexOf("🔍 DEBUG: CapsuleSuggestionButton tapped: List Desktop Files")
                < lines.indexOf("🔍 DEBUG: handleSuggestionTap called for: List Desktop Files"));
        QCOMPARE(SuggestionItems::all().size(), 6);
        QCOMPARE(SuggestionItems::all()[0].prompt, QString("Help me scan and analyze potential malware in"));
    }

    // ---- header and menu ----------------------------------------------------------------

    void clearChatLogsAndResets_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("messages");
        QTest::newRow("empty main") << false << 0;
        QTest::newRow("custom with two") << true << 2;
    }

    void clearChatLogsAndResets()
    {
        QFETCH(bool, custom);
        QFETCH(int, messages);
        if (custom)
            openCustomConversation();
        QList<ChatMessage> chat;
        for (int i = 0; i < messages; ++i)
            chat << message("user", "x", 100 + i);
        store()->setMessages(chat);
        m_screen->menuCommands()->clearChat();
        QCOMPARE(events("clear_chat_used").size(), 1);
        // The count and the type describe the chat as it was before clearing. By the time of the
        // check the messages are gone and the main conversation is open, yet the event still says
        // 2 and "custom".
        QCOMPARE(events("clear_chat_used")[0].parameters,
                 (QVariantMap{{"message_count", messages}, {"conversation_type", custom ? "custom" : "main"}}));
        QVERIFY(store()->messages().isEmpty());
        QCOMPARE(m_manager->resets, 1);
        QCOMPARE(store()->conversation().id, QString(Conversation::mainId));
    }

    void quarantineRequest_data()
    {
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<bool>("threats");
        // The threat word is found inside a sentence and whatever its case.
        QTest::newRow("capital VIRUS") << QStringList{"hello", "Found a VIRUS in Downloads"} << true;
        QTest::newRow("no threat word") << QStringList{"list my files", "Here they are"} << false;
        QTest::newRow("empty chat") << QStringList{} << false;
    }

    void quarantineRequest()
    {
        QFETCH(QStringList, contents);
        QFETCH(bool, threats);
        QList<ChatMessage> chat;
        for (const QString &content : contents)
            chat << message("user", content);
        store()->setMessages(chat);
        m_screen->menuCommands()->requestQuarantine();
        // Compared with the function that makes the text, so the test fixes which of the two
        // requests is sent and not its wording.
        QCOMPARE(m_manager->sent, QStringList{ChatMenuCommands::quarantineRequest(threats)});
        QCOMPARE(events("quarantine_requested")[0].parameters,
                 (QVariantMap{{"threats_found", threats}, {"message_count", int(contents.size())}}));
        QCOMPARE(store()->messages().size(), contents.size());  // not added to the chat
        QVERIFY(m_played.isEmpty());
        // The request goes straight to the manager and skips the composer, so there is no sending
        // state, no sound and no configuration.
        QVERIFY(!store()->isSending());
        QVERIFY(m_manager->configured.isEmpty());
    }

    void tryHardModeTogglesAndPersists()
    {
        // The title names what a click would do and not the present state, so it reads "Enable"
        // while the mode is off.
        QCOMPARE(m_screen->menuCommands()->tryHardMenuTitle(), QString("Enable Try Hard Mode"));
        m_screen->menuCommands()->toggleTryHardMode();
        QCOMPARE(m_settings->value("tryHardMode").toBool(), true);
        QCOMPARE(m_screen->menuCommands()->tryHardMenuTitle(), QString("Disable Try Hard Mode"));
        QCOMPARE(m_screen->menuCommands()->tryHardMenuSymbol(), QString("bolt.slash.fill"));
        // A new screen reads the stored value.
        ChatScreen another(stateServices(m_manager.get()));
        // Both screens share one settings object, so the second can know the mode only from the
        // stored value.
        QVERIFY(another.menuCommands()->tryHardMode());
        m_screen->menuCommands()->toggleTryHardMode();
        QCOMPARE(m_settings->value("tryHardMode").toBool(), false);
        QCOMPARE(m_screen->menuCommands()->tryHardMenuTitle(), QString("Enable Try Hard Mode"));
        // Only the two toggles are logged; making the second screen and reading the stored value
        // adds no event.
        QCOMPARE(events("try_hard_mode_toggled").size(), 2);
        QCOMPARE(events("try_hard_mode_toggled")[0].parameters.value("enabled").toBool(), true);
        QCOMPARE(events("try_hard_mode_toggled")[1].parameters.value("enabled").toBool(), false);
    }

    void logoTapReturnsToAnEmptyMainConversation()
    {
        openCustomConversation();
        store()->setMessages({message("user", "hi")});
        m_screen->menuCommands()->handleLogoTap();
        QCOMPARE(store()->conversation().id, QString(Conversation::mainId));
        QVERIFY(store()->messages().isEmpty());
        QCOMPARE(m_manager->resets, 1);
        // Returns to the main chat and resets the session as clearing does, but logs no event.
        QVERIFY(m_events.isEmpty());
    }

    void conversationChangeResetsPerChatState()
    {
        store()->setInputText("draft");
        store()->setMessages({message("user", "hi")});
        openCustomConversation();
        // Changing the conversation drops both the draft and the messages, so neither shows up in
        // the one just opened.
        QCOMPARE(store()->inputText(), QString());
        QVERIFY(store()->messages().isEmpty());
        QVERIFY(!m_screen->isMainConversation());
    }

    void menuFlagsAndClearAlert()
    {
        // These commands only raise flags in the store, so that is where the test looks for their
        // effect.
        m_screen->menuCommands()->editPrompt();
        QVERIFY(store()->showAddConversation());
        m_screen->menuCommands()->editModel();
        QVERIFY(store()->showParamEditSheetView());
        store()->setMessages({message("user", "hi")});
        store()->setShowClearMessageAlert(true);
        // Cancelling only lowers the flag, whereas confirming below also empties the chat.
        m_screen->menuCommands()->cancelClearMessages();
        QVERIFY(!store()->showClearMessageAlert());
        QCOMPARE(store()->messages().size(), 1);
        store()->setShowClearMessageAlert(true);
        m_screen->menuCommands()->confirmClearMessages();
        QVERIFY(!store()->showClearMessageAlert());
        QVERIFY(store()->messages().isEmpty());
    }

    void copyPutsTheContentOnTheClipboard()
    {
        const ChatMessage answer = message("assistant", "# Title\n\n`code`");
        m_screen->messageActions()->copyMessage(answer);
        // The clipboard gets the Markdown source, with the hash sign and the backquotes still in
        // it.
        QCOMPARE(QGuiApplication::clipboard()->text(), answer.content);
        QCOMPARE(store()->toast()->message, QString("Message content copied"));
        QCOMPARE(store()->toast()->duration, 1.5);
        QCOMPARE(store()->toast()->type, ToastStyle::Info);
    }

    // ---- approval -----------------------------------------------------------------------

    void approvalRunsOneHandlerOnce()
    {
        int approved = 0;
        int denied = 0;
        m_screen->approval()->presentApproval({"Delete files", "Remove 3 files", QString("rm a b c"),
                                  [&] { ++approved; }, [&] { ++denied; }});
        QVERIFY(m_screen->approval()->isApprovalShown());
        QCOMPARE(m_screen->approval()->approvalCommand(), QString("rm a b c"));
        // The choice is marked as decided at once, but its handler waits 300 ms for the exit. The
        // first choice wins: neither the repeated approval nor the later denial changes it.
        m_screen->approval()->chooseApproval(true);
        QVERIFY(m_screen->approval()->isApprovalDecided());
        m_screen->approval()->chooseApproval(true);   // second click during the exit
        m_screen->approval()->chooseApproval(false);
        m_fakes.scheduler.advance(299);
        QCOMPARE(approved, 0);
        m_fakes.scheduler.advance(1);
        QCOMPARE(approved, 1);
        QCOMPARE(denied, 0);
        QVERIFY(!m_screen->approval()->showApprovalDialog());
        QVERIFY(!m_screen->approval()->approvalRequest());
        // Were the extra clicks merely delayed and not ignored, their handlers would run within
        // this second.
        m_fakes.scheduler.advance(1000);
        QCOMPARE(approved + denied, 1);

        // The same object takes a second request, which shows that the decided state was cleared
        // with the first. Without a command there is nothing for the command part of the dialog to
        // show.
        m_screen->approval()->presentApproval({"Open port", "Allow 8080", std::nullopt, [&] { ++approved; }, [&] { ++denied; }});
        QVERIFY(!m_screen->approval()->approvalHasCommand());
        m_screen->approval()->chooseApproval(false);
        m_fakes.scheduler.advance(300);
        QCOMPARE(denied, 1);
        QCOMPARE(approved, 1);
    }

    // A handler that asks for a further decision keeps its new request on screen.
    void aHandlerMayAskAgain()
    {
        int second = 0;
        // The handler presents a new request while the first is being finished. If the screen
        // cleared its request after the handler returned, "Second" would be wiped out before it
        // was seen. The empty denial handlers are never reached.
        m_screen->approval()->presentApproval({"First", "one", std::nullopt,
                                  [&] {
                                      m_screen->approval()->presentApproval({"Second", "two", std::nullopt, [&] { ++second; }, {}});
                                  },
                                  {}});
        m_screen->approval()->chooseApproval(true);
        // The 300 ms end the first dialog and run its handler in one step, so "Second" is on
        // screen directly afterwards.
        m_fakes.scheduler.advance(300);
        QVERIFY(m_screen->approval()->isApprovalShown());
        QCOMPARE(m_screen->approval()->approvalTitle(), QString("Second"));
        m_screen->approval()->chooseApproval(true);
        m_fakes.scheduler.advance(300);
        QCOMPARE(second, 1);
        QVERIFY(!m_screen->approval()->isApprovalShown());
    }

    void killSwitchTakesTheOrdinaryQuit()
    {
        // Quitting goes through the function handed to the screen, and one click calls it once.
        m_screen->menuCommands()->killSwitch();
        QCOMPARE(m_quits, 1);
    }

    // ---- with the stand-in agent ---------------------------------------------------------

    // Pause while a command runs: the chat empties and stays empty, whatever the live answer
    // held, the status reads "Cancelled" then "Ready", and the welcome view returns.
    void pauseLeavesTheChatEmpty()
    {
        const QString scenario = m_dir.filePath("long.txt");
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // On the first input the agent starts a command, prints some output and then waits for 30
        // seconds, so the pause is sure to come while the command is still running.
        file.write("[start]\nemit {\"id\":\"\",\"msg\":{\"type\":\"session_configured\"}}\n"
                   "[user_input]\ntask_started\nexec call_1 [\"bash\",\"-lc\",\"sleep 30\"]\n"
                   "output call_1 stdout 64 partial output\\n\nsleep 30000\n");
        file.close();
        TovikManager::Services services = managerServices();
        services.agentExecutable = TOVIK_STANDIN_AGENT_PATH;
        services.scheduler = nullptr;  // the real main-thread steps
        services.pollIntervalMs = 10;
        // A plain manager, because the recording one would swallow the send and no agent would
        // start. It is declared before the screen and so outlives it.
        TovikManager manager(services);
        // The agent learns its script from the environment, so this has to be set before the first
        // send starts it.
        manager.cliRunner()->environmentVariables.insert("STANDIN_SCENARIO", scenario);
        ChatScreen::Services stateServicesWithManager = stateServices(&manager);
        ChatScreen state(stateServicesWithManager);
        state.setChatState(m_chatState.get());
        state.setViewStore(store());
        QStringList statuses;
        connect(&manager, &TovikManager::statusChanged, this, [&] { statuses << manager.status(); });

        store()->setInputText("run something long");
        state.composer()->sendMessage();
        // Waits for the button and for real output, because a pause before either would not test a
        // command in full run.
        QTRY_VERIFY_WITH_TIMEOUT(manager.shouldShowPauseButton() && !manager.liveMessageBuffer()->toolSessions().isEmpty()
                                     && !manager.liveMessageBuffer()->toolSessions()[0].output.isEmpty(),
                                 5000);
        // Live text in the placeholder, as a streaming answer would leave it.
        manager.liveMessageBuffer()->setContent("Working on it");
        manager.updateLiveMessage();
        // Read before the restart, since afterwards the runner may report another process or none.
        const qint64 agentPid = manager.cliRunner()->processId();
        QVERIFY(ProcessTree::isAlive(agentPid));

        state.composer()->restartAgent();
        // Checked without waiting: the chat is empty as soon as restartAgent returns, although the
        // agent may take longer to end.
        QVERIFY(store()->messages().isEmpty());
        QVERIFY(!state.hasMessages());
        QTRY_COMPARE_WITH_TIMEOUT(manager.status(), QString("Ready"), 30'000);
        // "Cancelled" may be gone before a poll sees it, so the signals are recorded and the last
        // two compared.
        QCOMPARE(statuses.mid(statuses.size() - 2), (QStringList{"Cancelled", "Ready"}));
        QTRY_VERIFY(state.timeline()->rowCount() == 0);
        // Once the stopped agent is gone and its end handled, nothing of its run can come back.
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::isAlive(agentPid) && manager.cliRunner()->processId() != agentPid, 30'000);
        // Checked again because late output of the stopped agent could have refilled the chat
        // since the first check.
        QVERIFY(store()->messages().isEmpty());
        QVERIFY(!manager.shouldShowPauseButton());
        QVERIFY(manager.liveMessageBuffer()->toolSessions().isEmpty());
        QVERIFY(state.timeline()->rowCount() == 0);
    }
};

QTEST_MAIN(ChatScreenTest)
#include "tst_chat_screen.moc"
