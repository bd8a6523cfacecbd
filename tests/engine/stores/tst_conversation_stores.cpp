/*
 * Checks the stores behind the chat screen: message order, row signals, context window, prompt
 * search, reset and error handling in ConversationViewModel, the start state of ChatListViewModel,
 * and toast dismissal by ToastModifier. Messages stay sorted by time, with equal times in arrival
 * order, and single upserts and deletes must reach views as row changes, not as a reset. A
 * randomised test holds the store against a plain reference list and against a mirror fed by the
 * model's signals. The toast tests hand the modifier a FakeScheduler and move its time with
 * advance(), so they don't wait for real seconds.
 */
#include <QtTest>

#include "ChatListViewModel.h"
#include "ChatMessageListModel.h"
#include "ConversationViewModel.h"
#include "EngineFakes.h"
#include "Toast.h"
#include "ToastModifier.h"

namespace {

// The text is derived from the id, so rows can be told apart by content too; time is the key the
// store sorts by.
ChatMessage message(const QString &id, qint64 time, const QString &role = "user")
{
    return ChatMessage{id, role, "text " + id, "conv", "", "gpt-4o-mini", time, 0};
}

// Markers are ordinary messages with a special role. They take part in the time order, but the
// context window starts after the last one.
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


// The rows as a view sees them: a copy kept current from the model's row signals alone.
class RowMirror {
public:
    // The lambdas capture this and are connected without a receiver, so they stay connected as
    // long as the model lives; the model must not change after the mirror is gone.
    explicit RowMirror(ChatMessageListModel *model)
        : m_model(model)
    {
        reread();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            // Going upwards matters: each inserted row shifts the ones behind it, so the next
            // index already matches the model's numbering.
            for (int row = first; row <= last; ++row)
                rows.insert(row, idAt(row));
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            // The last row is part of the range, so removing rows 3 to 3 takes out one row.
            rows.remove(first, last - first + 1);
        });
        QObject::connect(model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex &, int first, int, const QModelIndex &, int destination) {
                             // The signal gives the row in front of which the moved row lands,
                             // counted before the move, while QList::move() wants the final index.
                             // Moving down, the row's own removal shifts the target by one: from 0
                             // to destination 5 ends at index 4. Moving up, the number is used as
                             // it is. Just one moved row is followed, since the end of the range
                             // is ignored.
                             rows.move(first, destination > first ? destination - 1 : destination);
                         });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                rows[row] = idAt(row);
        });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] {
            // Rereading makes the rows right again after a reset, so the counter is what lets a
            // test notice that one happened.
            ++resets;
            reread();
        });
    }

    QStringList rows;  // "id/content" of each row
    int resets = 0;

private:
    QString idAt(int row) const
    {
        // Content is read along with the id, so a row with changed text and no dataChanged signal
        // leaves the mirror out of date and fails the comparison.
        const QModelIndex index = m_model->index(row);
        return m_model->data(index, ChatMessageListModel::IdRole).toString() + "/"
            + m_model->data(index, ChatMessageListModel::ContentRole).toString();
    }
    void reread()
    {
        rows.clear();
        for (int row = 0; row < m_model->rowCount(); ++row)
            rows << idAt(row);
    }
    ChatMessageListModel *m_model;
};

QStringList rowTexts(const QList<ChatMessage> &messages)
{
    QStringList list;
    for (const ChatMessage &m : messages)
        list << m.id + "/" + m.content;
    return list;
}

// The store's rules written the plain way: replace the first message with the id or append,
// then a stable sort by time; a delete removes every message with the id.
void referenceUpsert(QList<ChatMessage> &messages, const ChatMessage &message)
{
    // The search stops at the first match, which matters when a loaded list holds one id twice.
    const auto existing = std::find_if(messages.begin(), messages.end(), [&](const ChatMessage &m) { return m.id == message.id; });
    if (existing != messages.end())
        *existing = message;
    else
        messages.append(message);
    // Stability decides among equal times: an appended message ends up behind the others of its
    // second, while a replaced one keeps its place among them.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timeCreated < b.timeCreated; });
}

