// The chat timeline's scrolling in an offscreen window, with the chat screen around it: after a
// scroll to the bottom the list stays at its end while its rows settle, also when a scroll
// animation is under way as they grow; the user's own scroll up stops that, and scrolling back
// to the end resumes it.
#include <QtTest>

#include "ChatStateViewModel.h"
#include "ConversationViewState.h"
#include "Diagnostics.h"
#include "QuickTree.h"
#include "RecordClock.h"
#include "TimelineProbe.h"
#include "TimelineScrollRules.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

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

class ChatTimelineViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ChatStateViewModel> m_chatState;
    std::unique_ptr<QQuickView> m_view;
    ConversationViewState *m_state = nullptr;

    ConversationViewModel *store() { return m_chatState->conversationStore(); }

    QQuickItem *timeline()
    {
        return QuickTree::itemsNamed(m_view->rootObject(), QStringLiteral("timeline"), true).value(0);
    }

    ChatMessage append(const QString &role, const QString &content)
    {
        const ChatMessage message{RecordClock::newUuidString(), role, content, store()->conversation().id, QString(),
                                  QStringLiteral("gpt-4o-mini"), RecordClock::nowSeconds(), 0};
        store()->upsertMessage(message);
        return message;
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
    }

    void init()
    {
        m_chatState = std::make_unique<ChatStateViewModel>();
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->setInitialProperties({{"chatState", QVariant::fromValue(m_chatState.get())},
                                      {"viewStore", QVariant::fromValue(m_chatState->conversationStore())}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tovik/Chat/ConversationView.qml")));
        QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(m_view->errors().value(0).toString()));
        m_view->resize(600, 500);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_state = m_view->rootObject()->property("screenState").value<ConversationViewState *>();
        QVERIFY(m_state);
        // No longer "Ready": the timeline keeps what the test puts in the chat.
        m_state->tovikManager()->configure(QString());
    }

    void cleanup()
    {
        m_view.reset();
        m_chatState.reset();
    }

    // The user has scrolled up and clicks into the field (an animated scroll to where the end
    // lies now); the answer comes while the list is on its way: the list ends at the answer's
    // end, not where the end lay when the animation began.
    void animatedScrollEndsAtTheEndOfContentThatGrew()
    {
        QSignalSpy scrolls(m_state->scrollRules(), &TimelineScrollRules::scrollToBottomRequested);
        append("user", "what is on my desktop?");
        QTRY_VERIFY(timeline());
        expectEndInSight(append("assistant", listingAnswer(6)));
        QTRY_COMPARE(scrolls.count(), 2);  // the scroll rules are done with both messages
        wheel(QPoint(0, 360));
        QVERIFY(!timeline()->property("atYEnd").toBool());
        m_state->setFocused(false);
        m_state->setFocused(true);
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
        QSignalSpy scrolls(m_state->scrollRules(), &TimelineScrollRules::scrollToBottomRequested);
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
};

QTEST_MAIN(ChatTimelineViewTest)
#include "tst_chat_timeline_view.moc"
