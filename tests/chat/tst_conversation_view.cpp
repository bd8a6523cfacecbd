#include <QPointer>
// The chat screen's QML in an offscreen window: welcome view and timeline swap with the chat,
// the timeline stays at its end while its rows settle until the user scrolls away, the bottom
// bar's pieces, the menu's entries, the approval card, and plain text for every text
// from the user or the agent outside the Markdown view.
#include <QtTest>

#include "AppBundle.h"
#include "ChatStateViewModel.h"
#include "ChatScreen.h"
#include "ConversationViewWindow.h"
#include "Diagnostics.h"
#include "RecordClock.h"
#include "SavePanel.h"
#include "SuggestionItems.h"
#include "Theme.h"
#include "TimelineScrollRules.h"
#include "TimelineProbe.h"

#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include "QuickTree.h"

#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

using QuickTree::allItems;

QList<QQuickItem *> named(QQuickItem *root, const QString &name)
{
    return QuickTree::itemsNamed(root, name, true);
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// How opaque the item is drawn, its ancestors' opacity included.
double shownOpacity(const QQuickItem *item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// An answer as the agent gives one after listing a folder: a table, a code block, a closing line.
QString listingAnswer(int rows)
{
    QString answer = QStringLiteral("Here is what `ls -la` shows:\n\n"
                                    "| Permissions | Links | Owner | Group | Size | Modified | Name |\n"
                                    "|---|---:|---|---|---:|---|---|\n");
    for (int row = 0; row < rows; ++row)
        answer += QStringLiteral("| -rw-r--r-- | 1 | user | staff | 0 | Dec 18 06:00 | file-%1.txt |\n").arg(row);
    return answer + QStringLiteral("\n```bash\nls -la ~/Desktop\n```\n\nThat is everything in the folder.");
}

} // namespace

class ConversationViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ChatStateViewModel> m_chatState;
    std::unique_ptr<QQuickView> m_view;
    ChatScreen *m_screen = nullptr;

    ConversationViewModel *store() { return m_chatState->conversationStore(); }
    QQuickItem *root() { return m_view->rootObject(); }

    ChatMessage message(const QString &role, const QString &content)
    {
        return ChatMessage{RecordClock::newUuidString(), role, content, store()->conversation().id, QString(),
                           QStringLiteral("gpt-4o-mini"), RecordClock::nowSeconds(), 0};
    }

    QQuickItem *timeline() { return named(root(), QStringLiteral("timeline")).value(0); }
    QSize size() const { return m_view->size(); }
    static QQuickItem *bottomBarOf(QQuickItem *item)
    {
        while (item && item->objectName() != QLatin1String("bottomBar"))
            item = item->parentItem();
        return item;
    }

    ChatMessage append(const QString &role, const QString &content)
    {
        const ChatMessage added = message(role, content);
        store()->upsertMessage(added);
        return added;
    }

    // The row of `message` is built and made whole, and the list rests at its end.
    void expectEndInSight(const ChatMessage &message)
    {
        QQuickItem *list = timeline();
        QVERIFY(list);
        const QString rowName = QStringLiteral("row:") + message.id;
        QTRY_VERIFY(!QuickTree::itemsNamed(list, rowName).isEmpty());
        QTRY_VERIFY(TimelineProbe::hasSettled(QuickTree::itemsNamed(list, rowName).first()));
        QTRY_VERIFY2(TimelineProbe::restsAtEnd(list), qPrintable(TimelineProbe::describe(list)));
    }

    void wheel(QPoint turn)
    {
        QQuickItem *list = timeline();
        // Over the list's left margin, where no table or code block takes the wheel first.
        const QPointF at = list->mapToScene(QPointF(8, list->height() / 2));
        QWheelEvent event(at, m_view->mapToGlobal(at), QPoint(), turn, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        TimelineProbe::stampWheel(event);
        QGuiApplication::sendEvent(m_view.get(), &event);
        QTRY_VERIFY(!list->property("moving").toBool());
    }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        qputenv("TOVIK_RESOURCES_DIR", TOVIK_BUNDLE_RESOURCES_PATH);
        // The app's own fonts, as the app loads them: how the welcome text wraps depends on them.
        const QDir fonts(AppBundle::resourcePath(QStringLiteral("Fonts")));
        for (const QFileInfo &font : fonts.entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
            QVERIFY(QFontDatabase::addApplicationFont(font.filePath()) >= 0);
    }

    void init()
    {
        m_chatState = std::make_unique<ChatStateViewModel>();
        m_view = std::make_unique<QQuickView>();
        QString error;
        m_screen = ConversationViewWindow::open(*m_view, *m_chatState, error);
        QVERIFY2(m_screen, qPrintable(error));
    }

    void cleanup()
    {
        m_view.reset();
        m_chatState.reset();
    }

    void welcomeAndTimelineSwapWithTheChat()
    {
        QCOMPARE(named(root(), "welcomeView").size(), 1);
        QVERIFY(!named(root(), "bottomBar").value(0));
        store()->upsertMessage(message("user", "hello"));
        QTRY_COMPARE(named(root(), "timeline").size(), 1);
        // The welcome view fades out, then nothing of it is left.
        QTRY_VERIFY(named(root(), "welcomeView").isEmpty());
        QCOMPARE(named(root(), "bottomBar").size(), 1);
        QCOMPARE(named(root(), "contextCounter").size(), 1);
        store()->clearMessages();
        QTRY_COMPARE(named(root(), "welcomeView").size(), 1);
        // The timeline and the bottom bar leave animated, then nothing of them is left.
        QTRY_VERIFY(named(root(), "bottomBar").isEmpty());
        QTRY_VERIFY(named(root(), "timeline").isEmpty());
    }

    // The timeline enters rising and fading in and leaves the same way in reverse; the bottom bar
    // enters growing from 0.98, rising and fading in, and leaves by fading out only.
    void timelineAndBottomBarEnterAndLeave()
    {
        QQuickItem *bar = QuickTree::itemsNamed(root(), QStringLiteral("bottomBar")).value(0);
        QVERIFY(bar);
        store()->upsertMessage(message("user", "hello"));
        QTRY_VERIFY(timeline());
        QVERIFY(bar->isVisible());
        QVERIFY(bar->property("arrival").toReal() < 0.5);
        QTRY_COMPARE(bar->property("arrival").toReal(), 1.0);
        QTRY_COMPARE(bar->opacity(), 1.0);
        QTRY_COMPARE(timeline()->opacity(), 1.0);

        QPointer<QQuickItem> leaving = timeline();
        store()->clearMessages();
        // Still on screen as the exit begins, and the bar does not move or shrink as it goes.
        QVERIFY(bar->isVisible());
        QVERIFY(leaving);
        QTRY_VERIFY(bar->opacity() < 1.0);
        QCOMPARE(bar->property("arrival").toReal(), 1.0);
        QTRY_VERIFY(!bar->isVisible());
        QTRY_VERIFY(!leaving);
        QVERIFY(named(root(), "timeline").isEmpty());

        // A message while the timeline still leaves brings a new timeline that stays.
        store()->upsertMessage(message("user", "again"));
        QTRY_VERIFY(timeline());
        store()->clearMessages();
        store()->upsertMessage(message("user", "once more"));
        QTRY_COMPARE(timeline()->opacity(), 1.0);
        QTRY_COMPARE(bar->opacity(), 1.0);
        QVERIFY(bar->isVisible());
        QCOMPARE(named(root(), "timeline").size(), 1);
    }

    // Frame by frame, the first message fades the welcome view out on the column's spring while
    // the timeline moves in from the column's bottom edge, fading in; emptying the chat plays it
    // backwards. No frame shows the column empty, and each moves in steps, not in one jump.
    void welcomeAndTimelineTradePlacesFrameByFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("app window") << QSize(600, 500);
        QTest::newRow("large") << QSize(1280, 900);
    }

    void welcomeAndTimelineTradePlacesFrameByFrame()
    {
        QFETCH(QSize, size);
        m_view->resize(size);
        QTRY_COMPARE(root()->size(), QSizeF(size));
        QTRY_VERIFY(!named(root(), "chatInputMove").value(0)->property("isMoving").toBool());

        // What each frame shows: the welcome view's opacity (-1: none) and the timeline's
        // opacity and top in the window (-1: none).
        struct Frame {
            double welcome = -1;
            double timeline = -1;
            double timelineTop = -1;
        };
        QList<Frame> frames;
        QObject frameWatch; // the recording ends with the test, however it ends
        connect(m_view.get(), &QQuickWindow::afterAnimating, &frameWatch, [&] {
            Frame frame;
            if (QQuickItem *welcome = named(root(), "welcomeView").value(0))
                frame.welcome = shownOpacity(welcome);
            if (QQuickItem *list = timeline()) {
                frame.timeline = list->opacity();
                frame.timelineTop = list->mapToScene(QPointF(0, 0)).y();
            }
            frames << frame;
        });
        const auto between = [&](auto value, double low, double high) {
            int count = 0;
            for (const Frame &frame : std::as_const(frames))
                count += value(frame) > low && value(frame) < high ? 1 : 0;
            return count;
        };
        const auto welcomeOpacity = [](const Frame &frame) { return frame.welcome; };
        const auto timelineTop = [](const Frame &frame) { return frame.timelineTop; };
        const double bottomEdge = size.height();
        const double inPlace = 44;

        store()->upsertMessage(message("user", "hello"));
        QTRY_VERIFY(named(root(), "welcomeView").isEmpty() && timeline() && timeline()->opacity() == 1
                    && sceneRect(timeline()).top() == inPlace);
        QVERIFY(frames.size() > 3);
        QVERIFY2(frames.first().welcome > 0.8, qPrintable(QString::number(frames.first().welcome)));
        QVERIFY2(frames.first().timelineTop > inPlace + 0.8 * (bottomEdge - inPlace),
                 qPrintable(QString::number(frames.first().timelineTop)));
        QVERIFY2(between(welcomeOpacity, 0.05, 0.8) >= 3, "the welcome view fades out over frames");
        QVERIFY2(between(timelineTop, inPlace + 5, bottomEdge - 5) >= 3, "the timeline rises over frames");

        frames.clear();
        store()->clearMessages();
        QTRY_VERIFY(!timeline() && named(root(), "welcomeView").value(0)
                    && shownOpacity(named(root(), "welcomeView").value(0)) == 1);
        QVERIFY(frames.size() > 3);
        QVERIFY2(frames.first().welcome < 0.2, qPrintable(QString::number(frames.first().welcome)));
        QVERIFY2(frames.first().timelineTop < inPlace + 0.2 * (bottomEdge - inPlace),
                 qPrintable(QString::number(frames.first().timelineTop)));
        QVERIFY2(between(welcomeOpacity, 0.2, 0.95) >= 3, "the welcome view fades in over frames");
        QVERIFY2(between(timelineTop, inPlace + 5, bottomEdge - 5) >= 3, "the timeline sinks over frames");
    }

    // The rows go with the messages before the timeline's exit begins: the leaving timeline shows
    // a picture of what it last showed, and nothing of it stays once it has gone.
    void leavingTimelineStillShowsItsRows()
    {
        append("user", "scan my files");
        append("assistant", "Nothing looks suspicious.");
        QTRY_VERIFY(timeline());
        QTRY_COMPARE(timeline()->opacity(), 1.0);
        QTRY_VERIFY(TimelineProbe::restsAtEnd(timeline()));
        QQuickItem *list = timeline();
        const QRectF inScene = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const QImage shown = m_view->grabWindow().copy(inScene.toAlignedRect()).convertToFormat(QImage::Format_RGB32);
        const auto *pixels = reinterpret_cast<const QRgb *>(shown.constBits());
        QVERIFY2(QSet<QRgb>(pixels, pixels + shown.width() * shown.height()).size() > 2, "the rows are on screen before the clear");

        QPointer<QQuickItem> leaving = list;
        store()->clearMessages();
        QCOMPARE(leaving->property("count").toInt(), 0);
        QQuickItem *picture = named(leaving, "leavingTimelineRows").value(0);
        QVERIFY(picture && picture->isVisible());
        QVERIFY(leaving->opacity() > 0.5);
        const QImage kept = picture->property("image").value<QImage>().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(kept.size(), shown.size());
        QVERIFY(kept == shown);

        QTRY_VERIFY(!leaving);
        QVERIFY(named(root(), "leavingTimelineRows").isEmpty());
    }

    // A new user sees the whole input bar, standing in the welcome view's place for it, and the
    // footer without scrolling, also in the app's smallest windows; a tall window keeps the full
    // gaps around the suggestions.
    void welcomeKeepsInputBarAndFooterInSight_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("roomy");
        QTest::newRow("app window") << QSize(600, 500) << false;
        QTest::newRow("compact") << QSize(480, 500) << false;
        QTest::newRow("short") << QSize(600, 360) << false;
        QTest::newRow("narrow") << QSize(300, 500) << false;
        QTest::newRow("tall") << QSize(1000, 900) << true;
    }

    void welcomeKeepsInputBarAndFooterInSight()
    {
        QFETCH(QSize, size);
        QFETCH(bool, roomy);
        m_view->resize(size);
        QTRY_COMPARE(root()->size(), QSizeF(size));
        QTRY_VERIFY(named(root(), "welcomeView").value(0));
        QQuickItem *welcome = named(root(), "welcomeView").value(0);
        QQuickItem *input = named(root(), "chatInputBar").value(0);
        QQuickItem *footer = named(welcome, "welcomeFooter").value(0);
        QQuickItem *place = named(welcome, "welcomeInputPlace").value(0);
        QVERIFY(input && footer && place);
        QTRY_COMPARE(sceneRect(input), sceneRect(place));
        const QRectF window(0, 0, size.width(), size.height());
        for (QQuickItem *item : {input, footer}) {
            const QRectF rect = sceneRect(item);
            QVERIFY2(window.contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(item->objectName())
                                                           .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
        }
        if (roomy) {
            // The input bar lies at least the suggestions' padding plus 20 below the last capsule.
            // (The capsules rise into place within 0.9 s.)
            const auto gapUnderCapsules = [&] {
                double lowestCapsule = 0;
                for (QQuickItem *item : allItems(welcome)) {
                    if (QString::fromLatin1(item->metaObject()->className()).startsWith("CapsuleSuggestionButton"))
                        lowestCapsule = std::max(lowestCapsule, item->mapToScene(QPointF(0, item->height())).y());
                }
                return lowestCapsule > 0 ? input->mapToScene(QPointF(0, 0)).y() - lowestCapsule : -1.0;
            };
            QTRY_VERIFY2(gapUnderCapsules() >= 20 + 32 - 0.5, qPrintable(QString::number(gapUnderCapsules())));
        }
    }

    // Where the welcome layout cannot fit (the app's window, the chat beside the open sidebar in
    // it), the tagline wraps whole instead of being cut, and the suggestions, scrolled or not,
    // stay clear of the input bar: the scrolling part ends a gap above it.
    void welcomeTaglineWrapsAndSuggestionsStayClearOfTheBar_data()
    {
        QTest::addColumn<QSize>("size");
        // In the window's own size every capsule is in sight without scrolling; beside the open
        // sidebar the capsules take three rows, which may scroll.
        QTest::addColumn<bool>("everyCapsuleInSight");
        QTest::newRow("app window") << QSize(600, 500) << true;
        QTest::newRow("beside the sidebar") << QSize(400, 500) << false;
        QTest::newRow("large") << QSize(1280, 900) << true;
    }

    void welcomeTaglineWrapsAndSuggestionsStayClearOfTheBar()
    {
        QFETCH(QSize, size);
        m_view->resize(size);
        QTRY_COMPARE(root()->size(), QSizeF(size));
        QQuickItem *welcome = named(root(), "welcomeView").value(0);
        QVERIFY(welcome);
        QQuickItem *tagline = named(welcome, "tagline").value(0);
        QVERIFY(tagline);
        QTRY_VERIFY(tagline->property("lineCount").toInt() >= 2);
        QVERIFY2(!tagline->property("truncated").toBool(), qPrintable(QString::number(tagline->property("lineCount").toInt())));

        QQuickItem *scroll = named(welcome, "welcomeScroll").value(0);
        QQuickItem *bar = named(root(), "chatInputBar").value(0);
        QVERIFY(scroll && bar);
        QTRY_COMPARE(sceneRect(bar), sceneRect(named(welcome, "welcomeInputPlace").value(0)));
        const QRectF shownPart = sceneRect(scroll);
        QVERIFY2(shownPart.bottom() <= sceneRect(bar).top() - 8,
                 qPrintable(QStringLiteral("suggestions shown down to %1, the bar's top at %2")
                                .arg(shownPart.bottom()).arg(sceneRect(bar).top())));
        QFETCH(bool, everyCapsuleInSight);
        if (everyCapsuleInSight) {
            const QRectF capsules = sceneRect(named(welcome, "suggestions").value(0));
            QVERIFY2(shownPart.contains(capsules),
                     qPrintable(QStringLiteral("capsules from %1 to %2, shown part ends at %3")
                                    .arg(capsules.top()).arg(capsules.bottom()).arg(shownPart.bottom())));
        }
    }

    // In a window with height to spare, the two flexible gaps (above the header, above the input
    // bar) share it: the welcome view is not pressed against the bottom under a blank top.
    void tallWelcomeSharesItsSpareHeight()
    {
        m_view->resize(1000, 900);
        QTRY_COMPARE(root()->size(), QSizeF(1000, 900));
        QQuickItem *welcome = named(root(), "welcomeView").value(0);
        QQuickItem *header = nullptr;
        for (QQuickItem *item : allItems(welcome)) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith("AppHeaderView"))
                header = item;
        }
        QQuickItem *suggestions = named(welcome, "suggestions").value(0);
        QQuickItem *input = named(root(), "chatInputBar").value(0);
        QVERIFY(header && suggestions && input);
        const auto gaps = [&] {
            const double aboveHeader = sceneRect(header).top() - sceneRect(welcome).top() - 40;
            const double aboveInput = sceneRect(input).top() - sceneRect(suggestions).bottom() - 32 - 20;
            return std::pair{aboveHeader, aboveInput};
        };
        QTRY_VERIFY2(gaps().second > 100 && std::abs(gaps().first - gaps().second) <= 1,
                     qPrintable(QStringLiteral("above the header %1 + 40, above the input bar %2 + 52")
                                    .arg(gaps().first).arg(gaps().second)));
    }

    // Where three capsules do not fit a row at their own widths, the rows hold fewer capsules,
    // and every label reads whole. (400 wide is the chat beside the open sidebar in a 600-point
    // window.)
    void suggestionLabelsReadWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::newRow("wide") << 1000 << 2;
        QTest::newRow("app window") << 600 << 2;
        QTest::newRow("beside the sidebar") << 400 << 3;
        QTest::newRow("narrow") << 300 << 6;
    }

    void suggestionLabelsReadWhole()
    {
        QFETCH(int, width);
        QFETCH(int, rows);
        m_view->resize(width, 500);
        QTRY_COMPARE(root()->width(), qreal(width));
        QQuickItem *welcome = named(root(), "welcomeView").value(0);
        QQuickItem *suggestions = named(welcome, "suggestions").value(0);
        QVERIFY(suggestions);
        QTRY_COMPARE(suggestions->property("rowCount").toInt(), rows);
        QStringList titles;
        for (QQuickItem *capsule : allItems(suggestions)) {
            if (!QString::fromLatin1(capsule->metaObject()->className()).startsWith("CapsuleSuggestionButton"))
                continue;
            const QString title = capsule->property("title").toString();
            titles << title;
            // (Across only: the capsules rise 15 points into place as they fade in.)
            const QRectF rect = sceneRect(capsule);
            QVERIFY2(rect.left() >= sceneRect(suggestions).left() && rect.right() <= sceneRect(suggestions).right(),
                     qPrintable(title));
            for (QQuickItem *item : allItems(capsule)) {
                if (item->inherits("QQuickText") && item->property("text").toString() == title)
                    QVERIFY2(!item->property("truncated").toBool(), qPrintable(title + " is cut"));
            }
        }
        QCOMPARE(titles.size(), 6);
    }

    // The chat screen has one input field. When the chat fills, the bar glides from the welcome
    // view's place to the chat's and back when it empties, the same field all the way: keys typed
    // at once and keys typed while it moves all reach it, with the cursor and focus kept.
    void oneFieldMovesWithItsTextAndFocus()
    {
        QQuickItem *bar = named(root(), "chatInputBar").value(0);
        QQuickItem *move = named(root(), "chatInputMove").value(0);
        QVERIFY(bar && move);
        QQuickItem *field = named(bar, "chatInputField").value(0);
        QCOMPARE(named(root(), "chatInputField"), QList<QQuickItem *>{field});
        QTRY_VERIFY(field->hasActiveFocus()); // the welcome view's own focus, 0.5 s after it shows
        const QRectF welcomePlace = sceneRect(named(root(), "welcomeInputPlace").value(0));
        QTRY_COMPARE(sceneRect(bar), welcomePlace);

        QTest::keyClick(m_view.get(), 'd');
        QTest::keyClick(m_view.get(), 'r');
        store()->upsertMessage(message("user", "first")); // the chat fills, as a send fills it
        QVERIFY(move->property("isMoving").toBool());
        const QString letters = QStringLiteral("abcdefghijklmnop");
        int typedWhileMoving = 0;
        for (int i = 0; i < letters.size(); ++i) {
            if (i >= 4)
                QTest::qWait(16); // one key a frame from here on
            typedWhileMoving += move->property("isMoving").toBool() ? 1 : 0;
            QTest::keyClick(m_view.get(), letters[i].toLatin1());
        }
        QVERIFY(typedWhileMoving > 4);
        QCOMPARE(store()->inputText(), "dr" + letters);
        QTRY_VERIFY(!move->property("isMoving").toBool());
        // The bottom bar may still settle its own entrance spring: the bar rests on its place once it has.
        QTRY_COMPARE(sceneRect(bar), sceneRect(named(root(), "chatInputPlace").value(0)));
        QVERIFY(sceneRect(bar).top() > welcomePlace.top());
        QCOMPARE(named(root(), "chatInputField"), QList<QQuickItem *>{field});
        QVERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("cursorPosition").toInt(), 18);

        store()->clearMessages(); // and back, text and focus kept
        QTRY_VERIFY(named(root(), "welcomeInputPlace").value(0));
        QTRY_VERIFY(!move->property("isMoving").toBool());
        QTRY_COMPARE(sceneRect(bar), sceneRect(named(root(), "welcomeInputPlace").value(0)));
        QCOMPARE(field->property("text").toString(), "dr" + letters);
        QVERIFY(field->hasActiveFocus());
    }

    // Nothing of the chat lies under the context counter or the input bar.
    void timelineEndsAboveTheBottomBar()
    {
        for (int i = 0; i < 12; ++i)
            store()->upsertMessage(message(i % 2 ? "assistant" : "user", QString("message %1 with some words").arg(i)));
        QTRY_COMPARE(named(root(), "contextCounter").size(), 1);
        QQuickItem *timeline = named(root(), "timeline").value(0);
        QVERIFY(timeline);
        // (The timeline moves in from the bottom edge: where it comes to rest is what counts, however
        // long a busy machine takes to get it there.)
        QTRY_VERIFY(timeline->opacity() == 1);
        for (const char *name : {"contextCounter", "chatInputBar"}) {
            QQuickItem *item = named(root(), name).first();
            const auto timelineBottom = [&] { return timeline->mapToScene(QPointF(0, timeline->height())).y(); };
            const auto top = [&] { return item->mapToScene(QPointF(0, 0)).y(); };
            QTRY_VERIFY2_WITH_TIMEOUT(timelineBottom() <= top(), qPrintable(QStringLiteral("%1: timeline ends at %2, its top is %3")
                                                                                .arg(name).arg(timelineBottom()).arg(top())), 30'000);
        }
    }

    // A long answer (its rows get their final height only once laid out) still leaves the chat
    // scrolled to its end.
    void longAnswerEndsScrolledToTheEnd()
    {
        store()->upsertMessage(message("user", "a long answer please"));
        QTRY_COMPARE(named(root(), "timeline").size(), 1);
        // The chat has moved in and rests at its end before the answer comes.
        QTRY_VERIFY(!named(root(), "chatInputMove").value(0)->property("isMoving").toBool());
        QTRY_VERIFY2(TimelineProbe::restsAtEnd(timeline()), qPrintable(TimelineProbe::describe(timeline())));
        QString answer;
        for (int i = 0; i < 150; ++i)
            answer += QString("Paragraph %1 of a long answer with some words in it.\n\n").arg(i);
        store()->upsertMessage(message("assistant", answer));
        QQuickItem *timeline = named(root(), "timeline").first();
        // Once the answer is laid out (far taller than the view), the chat is at its end.
        const auto laidOutAtTheEnd = [&] {
            return timeline->property("contentHeight").toDouble() > 3 * timeline->height() && timeline->property("atYEnd").toBool();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(laidOutAtTheEnd(),
                                  qPrintable(QStringLiteral("contentY %1 of %2, height %3").arg(timeline->property("contentY").toDouble())
                                                 .arg(timeline->property("contentHeight").toDouble()).arg(timeline->height())), 30'000);
    }

    // The user has scrolled up and clicks into the field (an animated scroll to where the end
    // lies now); the answer comes while the list is on its way: the list ends at the answer's
    // end, not where the end lay when the animation began.
    void animatedScrollEndsAtTheEndOfContentThatGrew()
    {
        QSignalSpy scrolls(m_screen->scrollRules(), &TimelineScrollRules::scrollToBottomRequested);
        append("user", "what is on my desktop?");
        QTRY_VERIFY(timeline());
        expectEndInSight(append("assistant", listingAnswer(6)));
        QTRY_COMPARE(scrolls.count(), 2);  // the scroll rules are done with both messages
        wheel(QPoint(0, 360));
        QVERIFY(!timeline()->property("atYEnd").toBool());
        m_screen->composer()->setFocused(false);
        m_screen->composer()->setFocused(true);
        QTRY_VERIFY(timeline()->property("isAnimatingScroll").toBool());
        expectEndInSight(append("assistant", listingAnswer(12)));
    }

    // Rows that grow after the scroll (an answer's table cells, a second answer below a first
    // one) keep the list at its end; a further turn of the wheel down moves nothing.
    void listFollowsRowsThatGrowAfterTheScroll()
    {
        append("user", "list my desktop");
        QTRY_VERIFY(timeline());
        expectEndInSight(append("assistant", listingAnswer(8)));
        append("user", "and again");
        const ChatMessage second = append("assistant", listingAnswer(8));
        expectEndInSight(second);
        const double before = TimelineProbe::contentY(timeline());
        wheel(QPoint(0, -120));
        QCOMPARE(TimelineProbe::contentY(timeline()), before);
    }

    // Content that grows with no scroll rule of its own (here the error row) is followed while
    // the list follows its end; after the user scrolls up it is not, and once the user scrolls
    // back to the end it is again.
    void userScrollStopsTheFollowingAndTheEndResumesIt()
    {
        QSignalSpy scrolls(m_screen->scrollRules(), &TimelineScrollRules::scrollToBottomRequested);
        append("user", "list my desktop");
        QTRY_VERIFY(timeline());
        expectEndInSight(append("assistant", listingAnswer(10)));
        QTRY_COMPARE(scrolls.count(), 2);
        QQuickItem *list = timeline();

        // The error row comes or goes, and the list has done what it does about it.
        const auto setError = [&](const std::optional<QString> &error) {
            const double heightBefore = list->property("contentHeight").toDouble();
            store()->setErrorText(error);
            QTRY_VERIFY(error ? list->property("contentHeight").toDouble() > heightBefore
                              : list->property("contentHeight").toDouble() < heightBefore);
            QCoreApplication::processEvents();
        };
        const auto showError = [&] { setError(QStringLiteral("The agent stopped.")); };
        showError();
        QTRY_VERIFY2(TimelineProbe::restsAtEnd(list), qPrintable(TimelineProbe::describe(list)));

        setError(std::nullopt);
        QTRY_VERIFY2(TimelineProbe::restsAtEnd(list), qPrintable(TimelineProbe::describe(list)));
        wheel(QPoint(0, 120));
        const double scrolledTo = TimelineProbe::contentY(list);
        QVERIFY(!list->property("atYEnd").toBool());
        showError();
        QCOMPARE(TimelineProbe::contentY(list), scrolledTo);

        setError(std::nullopt);
        for (int turn = 0; turn < 40 && !list->property("atYEnd").toBool(); ++turn)
            wheel(QPoint(0, -120));
        QVERIFY2(list->property("atYEnd").toBool(), qPrintable(TimelineProbe::describe(list)));
        showError();
        QTRY_VERIFY2(TimelineProbe::restsAtEnd(list), qPrintable(TimelineProbe::describe(list)));
    }
    // A command that opens a modal save panel finds the menu already gone, not drawn behind it.
    void menuIsClosedBeforeTheExportPanelOpens()
    {
        struct RecordingPanel : SavePanel {
            QObject *menu = nullptr;
            int runs = 0;
            bool menuShownDuringRun = false;
            std::optional<QString> run(const SavePanelRequest &) override
            {
                ++runs;
                menuShownDuringRun = menu->property("visible").toBool();
                return std::nullopt;
            }
        } panel;
        SavePanel *previous = SavePanel::shared();
        SavePanel::setShared(&panel);
        store()->upsertMessage(message("user", "hello"));
        QQuickItem *header = named(root(), "chatHeader").first();
        panel.menu = header->property("menu").value<QObject *>();
        QMetaObject::invokeMethod(header, "openMenu");
        QTRY_VERIFY(panel.menu->property("opened").toBool());
        QQuickItem *exportEntry = nullptr;
        for (QQuickItem *item : allItems(panel.menu->property("contentItem").value<QQuickItem *>())) {
            if (item->inherits("QQuickMenuItem") && item->property("text").toString() == "Export to Markdown")
                exportEntry = item;
        }
        QVERIFY(exportEntry);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          exportEntry->mapToScene(QPointF(exportEntry->width() / 2, exportEntry->height() / 2)).toPoint());
        QTRY_COMPARE(panel.runs, 1);
        SavePanel::setShared(previous);
        QVERIFY(!panel.menuShownDuringRun);
    }

    void commandCardRowsAndChip_data()
    {
        QTest::addColumn<int>("prompts");
        QTest::newRow("three") << 3;
        QTest::newRow("one") << 1;
    }

    void commandCardRowsAndChip()
    {
        QFETCH(int, prompts);
        for (int i = 0; i < prompts; ++i)
            m_chatState->addConversation(Conversation::withDefaults(QString("p%1").arg(i), QString("Prompt %1").arg(i), "Do it"));
        m_chatState->selectConversation(m_chatState->mainChat());
        store()->upsertMessage(message("user", "hello"));
        store()->setInputText(" ");
        m_screen->composer()->handleTextChange(" ");
        QTRY_COMPARE(named(root(), "promptRow").size(), prompts);
        QCOMPARE(named(root(), "promptDivider").size(), prompts - 1);
        // The card is as tall as its list: the rows, the dividers and 4 above and below.
        QQuickItem *firstRow = named(root(), "promptRow").first();
        const double listHeight = 8 + prompts * firstRow->height() + (prompts - 1);
        QTRY_COMPARE(m_screen->composer()->commnadCardHeight(), listHeight);
        QTRY_COMPARE(named(root(), "commandCard").value(0)->height(), listHeight);
        // The dividers are drawn in the system gray itself.
        if (prompts > 1) {
            QQuickItem *divider = named(root(), "promptDivider").first();
            QTRY_VERIFY(sceneRect(bottomBarOf(divider)).bottom() <= size().height() - 16 + 0.5);
            const QPointF middle = divider->mapToScene(QPointF(divider->width() / 2, 0.5));
            QCOMPARE(QColor(m_view->grabWindow().pixel(int(middle.x()), int(middle.y()))).name(), Theme().gray().name());
        }

        // Clicked once the bar has glided into the chat and the bottom bar has made its entrance
        // (nothing in it animates), with the row inside the window.
        QQuickItem *row = named(root(), "promptRow").first();
        QQuickItem *bottomBar = named(root(), "bottomBar").value(0);
        QVERIFY(bottomBar);
        const auto animating = [](QObject *within) {
            const QList<QObject *> parts = within->findChildren<QObject *>();
            return std::any_of(parts.begin(), parts.end(), [](QObject *part) {
                return part->inherits("QQuickAbstractAnimation") && part->property("running").toBool();
            });
        };
        QTRY_VERIFY(!named(root(), "chatInputMove").value(0)->property("isMoving").toBool() && !animating(bottomBar));
        QVERIFY2(QRectF(0, 0, m_view->width(), m_view->height()).contains(sceneRect(row)),
                 qPrintable(QString("row at y %1 to %2").arg(sceneRect(row).top()).arg(sceneRect(row).bottom())));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_COMPARE(named(root(), "selectedPromptChip").size(), 1);
        QVERIFY(named(root(), "contextCounter").isEmpty());
        QVERIFY(named(root(), "commandCard").isEmpty());
    }

    // A capsule of the welcome view sends its request at once: the chat shows it as the user's
    // message and the welcome view gives way to the timeline.
    void suggestionCapsuleSendsItsRequest()
    {
        QQuickItem *welcome = named(root(), "welcomeView").value(0);
        QVERIFY(welcome);
        QList<QQuickItem *> capsules;
        for (QQuickItem *item : QuickTree::allItems(welcome)) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith("CapsuleSuggestionButton"))
                capsules << item;
        }
        QCOMPARE(capsules.size(), SuggestionItems::all().size());
        QQuickItem *capsule = capsules.at(1);
        QTRY_COMPARE(capsule->opacity(), 1.0);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          capsule->mapToScene(QPointF(capsule->width() / 2, capsule->height() / 2)).toPoint());
        QTRY_VERIFY(!store()->messages().isEmpty());
        const ChatMessage sent = store()->messages().first();
        QCOMPARE(sent.role, QString("user"));
        QCOMPARE(sent.content, SuggestionItems::all().at(1).prompt.trimmed());
        QTRY_VERIFY(!named(timeline(), "row:" + sent.id).isEmpty());
        QTRY_VERIFY(named(root(), "welcomeView").isEmpty());
    }

    // The error row at the timeline's end shows the chat's error; its dismiss button clears it.
    void errorRowDismissesTheError()
    {
        append("user", "scan my files");
        store()->setErrorText(QStringLiteral("The agent stopped"));
        QTRY_VERIFY(timeline());
        QQuickItem *dismiss = nullptr;
        QTRY_VERIFY(dismiss = [&]() -> QQuickItem * {
            for (QQuickItem *item : QuickTree::allItems(timeline())) {
                if (item->isVisible() && QString::fromLatin1(item->metaObject()->className()).startsWith("CircleSymbolButton")
                    && item->property("symbol").toString() == QLatin1String("xmark"))
                    return item;
            }
            return nullptr;
        }());
        QTRY_VERIFY(TimelineProbe::restsAtEnd(timeline()));
        QTRY_COMPARE(timeline()->property("entryOffset").toDouble(), 0.0); // risen into place
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          dismiss->mapToScene(QPointF(dismiss->width() / 2, dismiss->height() / 2)).toPoint());
        QTRY_VERIFY(!store()->hasError());
        QTRY_VERIFY(!dismiss->isVisible());
    }

    // The clear-messages alert is the kit's alert panel: Escape cancels and keeps the messages;
    // Tab then Return confirms and clears them.
    void clearMessagesAlertAsksFirst_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("Escape") << QList<int>{Qt::Key_Escape} << false;
        QTest::newRow("Return on Cancel") << QList<int>{Qt::Key_Return} << false;
        QTest::newRow("Tab, Return") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << true;
    }

    void clearMessagesAlertAsksFirst()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, cleared);
        append("user", "scan my files");
        QTRY_VERIFY(timeline());
        store()->setShowClearMessageAlert(true);
        QObject *alert = nullptr;
        QTRY_VERIFY(alert = root()->findChild<QObject *>(QStringLiteral("clearMessagesAlert")));
        QTRY_VERIFY(alert->property("opened").toBool());
        const auto panel = alert->property("contentItem").value<QQuickItem *>();
        QVERIFY(panel && panel->isVisible());
        for (int key : keys)
            QTest::keyClick(m_view.get(), Qt::Key(key));
        QTRY_VERIFY(!alert->property("visible").toBool());
        QVERIFY(!store()->showClearMessageAlert());
        QCOMPARE(store()->messages().isEmpty(), cleared);
    }

    void menuOffersEditPromptOnlyOutsideTheMainChat()
    {
        QQuickItem *header = named(root(), "chatHeader").first();
        QObject *menu = header->property("menu").value<QObject *>();
        QVERIFY(menu);
        const auto shownCommands = [&] {
            int shown = 0;
            for (QQuickItem *item : allItems(menu->property("contentItem").value<QQuickItem *>())) {
                if (item->inherits("QQuickMenuItem") && item->isVisible())
                    ++shown;
            }
            return shown;
        };
        QMetaObject::invokeMethod(header, "openMenu");
        QTRY_COMPARE(shownCommands(), 6);
        QMetaObject::invokeMethod(menu, "close");
        const Conversation custom = Conversation::withDefaults("c1", "Custom", "Be brief");
        m_chatState->addConversation(custom);
        m_chatState->selectConversation(custom);
        QMetaObject::invokeMethod(header, "openMenu");
        QTRY_COMPARE(shownCommands(), 7);
    }

    // Texts from the user or the agent are plain text wherever the Markdown view is not.
    void textsFromOutsideArePlainText()
    {
        const QString markup = QStringLiteral("<b>bold</b><img src=x>");
        store()->upsertMessage(message("user", markup));
        m_screen->tovikManager()->liveMessageBuffer()->startSession();
        m_screen->tovikManager()->liveMessageBuffer()->startToolCall("c1", markup);
        m_screen->tovikManager()->liveMessageBuffer()->updateToolOutput("c1", markup);
        m_chatState->addConversation(Conversation::withDefaults("p1", markup, "prompt"));
        m_chatState->selectConversation(m_chatState->mainChat());
        store()->upsertMessage(message("user", markup));
        store()->setSelectedPrompt(store()->prompts().first());
        m_screen->approval()->presentApproval({markup, markup, markup, {}, {}});

        const auto textsWithMarkup = [&] {
            QList<QQuickItem *> found;
            for (QQuickItem *item : allItems(root())) {
                if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
                    && item->property("text").toString().contains("<b>"))
                    found << item;
            }
            return found;
        };
        // The bubble, the command, the output, the chip and the approval's title, message and
        // command, once all of them are made.
        QTRY_VERIFY2(textsWithMarkup().size() >= 7, qPrintable(QString::number(textsWithMarkup().size())));
        for (QQuickItem *item : textsWithMarkup()) {
            // PlainText is 0 in both Text.TextFormat and TextEdit.TextFormat.
            QVERIFY2(item->property("textFormat").toInt() == 0, qPrintable(item->property("text").toString()));
        }
    }

    // The header's conversation-list button is the screen's only caller of chatsClick().
    void headerButtonShowsTheConversationList()
    {
        QSignalSpy chatsClicks(root(), SIGNAL(chatsClick()));
        QQuickItem *button = named(root(), "chatsButton").first();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QCOMPARE(chatsClicks.count(), 1);
    }

    // Under the pointer the approval card's glass button grows as one: the capsule and its label
    // alike, to 1.02.
    void glassButtonGrowsWholeOnHover()
    {
        m_screen->approval()->presentApproval({"Delete files", "Remove three files", std::nullopt, [] {}, {}});
        QTRY_COMPARE(named(root(), "approvalDialog").size(), 1);
        auto *button = qobject_cast<QQuickItem *>(named(root(), "approveButton").first());
        QVERIFY(button);
        QQuickItem *capsule = button->property("background").value<QQuickItem *>();
        QQuickItem *label = button->property("contentItem").value<QQuickItem *>();
        QVERIFY(capsule && label);
        const auto shownScale = [](QQuickItem *item) { return sceneRect(item).width() / item->width(); };
        QTest::mouseMove(m_view.get(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(button->property("hovered").toBool());
        // Grown as far as the hover takes it (its spring at rest), relative to the card around it.
        const auto grown = [&](QQuickItem *item) { return shownScale(item) / shownScale(button->parentItem()); };
        QTRY_VERIFY2(std::abs(grown(capsule) - 1.02) < 1e-3 && button->property("hover").toDouble() == 1.0,
                     qPrintable(QString::number(grown(capsule))));
        QVERIFY2(std::abs(grown(label) - 1.02) < 1e-3, qPrintable(QString::number(grown(label))));
    }

    // The command card, the selected prompt's chip and the context counter stand out by a soft
    // shadow all round ("Primary" at 0.1, blur 12), not by an outline.
    void cardChipAndCounterCastSoftShadows()
    {
        m_chatState->addConversation(Conversation::withDefaults("p0", "Prompt 0", "Do it"));
        m_chatState->selectConversation(m_chatState->mainChat());
        store()->upsertMessage(message("user", "hello"));
        QTRY_COMPARE(named(root(), "contextCounter").size(), 1);
        store()->setInputText(" ");
        m_screen->composer()->handleTextChange(" ");
        QTRY_COMPARE(named(root(), "commandCard").size(), 1);
        QList<QQuickItem *> shapes{named(root(), "commandCard").first(), named(root(), "contextCounter").first()};
        store()->setSelectedPrompt(store()->prompts().first());
        QTRY_COMPARE(named(root(), "selectedPromptChip").size(), 1);
        shapes << named(root(), "selectedPromptChip").first();

        for (QQuickItem *shape : std::as_const(shapes)) {
            QList<QQuickItem *> parts = allItems(shape);
            parts << shape;
            int shadows = 0;
            for (QQuickItem *part : std::as_const(parts)) {
                const QString type = QString::fromLatin1(part->metaObject()->className());
                if (type.startsWith("ShadowStack") || type.startsWith("SoftShadow")) {
                    ++shadows;
                    const QColor colour = part->property("firstColor").value<QColor>();
                    QVERIFY2(std::abs(colour.alphaF() - 0.1) < 0.01, qPrintable(shape->objectName()));
                    QCOMPARE(part->property("firstBlur").toDouble(), 12.0);
                    QCOMPARE(part->property("firstOffsetY").toDouble(), 0.0);
                }
            }
            QVERIFY2(shadows == 1, qPrintable(shape->objectName() + ": " + QString::number(shadows)));
        }

        // No outline: across the left edge at mid-height, the shape's fill meets what lies beside it
        // with no line of another colour in or just outside the edge. (This renderer draws no
        // shadows.)
        QTRY_VERIFY(sceneRect(bottomBarOf(shapes.first())).bottom() <= size().height() - 16 + 0.5);
        const QImage shown = m_view->grabWindow();
        for (QQuickItem *shape : std::as_const(shapes)) {
            if (!shape->isVisible())
                continue;
            const QRectF rect = sceneRect(shape);
            const int y = int(rect.center().y());
            const int edge = int(std::round(rect.left()));
            const QRgb inside = shown.pixel(edge + 4, y);
            const QRgb outside = shown.pixel(edge - 4, y);
            for (const int x : {edge - 1, edge})
                QVERIFY2(shown.pixel(x, y) == (x < edge ? outside : inside),
                         qPrintable(QStringLiteral("%1 at x %2: %3").arg(shape->objectName()).arg(x)
                                        .arg(QColor(shown.pixel(x, y)).name())));
        }
    }

    // The chat screen can be torn down whichever goes first, its root item or its window, with
    // the input bar at rest in the welcome view or on its way into the chat.
    void screenSurvivesAnyTeardownOrder_data()
    {
        QTest::addColumn<bool>("rootFirst");
        QTest::addColumn<bool>("midMove");
        QTest::newRow("root first, at rest") << true << false;
        QTest::newRow("root first, mid-move") << true << true;
        QTest::newRow("window first, mid-move") << false << true;
    }

    void screenSurvivesAnyTeardownOrder()
    {
        QFETCH(bool, rootFirst);
        QFETCH(bool, midMove);
        QTRY_VERIFY(named(root(), "chatInputBar").value(0));
        if (midMove) {
            store()->upsertMessage(message("user", "hello"));
            QVERIFY(named(root(), "chatInputMove").value(0)->property("isMoving").toBool());
        }
        if (rootFirst)
            delete root();
        m_view.reset();
        m_chatState.reset();
        QCoreApplication::processEvents();
    }

    void approvalCardComesAndGoes()
    {
        int approved = 0;
        m_screen->approval()->presentApproval({"Delete files", "Remove three files", std::nullopt, [&] { ++approved; }, {}});
        QTRY_COMPARE(named(root(), "approvalDialog").size(), 1);
        QQuickItem *approve = named(root(), "approveButton").first();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          approve->mapToScene(QPointF(approve->width() / 2, approve->height() / 2)).toPoint());
        QTRY_COMPARE(approved, 1);
        QTRY_VERIFY(named(root(), "approvalDialog").isEmpty());
    }

    // Tab leaves the request field for the next control, which shows that it has the focus, and
    // Shift+Tab comes back: the request never gets a tab character.
    void tabMovesTheFocusOutOfTheRequestField()
    {
        QQuickItem *field = named(root(), "chatInputField").value(0);
        QVERIFY(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(m_view.get(), 'a');
        QTest::keyClick(m_view.get(), Qt::Key_Tab);
        QCOMPARE(store()->inputText(), QString("a"));
        QQuickItem *focused = m_view->activeFocusItem();
        QVERIFY(focused && focused != field);
        QVERIFY2(focused->property("visualFocus").toBool(), focused->metaObject()->className());
        QQuickItem *ring = named(focused, "focusRing").value(0);
        QVERIFY(ring && ring->isVisible());

        QTest::keyClick(m_view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(m_view.get(), 'b');
        QCOMPARE(store()->inputText(), QString("ab"));
    }
};

QTEST_MAIN(ConversationViewTest)
#include "tst_conversation_view.moc"
