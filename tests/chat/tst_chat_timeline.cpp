// The chat timeline without a window: the merge and order of messages and terminal blocks, its
// row-level updates, and the scroll rules with a hand-driven scheduler.
#include <QtTest>

#include "ChatTimelineModel.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "EngineFakes.h"
#include "LiveMessageBuffer.h"
#include "TimelineScrollRules.h"

#include <QAbstractItemModelTester>

namespace {

// Only the id and the time must be given. The braces fill the fields in order, so a new field in
// ChatMessage has to be matched here. The conversation is fixed to "conv", which is why the "other
// conversation" case below overrides it by hand.
ChatMessage message(const QString &id, qint64 time, const QString &role = "user", const QString &content = "text")
{
    return ChatMessage{id, role, content, "conv", "", "gpt-4o-mini", time, 0};
}

// Keeps the fraction as milliseconds, so 100.9 becomes about 100900 ms and a caller can check that
// the key drops the part below a second.
QDateTime at(double secondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(secondsSinceEpoch * 1000));
}

// Messages show under their own id and terminal blocks as "tool:" plus the call id, so one list
// comparison checks which rows exist and in what order.
QStringList ids(const ChatTimelineModel &timeline)
{
    QStringList result;
    for (const auto &node : timeline.nodes())
        result << node.id;
    return result;
}

// Terminal blocks follow the buffer once per turn of the main loop.
void settle()
{
    // Needed after a change to the buffer and before reading block rows. Message changes reach the
    // timeline at once, so some tests read the rows right after a store call.
    QCoreApplication::processEvents();
}

// A timeline over a store and a live buffer of its own, checked by the model tester on every change.
struct CheckedTimeline {
    // The order of these members matters twice. The timeline points at the store's model and the
    // buffer, so both must be built before it and outlive it, and the structured bindings in the
    // tests pick the members by position.
    ConversationViewModel store;
    LiveMessageBuffer buffer;
    ChatTimelineModel timeline;
    // Starts on a timeline that is still empty and without sources, so attaching them in the
    // constructor body is checked too. A broken model rule then fails the running test.
    QAbstractItemModelTester tester{&timeline, QAbstractItemModelTester::FailureReportingMode::QtTest};

    CheckedTimeline()
    {
        // Both sources are empty at this point. Whatever a test adds later therefore counts as
        // arriving live, unlike in the merge tests, which fill the sources first.
        timeline.setMessageModel(store.messageModel());
        timeline.setLiveBuffer(&buffer);
    }
};

} // namespace

