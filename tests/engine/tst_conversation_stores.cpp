/*
 * Checks the conversation store, the chat list store and the timed removal of toasts. Tests fill a
 * ConversationViewModel with short messages, then compare the ids it returns and, where rows
 * matter, the list model it exposes. Messages are ordered by time, and a message with the role
 * "new_session" acts as a marker that cuts off the context before it. The toast tests attach a
 * ToastModifier to the store and move a fake scheduler forward by hand, so their timing is exact
 * and needs no waiting.
 */
#include <QtTest>

#include "ChatListViewModel.h"
#include "ChatMessageListModel.h"
#include "ConversationViewModel.h"
#include "EngineFakes.h"
#include "Toast.h"
#include "ToastModifier.h"

namespace {

// The content is derived from the id, so a test that sets other content can tell a replaced
// message from the first one. The fields are filled by position and depend on the order in which
// ChatMessage declares them.
ChatMessage message(const QString &id, qint64 time, const QString &role = "user")
{
    return ChatMessage{id, role, "text " + id, "conv", "", "gpt-4o-mini", time, 0};
}

// Only the role sets a marker apart from other messages; it has an id and a time and is sorted
// like them.
ChatMessage marker(const QString &id, qint64 time)
{
    return message(id, time, "new_session");
}

QStringList ids(const QList<ChatMessage> &messages)
{
    QStringList list;
    for (const ChatMessage &m : messages)
        list << m.id;
    return list;
}

Conversation prompt(const QString &title, const QString &text)
{
    return Conversation::withDefaults(title, title, text);
}

} // namespace

class ConversationStoresTest : public QObject {
    Q_OBJECT

private slots:
    void upsertKeepsTimeOrderAndArrivalOrderWithinOneSecond()
    {
        ConversationViewModel store;
        store.upsertMessage(message("b", 20));
        store.upsertMessage(message("a", 10));
        store.upsertMessage(message("c", 20)); // same second as b: stays behind it
        // The times arrive as 20, 10, 20: "a" moves to the front, and "c" goes behind "b" because
        // it came later.
        QCOMPARE(ids(store.messages()), QStringList({"a", "b", "c"}));

        // The same id with time 30 instead of 10 must not add a fourth message; it moves behind
        // the two at 20.
        ChatMessage moved = message("a", 30);
        moved.content = "changed";
        store.upsertMessage(moved); // replaced in place, then re-sorted around it
        QCOMPARE(ids(store.messages()), QStringList({"b", "c", "a"}));
        QCOMPARE(store.messages().last().content, QString("changed"));

        // "b" and "c" both have time 20. Removing "b" and inserting it again would put it behind
        // "c", so the order here shows that the replacement keeps its position.
        ChatMessage sameTime = message("b", 20);
        sameTime.content = "b2";
        store.upsertMessage(sameTime); // a replaced message keeps its place among equal times
        QCOMPARE(ids(store.messages()), QStringList({"b", "c", "a"}));
        QCOMPARE(store.messageModel()->rowCount(), 3);
        // Row 0 has to show the new text, which proves that the model follows the store's list in
        // content as well as in row count.
        QCOMPARE(store.messageModel()->data(store.messageModel()->index(0), ChatMessageListModel::ContentRole).toString(),
                 QString("b2"));
    }

    void growingMessageRefreshesOnlyItsRow()
    {
        ConversationViewModel store;
        store.upsertMessage(message("a", 1));
        store.upsertMessage(message("live", 2, "assistant"));
        // The spies are created after the first two messages, so their counts cover only the two
        // updates that follow.
        QSignalSpy resets(store.messageModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(store.messageModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(store.messageModel(), &QAbstractItemModel::rowsInserted);
        // Same id and same time, only the content differs, as when a reply grows while it is
        // received. This must come out as one dataChanged, because a model reset would make
        // attached views rebuild everything.
        ChatMessage live = message("live", 2, "assistant");
        live.content = "growing";
        store.upsertMessage(live);
        store.upsertMessage(message("z", 3));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top left index; "live" is the second message
        // and so sits in row 1.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(inserted.count(), 1);
    }

    void contextWindow_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<int>("contextMessages");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<QStringList>("expected");

        // Ids 0 to 9 with equal times, so an expected id is also the position in the list.
        QList<ChatMessage> ten;
        for (int i = 0; i < 10; ++i)
            ten << message(QString::number(i), i);
        QTest::newRow("last five") << ten << 5 << false << QStringList({"5", "6", "7", "8", "9"});
        // While sending, the window is one larger: 5 + 1 = 6 messages, so it starts at "4" instead
        // of "5".
        QTest::newRow("sending widens by one") << ten << 5 << true << QStringList({"4", "5", "6", "7", "8", "9"});
        QTest::newRow("zero") << ten << 0 << false << QStringList();
        // The extra place applies to a count of 0 as well: 0 + 1 = 1, which leaves the newest
        // message.
        QTest::newRow("zero while sending") << ten << 0 << true << QStringList({"9"});
        // Two markers, of which the last one counts. Five messages are allowed, but only "c" and
        // "d" come after m2, and the window does not reach back across it to fill up.
        const QList<ChatMessage> marked{message("a", 1), marker("m1", 2), message("b", 3), marker("m2", 4),
                                        message("c", 5), message("d", 6)};
        QTest::newRow("after last marker") << marked << 5 << false << QStringList({"c", "d"});
        QTest::newRow("marker last") << QList<ChatMessage>{message("a", 1), marker("m", 2)} << 5 << false
                                     << QStringList();
        // A negative count behaves like 0 and gives an empty window, not an invalid range.
        QTest::newRow("negative count") << ten << -3 << false << QStringList();
    }

    void contextWindow()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(int, contextMessages);
        QFETCH(bool, sending);
        QFETCH(QStringList, expected);
        ConversationViewModel store;
        // This is a local copy; the changed count takes effect only when it is handed back through
        // setConversation().
        Conversation conversation = store.conversation();
        conversation.contextMessages = contextMessages;
        store.setConversation(conversation);
        store.setMessages(messages);
        store.setIsSending(sending);
        QCOMPARE(ids(store.messagesInContext()), expected);
    }

