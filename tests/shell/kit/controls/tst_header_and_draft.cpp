/*
 * Checks the plain calculations behind the app header, the conversation draft and the loading
 * indicator, without creating a window, so a guiless main is enough. Header sizes run from a data
 * table, where each row sets up a fresh AppHeaderMetrics and compares what it derives. The draft
 * cases follow a name and prompt through ConversationDraft, either into a new conversation or onto
 * an existing one.
 */
#include <QRegularExpression>
#include <QTest>

#include "AppHeaderMetrics.h"
#include "ConversationDraft.h"
#include "LoadingIndicatorGeometry.h"
#include "RecordClock.h"

class TestHeaderAndDraft : public QObject
{
    Q_OBJECT

private slots:
    void headerSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<double>("width"); // -1: no geometry
        QTest::addColumn<double>("logo");
        QTest::addColumn<double>("title");
        QTest::addColumn<double>("tagline");
        QTest::addColumn<double>("radius");
        QTest::newRow("launch") << int(AppHeaderSize::Launch) << 600.0 << 120.0 << 64.0 << 18.0 << 16.0;
        // The expected sizes are 15%, 12% and 4% of 300: 45, 36 and 12.
        QTest::newRow("welcome in 300") << int(AppHeaderSize::Welcome) << 300.0 << 45.0 << 36.0 << 12.0 << 16.0;
        // The same shares of 800 would be 120, 96 and 32, so the caps 80, 48 and 16 apply.
        QTest::newRow("welcome in 800 caps") << int(AppHeaderSize::Welcome) << 800.0 << 80.0 << 48.0 << 16.0 << 16.0;
        // With no width known, the capped sizes are expected, not zero.
        QTest::newRow("welcome without geometry") << int(AppHeaderSize::Welcome) << -1.0 << 80.0 << 48.0 << 16.0 << 16.0;
        QTest::newRow("compact") << int(AppHeaderSize::Compact) << -1.0 << 28.0 << 0.0 << 0.0 << 6.0;
    }
    void headerSizes()
    {
        QFETCH(int, size);
        QFETCH(double, width);
        QFETCH(double, logo);
        QFETCH(double, title);
        QFETCH(double, tagline);
        QFETCH(double, radius);
        AppHeaderMetrics metrics;
        metrics.setSize(size);
        metrics.setHasGeometry(width >= 0);
        // The -1 marker becomes 0 here, so only the flag above tells a missing geometry from a
        // real width of 0.
        metrics.setGeometryWidth(std::max(width, 0.0));
        QVERIFY(qFuzzyCompare(metrics.logoSize(), logo));
        // qFuzzyCompare is relative and useless near zero; adding 1 to both sides lets the compact
        // row's 0.0 be compared.
        QVERIFY(qFuzzyCompare(1 + metrics.titleFontSize(), 1 + title));
        QVERIFY(qFuzzyCompare(1 + metrics.taglineFontSize(), 1 + tagline));
        QCOMPARE(metrics.logoCornerRadius(), radius);
        QCOMPARE(metrics.showsTexts(), size != AppHeaderSize::Compact);
    }

    // An empty name blocks saving whether the draft is new or an edit, and a filled prompt doesn't
    // make up for it.
    void emptyNameSavesNothing()
    {
        QVERIFY(!ConversationDraft::toConversation(std::nullopt, QString(), QStringLiteral("prompt")));
        QVERIFY(!ConversationDraft::toConversation(defaultMainConversation(), QString(), QString()));
        QVERIFY(!ConversationDraft::canSave(QString()));
        QVERIFY(ConversationDraft::save(QVariant(), QString(), QString()).isNull());
    }

    void newConversationGetsIdDefaultsAndTime()
    {
        // Taken before the call and read again afterwards, so timeCreated is checked against a
        // range and a second ticking over in between does no harm.
        const qint64 before = RecordClock::nowSeconds();
        const auto made = ConversationDraft::toConversation(std::nullopt, QStringLiteral("   "), QString());
        QVERIFY(made);
        QCOMPARE(made->title, QStringLiteral("   ")); // blanks count as a name, saved as typed
        QCOMPARE(made->prompt, QString());
        // The length of a UUID without braces: 32 hex digits and 4 hyphens. The pattern below
        // checks the characters, not where the hyphens stand.
        QCOMPARE(made->id.size(), 36);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Fa-f-]{36}$")).match(made->id).hasMatch());
        QCOMPARE(made->contextMessages, 5);
        QCOMPARE(made->temperature, 0.7);
        QCOMPARE(made->model, QStringLiteral("gpt-4o-mini"));
        QCOMPARE(made->maxTokens, 2048);
        QCOMPARE(made->topP, 1.0);
        QCOMPARE(made->presencePenalty, 0.0);
        QCOMPARE(made->frequencyPenalty, 0.0);
        QCOMPARE(made->cost, 0.0);
        QCOMPARE(made->timeRemoved, 0);
        QVERIFY(made->timeCreated >= before && made->timeCreated <= RecordClock::nowSeconds());
        const auto second = ConversationDraft::toConversation(std::nullopt, QStringLiteral("x"), QString());
        QVERIFY(second->id != made->id);
    }

    void editKeepsEverythingButNameAndPrompt()
    {
        Conversation existing = Conversation::withDefaults(QStringLiteral("ID-1"), QStringLiteral("Old"),
                                                           QStringLiteral("Old prompt"));
        // Values unlike those of a new conversation (0.7, 0.0 and the current time), so an edit
        // that rebuilt the record from defaults would fail the comparison.
        existing.temperature = 1.3;
        existing.cost = 0.42;
        existing.timeCreated = 1000;
        const QVariant saved = ConversationDraft::save(QVariant::fromValue(existing), QStringLiteral("New"), QString());
        QVERIFY(saved.canConvert<Conversation>());
        Conversation expected = existing;
        expected.title = QStringLiteral("New");
        expected.prompt = QString(); // a cleared prompt is stored empty
        QCOMPARE(saved.value<Conversation>(), expected);
    }

    void hintKeepsItsFixedFrame()
    {
        const QString hint = ConversationDraft::promptHint();
        // Only the start and end are fixed; the example between the quotes may vary.
        QVERIFY(hint.startsWith(QStringLiteral("Prompt (the prompt content helps set the behavior of the assistant. e.g. '")));
        QVERIFY(hint.endsWith(QStringLiteral("' )")));
    }

    void loadingIndicatorGeometry()
    {
        // 6 is 15% of the smaller side, 40, and the diameter is 40 - 6 = 34, which leaves half a
        // line width of room on each side. A zero side gives zero for both.
        QCOMPARE(LoadingIndicatorGeometry::lineWidth(100, 40), 6.0);
        QCOMPARE(LoadingIndicatorGeometry::diameter(100, 40), 34.0);
        QCOMPARE(LoadingIndicatorGeometry::lineWidth(0, 40), 0.0);
        QCOMPARE(LoadingIndicatorGeometry::diameter(0, 40), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestHeaderAndDraft)
#include "tst_header_and_draft.moc"
