/*
 * Checks how ChatStateViewModel keeps the conversation list, the sidebar store and the open-chat
 * store in step. Each test builds its own view model, changes it, and compares the lists, the
 * current conversation and the chat id remembered in the settings. Adding, updating and selecting
 * take effect at once, while deletions, addAndSelectConversation() and reloads wait for the event
 * loop, so tests run single turns by hand or poll with QTRY_COMPARE. The settings are shared by
 * the tests and not cleared between them, so a remembered id can come from an earlier test until
 * the current one writes its own.
 */
#include <QtTest>

#include "ChatStateViewModel.h"
#include "Diagnostics.h"
#include "UserDefaults.h"

namespace {

// Keeps the list order, so comparing the result checks the order of conversations as well as which
// ones are there.
QStringList ids(const QList<Conversation> &conversations)
{
    QStringList list;
    for (const Conversation &c : conversations)
        list << c.id;
    return list;
}

QString rememberedChat()
{
    return sharedUserDefaults().value("currentChat.id").toString();
}

} // namespace

class ChatStateTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // This has to happen before the settings are first used: on Linux, Qt builds its default
        // settings path from this variable and the two names below, which keeps the tests away
        // from the user's own configuration.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName("TovikTests");
        QCoreApplication::setApplicationName("chat_state");
    }

    void startsWithTheMainConversationAloneAndAnEmptySidebar()
    {
        ChatStateViewModel state;
        QCOMPARE(ids(state.allConversations()), QStringList({Conversation::mainId}));
        // The sidebar starts without even the main conversation; in the tests below it is listed
        // there once a conversation has been added.
        QVERIFY(state.chatListStore()->chats().isEmpty());
        QCOMPARE(state.conversationStore()->conversation(), defaultMainConversation());
    }

    void addingMakesTheNewestFirstAndCurrent()
    {
        ChatStateViewModel state;
        const Conversation a = Conversation::withDefaults("A", "a", "");
        const Conversation b = Conversation::withDefaults("B", "b", "");
        state.addConversation(a);
        state.addConversation(b);
        QCOMPARE(ids(state.conversations()), QStringList({"B", "A"}));
        // Additions go to the front, so A then B gives B, A, but in the sidebar the main
        // conversation stays ahead of both. That puts B at index 1, which isSelected(1) checks
        // below.
        QCOMPARE(ids(state.chatListStore()->chats()), QStringList({Conversation::mainId, "B", "A"}));
        QCOMPARE(state.chatListStore()->selectedChat(), b);
        QCOMPARE(state.conversationStore()->conversation(), b);
        QCOMPARE(ids(state.conversationStore()->prompts()), QStringList({"B", "A"}));
        QCOMPARE(rememberedChat(), QString("B"));
        QVERIFY(state.chatListStore()->isSelected(1));
    }

    void updateReplacesInPlaceWithoutRememberingIt()
    {
        ChatStateViewModel state;
        state.addConversation(Conversation::withDefaults("A", "a", ""));
        // Selecting the main chat first makes its id the remembered one, so an update that wrongly
        // stored A's id would show.
        state.selectConversation(state.mainChat());
        QCOMPARE(rememberedChat(), QString(Conversation::mainId));

        Conversation renamed = state.conversations().first();
        renamed.title = "renamed";
        state.updateConversation(renamed);
        QCOMPARE(state.conversations().first().title, QString("renamed"));
        QCOMPARE(state.chatListStore()->chats().at(1).title, QString("renamed"));
        // The update makes the renamed conversation the open one, although the remembered id stays
        // with the main chat.
        QCOMPARE(state.conversationStore()->conversation(), renamed);
        QCOMPARE(rememberedChat(), QString(Conversation::mainId));

        // The main conversation is not part of conversations(), yet updating it must still reach
        // its row at the top of the sidebar.
        Conversation main = state.mainChat();
        main.temperature = 0.2;
        state.updateConversation(main);
        QCOMPARE(state.chatListStore()->chats().first().temperature, 0.2);

        const Conversation stranger = Conversation::withDefaults("X", "x", "");
        state.updateConversation(stranger); // in no list: lists unchanged, still current
        QCOMPARE(ids(state.conversations()), QStringList({"A"}));
        QCOMPARE(state.chatListStore()->selectedChat(), stranger);
    }

    void selectingKeepsTheMessagesOnScreen()
    {
        ChatStateViewModel state;
        state.conversationStore()->upsertMessage(ChatMessage{"m", "user", "hi", "c", "", "", 1, 0});
        const Conversation a = Conversation::withDefaults("A", "a", "");
        state.selectConversation(a);
        QCOMPARE(rememberedChat(), QString("A"));
        // Selecting neither clears nor filters the messages: this one was stored under
        // conversation c and stays after switching to A.
        QCOMPARE(state.conversationStore()->messages().size(), 1);
    }

    void deletionsResetToMainAndClearTheChatOneTurnLater()
    {
        ChatStateViewModel state;
        state.addConversation(Conversation::withDefaults("A", "a", ""));
        state.addConversation(Conversation::withDefaults("B", "b", ""));
        ConversationViewModel *store = state.conversationStore();
        store->upsertMessage(ChatMessage{"m", "user", "hi", "c", "", "", 1, 0});
        store->setInputText("draft");
        store->setIsSending(true);

        // The title passed here differs from the stored one, so the conversation is found by its
        // id. B was added last and is the open chat.
        state.deleteConversation(Conversation::withDefaults("A", "", "")); // not the open one
        QCOMPARE(state.conversations().size(), 2); // asynchronous: nothing yet
        // The first turn removes A and goes back to the main chat, even though the open chat B was
        // not the one deleted; the second turn clears messages, draft and sending state.
        QCoreApplication::processEvents();
        QCOMPARE(ids(state.conversations()), QStringList({"B"}));
        QCOMPARE(state.conversationStore()->conversation().id, QString(Conversation::mainId));
        QCOMPARE(store->messages().size(), 1); // cleared one more turn later
        QCoreApplication::processEvents();
        QVERIFY(store->messages().isEmpty());
        QVERIFY(store->inputText().isEmpty());
        QVERIFY(!store->isSending());

        // The main conversation can't be deleted this way, so the sidebar still shows it together
        // with B.
        state.deleteConversations({state.mainChat()}); // removes nothing
        QTRY_COMPARE(ids(state.chatListStore()->chats()), QStringList({Conversation::mainId, "B"}));
        QCOMPARE(rememberedChat(), QString(Conversation::mainId));

        // Clearing takes every listed conversation but the main one, in list order.
        const QList<Conversation> listed = {Conversation::withDefaults("C", "", ""), state.mainChat(),
                                            Conversation::withDefaults("D", "", "")};
        QCOMPARE(ids(ChatStateViewModel::userConversations(listed)), QStringList({"C", "D"}));
        QVERIFY(ChatStateViewModel::userConversations({state.mainChat()}).isEmpty());
        state.clearConversations();
        QTRY_COMPARE(ids(state.chatListStore()->chats()), QStringList({Conversation::mainId}));
    }

    void addAndSelectRunsLaterInTwoSteps()
    {
        ChatStateViewModel state;
        const Conversation a = Conversation::withDefaults("A", "a", "");
        state.addAndSelectConversation(a);
        // Nothing has changed when the call returns; QTRY_COMPARE then runs the event loop until A
        // appears.
        QVERIFY(state.conversations().isEmpty());
        QTRY_COMPARE(ids(state.conversations()), QStringList({"A"}));
        QCOMPARE(state.chatListStore()->selectedChat(), a);
    }

    void reloadsEachClearTheChat()
    {
        ChatStateViewModel state;
        state.addConversation(Conversation::withDefaults("A", "a", ""));
        state.conversationStore()->upsertMessage(ChatMessage{"m", "user", "hi", "c", "", "", 1, 0});
        QStringList lines;
        Diagnostics::setSink([&](const QString &line) { lines << line; });
        state.reloadMainConversation();
        state.reloadMainConversation();
        // Two requests made before the event loop runs are not merged into one: each does its own
        // clear and logs its own line.
        QTRY_COMPARE(lines.count("🔍 DEBUG: Cleared chat history on fresh app launch"), 2);
        Diagnostics::setSink({});
        QVERIFY(state.conversationStore()->messages().isEmpty());
        QCOMPARE(ids(state.chatListStore()->chats()), QStringList({Conversation::mainId}));
        // The reload also drops A, so the main conversation alone is left in the sidebar.
        QVERIFY(state.conversations().isEmpty());
    }

    // A window's layout asks for the reload as it appears; the clear comes two turns later. What
    // the user typed or sent in those turns is newer than the request and stays; what the chat
    // held when it was asked for goes.
    void keysAndSendsWhileAReloadWaitsStay_data()
    {
        // Counts the event loop turns between the request and the typing: with 0 the reload has
        // not been applied yet, with 1 it has, but the clear is still to come.
        QTest::addColumn<int>("turnsBeforeTyping");
        QTest::addColumn<bool>("sends");
        QTest::newRow("typed before the reload applies") << 0 << false;
        QTest::newRow("typed between apply and clear") << 1 << false;
        QTest::newRow("sent while the clear waits") << 1 << true;
    }

    void keysAndSendsWhileAReloadWaitsStay()
    {
        QFETCH(int, turnsBeforeTyping);
        QFETCH(bool, sends);
        ChatStateViewModel state;
        ConversationViewModel *store = state.conversationStore();
        // This message, the draft and the sending flag are all in place before the request, so
        // they count as old.
        store->upsertMessage(ChatMessage{"old", "user", "from before", Conversation::mainId, "", "", 1, 0});
        store->setInputText("old draft");
        store->setIsSending(true);
        QStringList lines;
        Diagnostics::setSink([&](const QString &line) { lines << line; });
        state.reloadMainConversation();
        for (int turn = 0; turn < turnsBeforeTyping; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(lines.isEmpty()); // the clear has not run yet
        store->setInputText("abcdefghijklmnop");
        // Imitates a send: a new message is stored and the next draft is begun. The sending flag
        // is left alone because it is already on.
        if (sends) {
            store->upsertMessage(ChatMessage{"new", "user", "first", Conversation::mainId, "", "", 2, 0});
            store->setInputText("second");
        }
        QTRY_COMPARE(lines.count("🔍 DEBUG: Cleared chat history on fresh app launch"), 1);
        Diagnostics::setSink({});
        QCOMPARE(store->inputText(), QString(sends ? "second" : "abcdefghijklmnop"));
        QStringList left;
        for (const ChatMessage &message : store->messages())
            left << message.id;
        // The old message goes in each row of the data; what was sent after the request is kept.
        QCOMPARE(left, sends ? QStringList{"new"} : QStringList{});
        // The flag was on before the request in each row. It stays on when a message was sent
        // while the clear waited, and is switched off with the old state otherwise.
        QCOMPARE(store->isSending(), sends);
    }
};

// The queued steps need an event loop but no window, so an application object without a GUI is
// enough.
QTEST_GUILESS_MAIN(ChatStateTest)
#include "tst_chat_state.moc"