// Each test builds its own store, buffer and timeline or rules, so no rows carry over from one
// test to the next. A slot ending in _data supplies the rows for the slot of the same name.
class ChatTimelineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Diagnostics::setEnabled(false); }

    // Entries that were there before the timeline attached merge by whole seconds (ties: message
    // first). Sessions are dated by the buffer's clock, so message times are given relative to
    // the second the first session started in (S).
    void mergesByWholeSecondsWithMessagesFirstOnOldTies_data()
    {
        // Offsets are whole seconds from S. The message at position i is named "m" plus i, and the
        // block at position i "tool:c" plus i.
        QTest::addColumn<QList<qint64>>("messageOffsets");
        QTest::addColumn<int>("sessionCount");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("same second: message first") << QList<qint64>{0} << 1 << QStringList{"m0", "tool:c0"};
        QTest::newRow("message a second later") << QList<qint64>{1} << 1 << QStringList{"tool:c0", "m0"};
        // With S = 1000 the messages fall at 995 and 1005 around a block at 1000, so the keys
        // alone decide and no tie is involved.
        QTest::newRow("block between two messages") << QList<qint64>{-5, 5} << 1
                                                    << QStringList{"m0", "tool:c0", "m1"};
        QTest::newRow("blocks keep start order") << QList<qint64>{} << 2 << QStringList{"tool:c0", "tool:c1"};
        QTest::newRow("messages of one second keep store order")
            << QList<qint64>{0, 0} << 1 << QStringList{"m0", "m1", "tool:c0"};
    }

    void mergesByWholeSecondsWithMessagesFirstOnOldTies()
    {
        QFETCH(QList<qint64>, messageOffsets);
        QFETCH(int, sessionCount);
        QFETCH(QStringList, order);
        LiveMessageBuffer buffer;
        buffer.startSession();
        for (int i = 0; i < sessionCount; ++i)
            buffer.startToolCall(QString("c%1").arg(i), "ls");
        // Can only be read once a call has started, as there is no first session before that. The
        // key is a double holding whole seconds, so the cast loses nothing.
        const auto second = qint64(ChatTimelineModel::sessionIndexKey(buffer.toolSessions()[0].startTime));
        ConversationViewModel store;
        QList<ChatMessage> messages;
        for (int i = 0; i < messageOffsets.size(); ++i)
            messages << message(QString("m%1").arg(i), second + messageOffsets[i]);
        store.setMessages(messages);

        // Built after both sources are filled. Attached earlier, the timeline would place the
        // entries by arrival and the tie rule would go untested.
        ChatTimelineModel timeline;
        timeline.setMessageModel(store.messageModel());
        timeline.setLiveBuffer(&buffer);
        QCOMPARE(ids(timeline), order);
    }

    // The messages lie five seconds to either side of the block, so the three keys differ and the
    // printed order doesn't hang on a tie.
    void printsTheOrderLine()
    {
        LiveMessageBuffer buffer;
        buffer.startSession();
        buffer.startToolCall("c1", "ls");
        const auto second = qint64(ChatTimelineModel::sessionIndexKey(buffer.toolSessions()[0].startTime));
        ConversationViewModel store;
        store.setMessages({message("m1", second - 5), message("m2", second + 5)});
        ChatTimelineModel timeline;
        timeline.setMessageModel(store.messageModel());
        timeline.setLiveBuffer(&buffer);
        const QString key = QString::number(second);
        QCOMPARE(timeline.orderDescription(),
                 QString("🗓️ Timeline order: m1@%1.0 → tool:c1@%2.0 → m2@%3.0")
                     .arg(second - 5).arg(second).arg(second + 5));
        // A limit of 2 keeps the last two entries, and the ellipsis stands in for the dropped m1.
        QCOMPARE(timeline.orderDescription(2),
                 QString("🗓️ Timeline order: … tool:c1@%1.0 → m2@%2.0").arg(second).arg(second + 5));
        // With no sources attached only the prefix is left, including its trailing space.
        ChatTimelineModel empty;
        QCOMPARE(empty.orderDescription(), QString("🗓️ Timeline order: "));
        // The key is cut down to the second, not rounded: 100.9 gives 100, where rounding would
        // give 101.
        QCOMPARE(ChatTimelineModel::sessionIndexKey(at(100.9)), 100.0);
        QCOMPARE(ChatTimelineModel::formatKey(105.0), QString("105.0"));
        // A present-day key has ten digits. Qt's default number format keeps six significant
        // digits and would print it as 1.73448e+09, so this pins the plain form.
        QCOMPARE(ChatTimelineModel::formatKey(1734480000.0), QString("1734480000.0"));
    }

    // A run as the real agent times it: the user's message and the run's placeholder, then the
    // command, then the answer, all within one second. The answer shows below its command.
    void sameSecondKeepsArrivalOrder()
    {
        CheckedTimeline checked;
        // Binds by reference, so these names are the connected objects themselves; QObjects can't
        // be copied.
        auto &[store, buffer, timeline, tester] = checked;

        buffer.startSession();
        buffer.startToolCall("call_1", "ls ~/Desktop");
        const qint64 second = qint64(ChatTimelineModel::sessionIndexKey(buffer.toolSessions()[0].startTime));
        // Messages dated in the same second, some arriving before the block and some after.
        // In one batch with the block, before the block's row follows.
        store.upsertMessage(message("answer", second, "assistant", "Here it is."));
        settle();
        // The block's row is added only during settle(), when the answer already has its row, and
        // still lands above it because the call started first. The tie rule for old entries would
        // have put the answer on top.
        QCOMPARE(ids(timeline), (QStringList{"tool:call_1", "answer"}));

        // This message shares its second with the first block but arrives after it, and before
        // call_2 starts, so it belongs between the two blocks.
        store.upsertMessage(message("user2", second, "user", "and more?"));
        buffer.startToolCall("call_2", "ls -a");
        store.upsertMessage(message("answer2", second + 1, "assistant", "Done."));
        settle();
        QCOMPARE(ids(timeline), (QStringList{"tool:call_1", "answer", "user2", "tool:call_2", "answer2"}));

        // A reset of the message list (a delete does one today) keeps what arrived when.
        store.deleteMessage(message("user2", second));
        // If the reset sorted everything afresh by the old tie rule, "answer" would jump above
        // "tool:call_1", since both have the same key.
        QCOMPARE(ids(timeline), (QStringList{"tool:call_1", "answer", "tool:call_2", "answer2"}));
    }

    // The 0.05 s tick: the live answer grows and a command streams. Only the two rows change;
    // nothing is reset, inserted or removed, so no row flashes or replays its appear animation.
    void liveUpdatesChangeSingleRows()
    {
        CheckedTimeline checked;
        auto &[store, buffer, timeline, tester] = checked;
        QList<ChatMessage> old;
        // Dated 50 to 99, before the user message at 200, so these rows stay on top and a stray
        // update to one of them would show up in the row check below.
        for (int i = 0; i < 50; ++i)
            old << message(QString("old%1").arg(i), 50 + i);
        store.setMessages(old);
        buffer.startSession();
        store.upsertMessage(message("user", 200, "user", "list my desktop"));
        buffer.startToolCall("call", "ls");
        // A time far in the future sorts after the block, which is dated by the real clock. That
        // makes the answer the last row and the block the one before it.
        ChatMessage live = message("live", 4'000'000'000, "assistant", "");
        store.upsertMessage(live);
        // Must come before the spies are created, or the row inserted for the block would be
        // counted as part of the ticks.
        settle();

        QSignalSpy resets(&timeline, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&timeline, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&timeline, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&timeline, &QAbstractItemModel::dataChanged);
        const int liveRow = timeline.rowCount() - 1;
        const int blockRow = timeline.rowCount() - 2;
        for (int tick = 0; tick < 20; ++tick) {
            // The store gets the whole text so far under the same id, not just the new word, so
            // the upsert replaces the message instead of adding one.
            live.content += "word ";
            store.upsertMessage(live);
            buffer.updateToolOutput("call", QString("line %1\n").arg(tick));
            // Settling within each tick gives every output line its own update. Settling once
            // after the loop would merge them, and the count below would no longer hold.
            settle();
        }
        buffer.completeToolCall("call");
        settle();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 0);
        QCOMPARE(removes.count(), 0);
        // 20 updates of the answer, 20 of the command's output and 1 for its completion.
        QCOMPARE(changes.count(), 41);
        for (const QList<QVariant> &change : std::as_const(changes)) {
            const int row = change[0].toModelIndex().row();
            QVERIFY2(row == liveRow || row == blockRow, qPrintable(QString::number(row)));
            // The signal carries the first and last changed index. Equal rows mean that it covers
            // one row and not a range.
            QCOMPARE(change[1].toModelIndex().row(), row);
        }
        QCOMPARE(timeline.index(liveRow).data(ChatTimelineModel::ContentRole).toString(), live.content);
        const auto session = timeline.index(blockRow).data(ChatTimelineModel::SessionRole).value<ToolSession>();
        QCOMPARE(session.output.size(), 20);
        QVERIFY(session.isComplete);
        QCOMPARE(timeline.index(blockRow).data(ChatTimelineModel::KindRole).toInt(), int(ChatTimelineModel::SessionRow));
        QCOMPARE(timeline.index(blockRow).data(ChatTimelineModel::NodeIdRole).toString(), QString("tool:call"));
    }

    // A new run drops the blocks; the messages stay. Clearing the chat drops the messages.
    void blocksLeaveWithTheirRun()
    {
        CheckedTimeline checked;
        auto &[store, buffer, timeline, tester] = checked;
        buffer.startSession();
        store.upsertMessage(message("u", 100));
        buffer.startToolCall("a", "ls");
        buffer.startToolCall("b", "pwd");
        store.upsertMessage(message("answer", 4'000'000'000, "assistant", "ok"));
        settle();
        // In order: u, the blocks a and b, and the answer, whose far-off time keeps it below both
        // blocks.
        QCOMPARE(timeline.rowCount(), 4);
        buffer.clearToolSessions();
        settle();
        QCOMPARE(ids(timeline), (QStringList{"u", "answer"}));
        store.clearMessages();
        QCOMPARE(timeline.rowCount(), 0);
    }

    void messageRowsCarryTheMessage()
    {
        ConversationViewModel store;
        ChatTimelineModel timeline;
        timeline.setMessageModel(store.messageModel());
        store.upsertMessage(message("u", 100, "user", "<b>hi</b>"));
        const QModelIndex row = timeline.index(0);
        QCOMPARE(row.data(ChatTimelineModel::KindRole).toInt(), int(ChatTimelineModel::MessageRow));
        QCOMPARE(row.data(ChatTimelineModel::MessageRoleNameRole).toString(), QString("user"));
        // The markup comes back character for character; the model neither strips nor escapes it.
        QCOMPARE(row.data(ChatTimelineModel::ContentRole).toString(), QString("<b>hi</b>"));
        QCOMPARE(row.data(ChatTimelineModel::MessageRole).value<ChatMessage>().id, QString("u"));
        QCOMPARE(row.data(ChatTimelineModel::IndexKeyRole).toDouble(), 100.0);
    }

    // ---- scroll rules ------------------------------------------------------------------

    void scrollsAfterTheRightDelay_data()
    {
        // The text picks the branch in the test below, so a new row here needs a matching branch
        // there.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("delayMs");  // -1: no scroll
        QTest::newRow("append") << "append" << 100;
        QTest::newRow("newest replaced by a longer copy") << "grow last" << 100;
        QTest::newRow("older message edited") << "edit first" << -1;
        // Deleting c makes b the newest message, which counts as a change at the end. Deleting b
        // leaves c as the newest, so the next row expects no scroll.
        QTest::newRow("newest deleted") << "delete last" << 100;
        QTest::newRow("middle deleted") << "delete middle" << -1;
        QTest::newRow("other conversation") << "other conversation" << 150;
        QTest::newRow("cleared") << "clear" << 150;
    }

    void scrollsAfterTheRightDelay()
    {
        QFETCH(QString, change);
        QFETCH(int, delayMs);
        FakeScheduler scheduler;
        ConversationViewModel store;
        // Filled before the rules attach, so that the change under test is the first one they see.
        store.setMessages({message("a", 100), message("b", 101), message("c", 102)});
        TimelineScrollRules rules(scheduler);
        rules.setStore(&store);
        QSignalSpy scrolls(&rules, &TimelineScrollRules::scrollToBottomRequested);
        if (change == "append") {
            store.upsertMessage(message("d", 103));
        } else if (change == "grow last") {
            store.upsertMessage(message("c", 102, "user", "text and more"));
        } else if (change == "edit first") {
            store.upsertMessage(message("a", 100, "user", "edited"));
        } else if (change == "delete last") {
            store.deleteMessage(message("c", 102));
        } else if (change == "delete middle") {
            store.deleteMessage(message("b", 101));
        } else if (change == "other conversation") {
            ChatMessage other = message("x", 200);
            other.conversationId = "other";
            store.setMessages({other});
        } else if (change == "clear") {
            store.clearMessages();
        }
        if (delayMs < 0) {
            // Well past the longest delay in the table, 150 ms, so a scroll that was queued by
            // mistake would have fired by now.
            scheduler.advance(1000);
            QCOMPARE(scrolls.count(), 0);
            return;
        }
        // Stops one millisecond short and then takes the last step, which pins the delay exactly:
        // for "append" there is nothing at 99 ms and one scroll at 100 ms.
        scheduler.advance(delayMs - 1);
        QCOMPARE(scrolls.count(), 0);
        scheduler.advance(1);
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(scrolls[0][0].toBool(), false);
    }

    void scrollsWhenThinkingEndsAndOnFocus()
    {
        FakeScheduler scheduler;
        TimelineScrollRules rules(scheduler);
        QSignalSpy scrolls(&rules, &TimelineScrollRules::scrollToBottomRequested);
        // Thinking that starts and focus that is lost are the directions that must not scroll; the
        // opposite ones follow below.
        rules.handleThinkingChange(true);
        rules.handleFocusChange(false);
        scheduler.advance(1000);
        QCOMPARE(scrolls.count(), 0);

        rules.handleThinkingChange(false);
        scheduler.advance(199);
        QCOMPARE(scrolls.count(), 0);
        scheduler.advance(1);
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(scrolls[0][0].toBool(), false);

        rules.handleFocusChange(true);
        QCOMPARE(scrolls.count(), 1);  // queued, not run inside the change
        // Advancing by zero runs what is already due, so the focus scroll has no delay but still
        // goes through the scheduler.
        scheduler.advance(0);
        QCOMPARE(scrolls.count(), 2);
        // The flag is true for a scroll caused by focus, and false for the one after thinking and
        // those after message changes.
        QCOMPARE(scrolls[1][0].toBool(), true);
    }

    // Attaching a store scrolls nothing; a queued scroll is not cancelled by later changes.
    void queuedScrollsStayQueued()
    {
        FakeScheduler scheduler;
        ConversationViewModel store;
        store.setMessages({message("a", 100)});
        TimelineScrollRules rules(scheduler);
        // Listens before the store is attached, so a scroll caused by attaching would be caught.
        QSignalSpy scrolls(&rules, &TimelineScrollRules::scrollToBottomRequested);
        rules.setStore(&store);
        scheduler.advance(1000);
        QCOMPARE(scrolls.count(), 0);
        store.upsertMessage(message("b", 101));
        store.upsertMessage(message("c", 102));
        scheduler.advance(100);
        // Both changes happen at the same fake time and fall due together at 100 ms. Two signals
        // show that the second change neither replaced nor absorbed the first.
        QCOMPARE(scrolls.count(), 2);
    }
};

// Creates a core application without a GUI, which is enough for the event processing in settle()
// and needs no display.
QTEST_GUILESS_MAIN(ChatTimelineTest)
#include "tst_chat_timeline.moc"