    // The count is a stored value, not one worked out on each read. After two plain messages it is
    // still 0 although both are in the context, and it catches up only when a marker is added or
    // removed.
    void onlyMarkersRefreshTheContextCount()
    {
        ConversationViewModel store;
        store.upsertMessage(message("a", 1));
        store.upsertMessage(message("b", 2));
        QCOMPARE(store.currentContextCount(), 0);
        store.upsertMessage(marker("m", 3));
        QCOMPARE(store.currentContextCount(), 0);
        // The marker is built anew instead of being fetched from the store, so equal data is
        // enough to delete it. With it gone the context reaches back over "a" and "b", giving 2.
        store.deleteMessage(marker("m", 3));
        QCOMPARE(store.currentContextCount(), 2);
    }

    void deleteTidiesTrailingMarkers_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<QString>("deleteId");
        QTest::addColumn<QStringList>("expected");
        // The tidying runs even if no message has the given id. Of the three markers at the end,
        // the first one stays.
        QTest::newRow("unknown id shrinks marker run")
            << QList<ChatMessage>{message("a", 1), marker("m1", 2), marker("m2", 3), marker("m3", 4)} << "nope"
            << QStringList({"a", "m1"});
        // With no ordinary message in front there is nothing to separate, so not even one marker
        // is kept.
        QTest::newRow("only markers") << QList<ChatMessage>{marker("m1", 1), marker("m2", 2)} << "nope"
                                      << QStringList();
        // Deleting "b" puts the marker at the end, where a single one is allowed to remain.
        QTest::newRow("single trailing marker stays")
            << QList<ChatMessage>{message("a", 1), marker("m", 2), message("b", 3)} << "b"
            << QStringList({"a", "m"});
    }

    void deleteTidiesTrailingMarkers()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(QString, deleteId);
        QFETCH(QStringList, expected);
        ConversationViewModel store;
        store.setMessages(messages);
        store.deleteMessageById(deleteId);
        QCOMPARE(ids(store.messages()), expected);
    }

    void matchingPrompts()
    {
        ConversationViewModel store;
        // Each template covers one case: a match in the title, a match in the text with different
        // case, a matching title with an empty prompt, and a prompt with a line break.
        store.setPrompts({prompt("Foo helper", "do foo"), prompt("Bar", "mentions FOO too"), prompt("Foo empty", ""),
                          prompt("Lines", "a\nb")});
        // The spaces around the word are ignored. "Foo helper" and "Bar" match, while "Foo empty"
        // is left out because it has no prompt text.
        store.setInputText("  Foo ");
        QCOMPARE(store.matchingPrompts().size(), 2);
        QCOMPARE(store.matchingPrompts().at(0).title, QString("Foo helper"));
        QCOMPARE(store.matchingPromptModel()->rowCount(), 2);
        store.setInputText("");
        QCOMPARE(store.matchingPrompts().size(), 3); // every template with a prompt
        QCOMPARE(store.matchingPromptModel()->rowCount(), 3);
        // If the line break were trimmed away, the search would be for "a" and would find "Bar"
        // too, giving 2 matches instead of 1.
        store.setInputText("a\n");
        QCOMPARE(store.matchingPrompts().size(), 1); // the line break is kept in the search text
        QCOMPARE(store.matchingPrompts().at(0).title, QString("Lines"));
    }

    // Typed text, open commands, a chosen prompt, messages and the sending flag are all set first,
    // so the checks can tell what the reset clears from what it leaves alone.
    void resetKeepsConversationAndSending()
    {
        ConversationViewModel store;
        store.setIsSending(true);
        store.setInputText("typed");
        store.setShowCommands(true);
        store.setSelectedPrompt(prompt("p", "x"));
        store.upsertMessage(message("a", 1));
        store.upsertMessage(marker("m", 2));
        store.resetConversationState();
        QVERIFY(store.messages().isEmpty());
        QVERIFY(store.inputText().isEmpty());
        QVERIFY(!store.showCommands());
        QVERIFY(!store.selectedPrompt());
        QCOMPARE(store.currentContextCount(), 0);
        QVERIFY(store.isSending());
        QCOMPARE(store.conversation().id, QString(Conversation::mainId));
    }

    void setErrorStopsSendingAndDropsTheReply()
    {
        ConversationViewModel store;
        store.upsertMessage(message("q", 1));
        store.upsertMessage(message("reply", 2, "assistant"));
        store.setIsSending(true);
        // The second argument names the unfinished reply to remove. It is a newly built message
        // with the same id, and the question before it has to stay.
        store.setError("The network connection was lost.", message("reply", 2, "assistant"));
        QVERIFY(!store.isSending());
        QVERIFY(store.hasError());
        QCOMPARE(store.error(), QString("The network connection was lost."));
        QCOMPARE(ids(store.messages()), QStringList({"q"}));
    }

    void listStoreStartsEmptyWithTheMainConversationSelected()
    {
        ChatListViewModel list;
        QVERIFY(list.chats().isEmpty());
        // The selection does not come from chats(), which is still empty, so code reading it gets
        // a usable conversation from the start.
        QCOMPARE(list.selectedChat(), defaultMainConversation());
        QVERIFY(!list.showAddConversation() && !list.showClearAllChatsAlert() && !list.showSettingsView());
    }

    // Toast timing: one pending dismissal, newer toasts restart it, equal toasts change nothing.
    void toastDismissalTiming()
    {
        // Locals are destroyed in reverse order, so the modifier goes first, before the store and
        // the scheduler it was given.
        FakeScheduler scheduler;
        ConversationViewModel store;
        ToastModifier modifier(&store, "toast", nullptr, scheduler);
        // Durations are in seconds while the scheduler advances in milliseconds: 1.5 becomes 1500,
        // so the toast is still there after 1000 + 499 and gone one millisecond later.
        const Toast first{Toast::Success, "Saved", 1.5};
        const Toast second{Toast::Error, "Failed", 3.0};

        store.setToast(first);
        QVERIFY(modifier.hasPendingDismissal());
        scheduler.advance(1000);
        // Had the equal toast restarted the timer, the removal would come at 2500 and the check at
        // 1500 would fail.
        store.setToastVariant(QVariant::fromValue(first)); // equal: no change, no reschedule
        scheduler.advance(499);
        QCOMPARE(store.toast(), std::optional<Toast>(first));
        scheduler.advance(1);
        QVERIFY(!store.toast());
        QVERIFY(!modifier.hasPendingDismissal());

        store.setToast(first);
        scheduler.advance(1000);
        // The first toast would have been removed at 1500, counted from when it was set. Its timer
        // is given up, and the second, set at 1000, lasts until 4000.
        store.setToast(second); // replaces at once; gets its own full duration
        scheduler.advance(2999);
        QCOMPARE(store.toast(), std::optional<Toast>(second));
        scheduler.advance(1);
        QVERIFY(!store.toast());
        // Checks the scheduler itself, so a replaced dismissal may not stay queued there either.
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    void toastPresentBeforeTheModifierGetsNoDismissal()
    {
        FakeScheduler scheduler;
        ConversationViewModel store;
        store.setToast(Toast{Toast::Info, "already there", 1.0});
        // The modifier reacts to changes of the toast and not to a value it finds when it is
        // created, so this one outlives its 1.0 second by far.
        ToastModifier modifier(&store, "toast", nullptr, scheduler);
        QVERIFY(!modifier.hasPendingDismissal());
        scheduler.advance(10'000);
        QVERIFY(store.toast().has_value());
    }

    void toastWithoutDurationStaysButAnEarlierDismissalStillRuns()
    {
        FakeScheduler scheduler;
        ConversationViewModel store;
        ToastModifier modifier(&store, "toast", nullptr, scheduler);
        store.setToast(Toast{Toast::Info, "short", 1.0});
        // A duration of 0 starts no timer, but it does not cancel the running one either.
        store.setToast(Toast{Toast::Warning, "sticky", 0});
        scheduler.advance(1000); // the first toast's dismissal removes the sticky one too
        QVERIFY(!store.toast());

        // A negative duration works like 0. This time no earlier dismissal is pending, so the
        // toast remains after a full minute.
        store.setToast(Toast{Toast::Warning, "sticky", -1});
        scheduler.advance(60'000);
        QVERIFY(store.toast().has_value());
        QVERIFY(!modifier.hasPendingDismissal());
        // An empty QVariant stands for having no toast, which lets code that sets the value
        // through QVariant clear it.
        store.setToastVariant(QVariant()); // the owner clears it itself
        QVERIFY(!store.toast());
    }
};

QTEST_GUILESS_MAIN(ConversationStoresTest)
#include "tst_conversation_stores.moc"