// The title doubles as the id, so prompts used together in a test need different titles.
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
        QCOMPARE(ids(store.messages()), QStringList({"a", "b", "c"}));

        ChatMessage moved = message("a", 30);
        moved.content = "changed";
        store.upsertMessage(moved); // replaced in place, then re-sorted around it
        QCOMPARE(ids(store.messages()), QStringList({"b", "c", "a"}));
        QCOMPARE(store.messages().last().content, QString("changed"));

        ChatMessage sameTime = message("b", 20);
        sameTime.content = "b2";
        store.upsertMessage(sameTime); // a replaced message keeps its place among equal times
        QCOMPARE(ids(store.messages()), QStringList({"b", "c", "a"}));
        // Replacing b must not add a row, and its new text has to be visible through the model,
        // not just in the message list.
        QCOMPARE(store.messageModel()->rowCount(), 3);
        QCOMPARE(store.messageModel()->data(store.messageModel()->index(0), ChatMessageListModel::ContentRole).toString(),
                 QString("b2"));
    }

    void growingMessageRefreshesOnlyItsRow()
    {
        ConversationViewModel store;
        store.upsertMessage(message("a", 1));
        store.upsertMessage(message("live", 2, "assistant"));
        // The spies start after the two messages are in, so they count what the next two upserts
        // cause and nothing earlier.
        QSignalSpy resets(store.messageModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(store.messageModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(store.messageModel(), &QAbstractItemModel::rowsInserted);
        // Same id and same time, so the message keeps row 1 and its text is the one thing that
        // changes, as with a reply that arrives in pieces.
        ChatMessage live = message("live", 2, "assistant");
        live.content = "growing";
        store.upsertMessage(live);
        store.upsertMessage(message("z", 3));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(inserted.count(), 1);
    }

    // Many upserts and deletes with few distinct times (several messages per second, moves
    // forward and back, equal times) keep the order of a replace-then-stable-sort, and the
    // model reports each as row changes that a view can follow, never as a reset.
    void upsertsAndDeletesAreRowChangesInTimeOrder()
    {
        ConversationViewModel store;
        // The loop below draws ids 0 to 39, so it never touches the two seeds; they stay side by
        // side in time as fixed points that other messages move around.
        store.setMessages({message("seed1", 5), message("seed2", 5)});
        QList<ChatMessage> reference = store.messages();
        // The tester listens to the model's signals and checks that they and the row counts agree,
        // turning a violation into a test failure.
        QAbstractItemModelTester tester(store.messageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Created after the seeds are loaded, so a reset caused by loading them is not counted.
        RowMirror mirror(store.messageModel());
        // The fixed seed gives the same steps on each run, so a failure can be repeated.
        QRandomGenerator random(20261217);
        for (int step = 0; step < 600; ++step) {
            // About one step in ten is a delete. With 40 ids and 8 different times, many upserts
            // replace an existing message or land among equal times, the cases where order is
            // easiest to get wrong.
            const int choice = random.bounded(10);
            const QString id = QString::number(random.bounded(40));
            if (choice == 0) {
                store.deleteMessageById(id);
                // If the id isn't there, nothing is removed here, and the store has to leave its
                // messages alone as well.
                reference.removeIf([&](const ChatMessage &m) { return m.id == id; });
            } else {
                ChatMessage m = message(id, random.bounded(8));
                // The step number makes each version of a message different, so a stale row is
                // caught even when its place did not change.
                m.content = QString::number(step);
                store.upsertMessage(m);
                referenceUpsert(reference, m);
            }
            // Comparing after each step stops the test at the change that went wrong. This line
            // checks the store's order, the next one whether the signals alone lead a view to the
            // same rows.
            QCOMPARE(rowTexts(store.messages()), rowTexts(reference));
            QCOMPARE(mirror.rows, rowTexts(reference));
        }
        QCOMPARE(mirror.resets, 0);
        QCOMPARE(store.messageModel()->rowCount(), int(reference.size()));
    }

    // The row signals of single changes: where an older message is inserted, where a message
    // whose time changed moves to, and which row a delete and the marker tidying remove.
    void rowSignalsOfSingleChanges()
    {
        ConversationViewModel store;
        store.setMessages({message("a", 1), message("b", 3), marker("m", 4), message("c", 5)});
        QSignalSpy inserted(store.messageModel(), &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(store.messageModel(), &QAbstractItemModel::rowsMoved);
        QSignalSpy removed(store.messageModel(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(store.messageModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(store.messageModel(), &QAbstractItemModel::modelReset);
        QSignalSpy messagesChanged(&store, &ConversationViewModel::messagesChanged);

        // Time 2 falls between a at 1 and b at 3, so the new row is row 1.
        store.upsertMessage(message("old", 2));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 1);

        store.upsertMessage(message("a", 6));  // moves from the first row to the last
        QCOMPARE(moved.count(), 1);
        // The signal's arguments are parent, first, last, new parent and destination, so number 1
        // is the old row and number 4 the destination.
        QCOMPARE(moved.first().at(1).toInt(), 0);
        QCOMPARE(moved.first().at(4).toInt(), 5);  // in front of row 5 of the list before the move
        QCOMPARE(ids(store.messages()), QStringList({"old", "b", "m", "c", "a"}));

        store.deleteMessageById("a");
        store.deleteMessageById("c");  // leaves the marker last, where it stays
        QCOMPARE(removed.count(), 2);
        // After a is gone the list is old, b, m, c, so deleting c removes row 3.
        QCOMPARE(removed.at(1).at(1).toInt(), 3);
        QCOMPARE(ids(store.messages()), QStringList({"old", "b", "m"}));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changed.count(), 1);  // the moved message's new content
        // One for each call: the insert, the move with its new content, and the two deletes.
        // Loading came before the spy was attached.
        QCOMPARE(messagesChanged.count(), 4);
    }

    // A chat loaded out of order is put in time order, so later upserts find their places.
    void loadedChatIsPutInTimeOrder()
    {
        ConversationViewModel store;
        store.setMessages({message("late", 9), message("early", 1), message("mid", 5), message("mid2", 5)});
        QCOMPARE(ids(store.messages()), QStringList({"early", "mid", "mid2", "late"}));
        // With time 5 it goes behind mid and mid2, which arrived earlier in the same second, and
        // ahead of late at 9.
        store.upsertMessage(message("new", 5));
        QCOMPARE(ids(store.messages()), QStringList({"early", "mid", "mid2", "new", "late"}));

        // A loaded chat may hold one id twice: an upsert replaces the first, a delete removes both.
        store.setMessages({message("twice", 1), message("twice", 2), message("other", 3)});
        ChatMessage update = message("twice", 4);
        update.content = "updated";
        // The first entry, at time 1, is replaced and moves to time 4 behind other at 3; the
        // second entry, at time 2, is untouched and becomes the first row.
        store.upsertMessage(update);
        QCOMPARE(rowTexts(store.messages()), QStringList({"twice/text twice", "other/text other", "twice/updated"}));
        // Both entries had the same text when loaded, so the time is what proves that the second
        // one was left in place.
        QCOMPARE(store.messages().first().timeCreated, 2);
        store.deleteMessageById("twice");
        QCOMPARE(ids(store.messages()), QStringList({"other"}));
    }

    void contextWindow_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<int>("contextMessages");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<QStringList>("expected");

        QList<ChatMessage> ten;
        // Id and time are the same number, so the expected ids below show directly which end of
        // the chat the window takes.
        for (int i = 0; i < 10; ++i)
            ten << message(QString::number(i), i);
        QTest::newRow("last five") << ten << 5 << false << QStringList({"5", "6", "7", "8", "9"});
        // While sending, the window holds one message more than the setting: 5 becomes 6, ids 4 to
        // 9. In the same way a setting of 0 still yields the newest message.
        QTest::newRow("sending widens by one") << ten << 5 << true << QStringList({"4", "5", "6", "7", "8", "9"});
        QTest::newRow("zero") << ten << 0 << false << QStringList();
        QTest::newRow("zero while sending") << ten << 0 << true << QStringList({"9"});
        const QList<ChatMessage> marked{message("a", 1), marker("m1", 2), message("b", 3), marker("m2", 4),
                                        message("c", 5), message("d", 6)};
        // Five messages are allowed, but just two follow the last marker m2; nothing before it is
        // used to fill up the window.
        QTest::newRow("after last marker") << marked << 5 << false << QStringList({"c", "d"});
        // A marker at the end leaves an empty context until the next message arrives.
        QTest::newRow("marker last") << QList<ChatMessage>{message("a", 1), marker("m", 2)} << 5 << false
                                     << QStringList();
        // A negative setting behaves like zero and must not reach past the ends of the list.
        QTest::newRow("negative count") << ten << -3 << false << QStringList();
    }

    void contextWindow()
    {
        QFETCH(QList<ChatMessage>, messages);
        QFETCH(int, contextMessages);
        QFETCH(bool, sending);
        QFETCH(QStringList, expected);
        ConversationViewModel store;
        // Starting from the store's own conversation changes this one setting and keeps the others
        // at their defaults.
        Conversation conversation = store.conversation();
        conversation.contextMessages = contextMessages;
        store.setConversation(conversation);
        store.setMessages(messages);
        store.setIsSending(sending);
        QCOMPARE(ids(store.messagesInContext()), expected);
    }

    void onlyMarkersRefreshTheContextCount()
    {
        ConversationViewModel store;
        store.upsertMessage(message("a", 1));
        store.upsertMessage(message("b", 2));
        // Two messages are present, yet the count is still 0, because ordinary upserts don't
        // refresh it.
        QCOMPARE(store.currentContextCount(), 0);
        store.upsertMessage(marker("m", 3));
        // The new marker does refresh the count, but nothing follows it, so the result is 0 again.
        QCOMPARE(store.currentContextCount(), 0);
        // Deleting the marker refreshes the count too, and a and b are now back in the context. A
        // newly built marker with the same id is enough to find the stored one.
        store.deleteMessage(marker("m", 3));
        QCOMPARE(store.currentContextCount(), 2);
    }

    void deleteTidiesTrailingMarkers_data()
    {
        QTest::addColumn<QList<ChatMessage>>("messages");
        QTest::addColumn<QString>("deleteId");
        QTest::addColumn<QStringList>("expected");
        // A delete tidies the end of the list even when its id matches nothing: a run of trailing
        // markers shrinks to its first.
        QTest::newRow("unknown id shrinks marker run")
            << QList<ChatMessage>{message("a", 1), marker("m1", 2), marker("m2", 3), marker("m3", 4)} << "nope"
            << QStringList({"a", "m1"});
        // With no ordinary message in front of them, not even one marker is kept.
        QTest::newRow("only markers") << QList<ChatMessage>{marker("m1", 1), marker("m2", 2)} << "nope"
                                      << QStringList();
        // Removing b leaves a single marker at the end, and one marker after a message is allowed.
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
        store.setPrompts({prompt("Foo helper", "do foo"), prompt("Bar", "mentions FOO too"), prompt("Foo empty", ""),
                          prompt("Lines", "a\nb")});
        // The spaces around the word and its case are ignored: do foo and mentions FOO too both
        // match, while Foo empty is left out because it has no prompt text.
        store.setInputText("  Foo ");
        QCOMPARE(store.matchingPrompts().size(), 2);
        QCOMPARE(store.matchingPrompts().at(0).title, QString("Foo helper"));
        QCOMPARE(store.matchingPromptModel()->rowCount(), 2);
        store.setInputText("");
        QCOMPARE(store.matchingPrompts().size(), 3); // every template with a prompt
        QCOMPARE(store.matchingPromptModel()->rowCount(), 3);
        // Spaces are trimmed but line breaks are not, so the search is for an a directly followed
        // by a break, which is found in the text of Lines.
        store.setInputText("a\n");
        QCOMPARE(store.matchingPrompts().size(), 1); // the line break is kept in the search text
        QCOMPARE(store.matchingPrompts().at(0).title, QString("Lines"));
    }

    void resetKeepsConversationAndSending()
    {
        ConversationViewModel store;
        // Switched on before the reset to show that the reset leaves it alone; code that also
        // wants sending to stop must switch it off itself.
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
        // The open conversation is kept as well; the reset concerns what the chat holds, not which
        // chat it is.
        QCOMPARE(store.conversation().id, QString(Conversation::mainId));
    }

    void setErrorStopsSendingAndDropsTheReply()
    {
        ConversationViewModel store;
        store.upsertMessage(message("q", 1));
        store.upsertMessage(message("reply", 2, "assistant"));
        store.setIsSending(true);
        // The second argument is the unfinished reply to remove. It is built anew here, so it is
        // matched by its id and not as the same object; the question stays.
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
        // A conversation is already selected while the list is empty, so readers of the selection
        // have one before the list is filled.
        QCOMPARE(list.selectedChat(), defaultMainConversation());
        QVERIFY(!list.showAddConversation() && !list.showClearAllChatsAlert() && !list.showSettingsView());
    }

    // Toast timing: one pending dismissal, newer toasts restart it, equal toasts change nothing.
    void toastDismissalTiming()
    {
        FakeScheduler scheduler;
        ConversationViewModel store;
        // Declared after the scheduler and the store, so it is destroyed before both of the
        // objects it refers to. It follows the store property with the given name.
        ToastModifier modifier(&store, "toast", nullptr, scheduler);
        const Toast first{Toast::Success, "Saved", 1.5};
        const Toast second{Toast::Error, "Failed", 3.0};

        store.setToast(first);
        QVERIFY(modifier.hasPendingDismissal());
        scheduler.advance(1000);
        store.setToastVariant(QVariant::fromValue(first)); // equal: no change, no reschedule
        // 1000 and 499 make 1499 ms, one short of the 1.5 s duration. Had the equal toast
        // restarted the wait, dismissal would come at 2500 ms and the check after the next step
        // would fail.
        scheduler.advance(499);
        QCOMPARE(store.toast(), std::optional<Toast>(first));
        scheduler.advance(1);
        QVERIFY(!store.toast());
        QVERIFY(!modifier.hasPendingDismissal());

        store.setToast(first);
        scheduler.advance(1000);
        store.setToast(second); // replaces at once; gets its own full duration
        // The first toast would have been dismissed 500 ms into this stretch. The second one is
        // still there after 2999 ms, so the earlier dismissal was cancelled and not merely joined
        // by a new one.
        scheduler.advance(2999);
        QCOMPARE(store.toast(), std::optional<Toast>(second));
        scheduler.advance(1);
        QVERIFY(!store.toast());
        // No cancelled or leftover dismissal may remain queued, since it could later remove an
        // unrelated toast.
        QCOMPARE(scheduler.pendingCount(), 0);
    }

    void toastPresentBeforeTheModifierGetsNoDismissal()
    {
        FakeScheduler scheduler;
        ConversationViewModel store;
        // Set before the modifier exists: the modifier reacts to changes of the property and
        // doesn't act on the value it finds at the start.
        store.setToast(Toast{Toast::Info, "already there", 1.0});
        ToastModifier modifier(&store, "toast", nullptr, scheduler);
        QVERIFY(!modifier.hasPendingDismissal());
        // Ten times the toast's duration, so a dismissal scheduled late would show up as well.
        scheduler.advance(10'000);
        QVERIFY(store.toast().has_value());
    }

    void toastWithoutDurationStaysButAnEarlierDismissalStillRuns()
    {
        FakeScheduler scheduler;
        ConversationViewModel store;
        ToastModifier modifier(&store, "toast", nullptr, scheduler);
        store.setToast(Toast{Toast::Info, "short", 1.0});
        // A duration of 0 schedules nothing, but it doesn't cancel the dismissal that is already
        // waiting either.
        store.setToast(Toast{Toast::Warning, "sticky", 0});
        scheduler.advance(1000); // the first toast's dismissal removes the sticky one too
        QVERIFY(!store.toast());

        // A negative duration counts as none, like 0. The earlier dismissal has already run, so
        // this toast stays for the whole minute that follows.
        store.setToast(Toast{Toast::Warning, "sticky", -1});
        scheduler.advance(60'000);
        QVERIFY(store.toast().has_value());
        QVERIFY(!modifier.hasPendingDismissal());
        // An empty QVariant stands for no toast, the way to clear it through the variant setter.
        store.setToastVariant(QVariant()); // the owner clears it itself
        QVERIFY(!store.toast());
    }
};

QTEST_GUILESS_MAIN(ConversationStoresTest)
#include "tst_conversation_stores.moc"
