/*
 * Pins down how ChatMessage and Conversation records compare, what values their factories fill in,
 * and that RecordClock works in whole seconds. Records are plain values here: tests copy them,
 * change one field and compare again.
 */
#include <QtTest>

#include "ChatMessage.h"
#include "Conversation.h"
#include "RecordClock.h"

#include <cmath>
#include <limits>

class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void messagesCompareByEveryFieldButAreIdentifiedById()
    {
        ChatMessage a{"ID-1", "user", "hello", "c", "", "gpt-4o-mini", 10, 0};
        ChatMessage b = a;
        QCOMPARE(a, b);
        // Only the content differs while the id stays the same, so equality cannot rest on the id
        // alone.
        b.content = "other";
        QVERIFY(a != b);
        QCOMPARE(a.id, b.id);
    }

    void conversationsCompareByEveryFieldAndNanIsUnequal()
    {
        Conversation a = Conversation::withDefaults("x", "Title", "");
        Conversation b = a;
        QCOMPARE(a, b);
        b.cost = 1;
        QVERIFY(a != b);

        Conversation nan = a;
        // NaN is unequal even to itself, so a record holding one does not equal its own copy.
        nan.temperature = std::numeric_limits<double>::quiet_NaN();
        const Conversation copy = nan;
        QVERIFY(!(nan == copy));
    }

    void newConversationsStartWithTheDefaultParameters()
    {
        // The creation time comes from the real clock, so it is bracketed by two readings. Both
        // bounds are inclusive because all three readings may fall in the same second.
        const qint64 before = RecordClock::nowSeconds();
        const Conversation c = Conversation::withDefaults("x", "t", "p");
        const qint64 after = RecordClock::nowSeconds();
        QCOMPARE(c.contextMessages, 5);
        QCOMPARE(c.temperature, 0.7);
        QCOMPARE(c.model, QString("gpt-4o-mini"));
        QCOMPARE(c.maxTokens, 2048);
        QCOMPARE(c.topP, 1.0);
        QCOMPARE(c.presencePenalty, 0.0);
        QCOMPARE(c.frequencyPenalty, 0.0);
        QCOMPARE(c.cost, 0.0);
        QCOMPARE(c.timeRemoved, 0);
        QVERIFY(before <= c.timeCreated && c.timeCreated <= after);
    }

    void mainConversationIsBuiltOnceAndNeverChanges()
    {
        const Conversation first = defaultMainConversation();
        // Built anew, it would carry a later time once the clock has left the second it was made in.
        QTRY_VERIFY(RecordClock::nowSeconds() > first.timeCreated);
        // This comparison covers timeCreated too, which is why the wait above makes a rebuilt
        // record show.
        QCOMPARE(defaultMainConversation(), first);
        QCOMPARE(first.id, QString("Tovik.Conversation.Main"));
        QVERIFY(first.title.isEmpty());
        QVERIFY(first.prompt.isEmpty());
        QVERIFY(first.isMain());
    }

    void markerCarriesNoTextAndAFreshUpperCaseUuid()
    {
        const ChatMessage marker = ChatMessage::newSessionMarker("conv");
        QCOMPARE(marker.role, QString("new_session"));
        QVERIFY(marker.content.isEmpty());
        QCOMPARE(marker.conversationId, QString("conv"));
        QVERIFY(marker.replyToId.isEmpty());
        QCOMPARE(marker.model, QString("gpt-3.5-turbo"));
        // 32 hexadecimal digits and four hyphens; a UUID in braces would have 38 characters.
        QCOMPARE(marker.id.size(), 36);
        QCOMPARE(marker.id, marker.id.toUpper());
        QVERIFY(marker.isNewSessionMarker());
        // A second marker for the same conversation gets an id of its own.
        QVERIFY(ChatMessage::newSessionMarker("conv").id != marker.id);
    }

    void timesDropTheFraction()
    {
        // Rounding to the nearest second would give 43201 here.
        QCOMPARE(RecordClock::truncateSeconds(43200.9), 43200);
        QCOMPARE(RecordClock::truncateSeconds(1700000000.999), 1700000000);
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
