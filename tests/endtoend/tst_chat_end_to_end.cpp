// What a new user does, with the whole app in a real window under Xvfb: the app starts as main()
// starts it (the bundle's resources, a temporary HOME), a request is typed into the field with
// key events and sent with Return, and the chat fills with the request, the command with its
// exact output and the answer below it. Runs once with the scripted stand-in agent and once
// with the real bundled agent against a local fake chat-completions server; a third run stops a
// long command with the pause button.
//
// The app finds its agent at <resources>/Helpers/codex. The test points TOVIK_RESOURCES_DIR at a
// copy of the bundle's Resources folder made of links, whose Helpers/codex links to the agent
// the test wants.
#include <QtTest>

#include "ChatScreen.h"
#include "Diagnostics.h"
#include "EndToEndSetup.h"
#include "FakeChatCompletionsServer.h"
#include "ProcessTree.h"
#include "QuickTree.h"
#include "TestSupportPaths.h"
#include "TimelineProbe.h"
#include "ZelbitApp.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tovik_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tovik_ChatPlugin)

namespace {

const QString request = QStringLiteral("list what is on my desktop");

struct Row {
    QString kind;
    QString role;
    QString content;
    ToolSession session;
};

QList<Row> timelineRows(ChatTimelineModel *timeline)
{
    QList<Row> rows;
    for (int i = 0; i < timeline->rowCount(); ++i) {
        const QModelIndex index = timeline->index(i);
        const bool isSession = index.data(ChatTimelineModel::KindRole).toInt() == ChatTimelineModel::SessionRow;
        Row row{isSession ? QStringLiteral("session") : QStringLiteral("message"),
                index.data(ChatTimelineModel::MessageRoleNameRole).toString(),
                index.data(ChatTimelineModel::ContentRole).toString(),
                index.data(ChatTimelineModel::SessionRole).value<ToolSession>()};
        // The run's placeholder draws nothing while it is empty.
        if (row.kind == "message" && row.role == "assistant" && row.content.isEmpty())
            continue;
        rows << row;
    }
    return rows;
}

using QuickTree::itemsNamed;

QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> found = itemsNamed(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

QString describe(const QList<Row> &rows)
{
    QStringList parts;
    for (const Row &row : rows)
        parts << (row.kind == "session" ? "[$ " + row.session.command + " → " + row.session.output.join(QString()) + "]"
                                        : "[" + row.role + ": " + row.content + "]");
    return parts.join(' ');
}

} // namespace

class ChatEndToEndTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeChatCompletionsServer m_server;
    std::unique_ptr<ZelbitApp> m_app;
    QQuickWindow *m_window = nullptr;
    QSize m_startSize;

    QString agentLink() const { return m_dir.filePath("Resources/Helpers/codex"); }

    void useAgent(const QString &executable)
    {
        QFile::remove(agentLink());
        QVERIFY(QFile::link(executable, agentLink()));
    }

    QQuickItem *find(const QString &name) const
    {
        return itemNamed(m_window->contentItem(), name);
    }

    ChatScreen *screen() const
    {
        QQuickItem *view = find("conversationView");
        return view ? view->property("screen").value<ChatScreen *>() : nullptr;
    }

    QQuickItem *visibleField()
    {
        const QList<QQuickItem *> fields = itemsNamed(m_window->contentItem(), "chatInputField");
        for (QQuickItem *field : fields) {
            if (field->isVisible() && field->window())
                return field;
        }
        return nullptr;
    }

    // Types the request into the field with key events and sends it with Return.
    void typeAndSend(const QString &text)
    {
        QTRY_VERIFY_WITH_TIMEOUT(visibleField(), 10000);
        QQuickItem *field = visibleField();
        if (!field->hasActiveFocus())
            clickItem(field);
        QTRY_VERIFY(field->hasActiveFocus());
        for (const QChar character : text)
            QTest::keyClick(m_window, character.toLatin1());
        QTRY_COMPARE(screen()->viewStore()->inputText(), text);
        QTest::keyClick(m_window, Qt::Key_Return);
    }

    // The user's request, one finished terminal block with `output`, the answer below it; the
    // run is over and the pause button gone.
    void expectFinishedRun(const QString &output, const QString &answer, int timeoutMs)
    {
        ChatScreen *state = screen();
        TovikManager *manager = state->tovikManager();
        const auto finished = [&] {
            const QList<Row> rows = timelineRows(state->timeline());
            return rows.size() == 3 && rows[1].session.isComplete && rows[2].kind == "message"
                   && manager->status() == "Ready";
        };
        QTRY_VERIFY2_WITH_TIMEOUT(finished(), qPrintable(describe(timelineRows(state->timeline())) + " status: "
                                                         + manager->status()), timeoutMs);
        const QList<Row> rows = timelineRows(state->timeline());
        QCOMPARE(rows[0].kind, QString("message"));
        QCOMPARE(rows[0].role, QString("user"));
        QCOMPARE(rows[0].content, request);
        QCOMPARE(rows[1].kind, QString("session"));
        QCOMPARE(rows[1].session.output.join(QString()), output);
        QCOMPARE(rows[2].role, QString("assistant"));
        QCOMPARE(rows[2].content, answer);
        QCOMPARE(manager->status(), QString("Ready"));
        // Drawn: the block's row and the pause button's absence.
        QTRY_VERIFY(find("row:tool:" + rows[1].session.id));
        QQuickItem *pause = itemNamed(find("chatInputBar"), "pauseButton");
        QTRY_VERIFY(!pause->isVisible());
        QVERIFY(itemNamed(find("chatInputBar"), "sendButton")->isVisible());
    }

    // Clears the chat, and waits until the agent the clear stopped has ended and its end is
    // handled: a request sent while it still ends would go to it and end with it.
    void startOver()
    {
        TovikManager *manager = screen()->tovikManager();
        const qint64 stopped = manager->cliRunner()->processId();
        screen()->menuCommands()->clearChat();
        QTRY_VERIFY(!screen()->hasMessages());
        QTRY_COMPARE(manager->status(), QString("Ready"));
        if (stopped > 0)
            QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::isAlive(stopped) && manager->cliRunner()->processId() != stopped, 30'000);
    }

    // Clicks the item's centre once it lies inside the window and stays where it is from one
    // drawn frame to the next: a layout still changing (after a resize, while a bar glides in)
    // moves it, and a click there would land on what was drawn before.
    void clickItem(QQuickItem *item)
    {
        QSignalSpy frames(m_window, &QQuickWindow::frameSwapped);
        QPointF centre(qInf(), qInf());
        const auto restsInside = [&] {
            if (frames.isEmpty())
                return false;
            const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            const bool still = now == centre && QRectF(QPointF(), m_window->size()).contains(now);
            centre = now;
            frames.clear();
            if (!still)
                m_window->update();
            return still;
        };
        m_window->update();
        QVERIFY2(QTest::qWaitFor(restsInside, 10000),
                 qPrintable(QString("%1 at %2, %3 in a %4 x %5 window").arg(item->objectName()).arg(centre.x())
                                .arg(centre.y()).arg(m_window->width()).arg(m_window->height())));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::KeyboardModifiers(), centre.toPoint());
    }

    // The window takes the size and its layout follows before anything is clicked.
    void resizeWindow(QSize size)
    {
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        QTRY_COMPARE(m_window->contentItem()->size(), QSizeF(size));
        QQuickItem *layout = find("splitLayout");
        QVERIFY(layout);
        QTRY_COMPARE(layout->width(), qreal(size.width()));
    }

    void setSidebarOpen(bool open)
    {
        QQuickItem *list = find("conversationList");
        QVERIFY(list);
        if ((list->width() > 0) != open)
            clickItem(find("chatsButton"));
        // Drawn once its opening or closing has run its course.
        QTRY_VERIFY((list->width() > 0) == open && list->width() == find("splitLayout")->property("sideBarWidth").toDouble());
    }

    // What an agent answers after listing the desktop: a table, a code block, a closing line.
    static QString listingAnswer()
    {
        QString answer = "Here is what `ls -la` shows on your desktop:\n\n"
                         "| Permissions | Links | Owner | Group | Size | Modified | Name |\n"
                         "|---|---:|---|---|---:|---|---|\n";
        for (const char *name : {".", "..", "budget.xlsx", "notes.md", "photo.jpg", "report.pdf"})
            answer += QString("| -rw-r--r-- | 1 | user | user | 0 | Dec 18 06:00 | %1 |\n").arg(name);
        return answer + "\nTo list it again yourself:\n\n```bash\nls -la ~/Desktop\n```\n\nThat is everything on your desktop.";
    }

    // The stand-in runs `ls -la` and answers with `answer` at once, for every request.
    void useListingStandIn(const QString &answer)
    {
        useAgent(TOVIK_STANDIN_AGENT_PATH);
        QString escaped = answer;
        escaped.replace("\n", "\\n");
        const QString listing = "total 8\\ndrwxr-xr-x 2 user user 4096 Dec 18 06:00 .\\n"
                                "-rw-r--r-- 1 user user 0 Dec 18 06:00 budget.xlsx\\n";
        const QString scenario = m_dir.filePath("listing.txt");
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("[start]\nemit {\"id\":\"\",\"msg\":{\"type\":\"session_configured\"}}\n"
                    "[user_input]\ntask_started\nexec call_$ID [\"bash\",\"-lc\",\"ls -la ~/Desktop\"]\n"
                    "output call_$ID stdout 64 " + listing + "\nend call_$ID 0 " + listing + "\n"
                    "message " + escaped + "\ntask_complete\n").toUtf8());
        file.close();
        qputenv("STANDIN_SCENARIO", scenario.toUtf8());
    }

    QQuickItem *timelineView() const { return find("timeline"); }

    void wheel(QQuickItem *over, QPoint turn, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        wheelAt(over->mapToScene(QPointF(over->width() / 2, over->height() / 2)), turn, modifiers);
    }

    void wheelAt(QPointF at, QPoint turn, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), turn, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        TimelineProbe::stampWheel(event);
        QGuiApplication::sendEvent(m_window, &event);
    }

    // Once the rows have settled the answer's end is in sight: the list rests at its bottom
    // anchor, the last row ends inside the viewport, and a further turn of the wheel down moves
    // nothing.
    void expectAnswerEndInView(const QString &answerId)
    {
        QQuickItem *timeline = timelineView();
        QVERIFY(timeline);
        QTRY_VERIFY_WITH_TIMEOUT(itemNamed(timeline, "row:" + answerId), 10000);
        QQuickItem *answerRow = itemNamed(timeline, "row:" + answerId);
        QTRY_VERIFY2_WITH_TIMEOUT(TimelineProbe::hasSettled(answerRow), qPrintable(TimelineProbe::describeSettling(answerRow)), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(TimelineProbe::restsAtEnd(timeline), qPrintable(TimelineProbe::describe(timeline)), 10000);
        const double answerBottom = answerRow->mapToItem(timeline, QPointF(0, answerRow->height())).y();
        QVERIFY2(answerBottom <= timeline->height(), qPrintable(QString("the answer ends at %1; ").arg(answerBottom)
                                                                  + TimelineProbe::describe(timeline)));
        const double before = timeline->property("contentY").toDouble();
        wheel(timeline, QPoint(0, -120));
        QTRY_VERIFY(!timeline->property("moving").toBool());
        QCOMPARE(timeline->property("contentY").toDouble(), before);
    }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        EndToEndSetup::prepareProcess(m_dir);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_server.listen());
        QVERIFY(m_server.writeAgentConfig(m_dir.filePath("codex-home")));
        QVERIFY(QDir().mkpath(m_dir.filePath("home/Desktop")));
        qputenv("CODEX_HOME", m_dir.filePath("codex-home").toUtf8());
        qputenv("RUST_LOG", "error");
        m_app = std::make_unique<ZelbitApp>();
        QVERIFY(m_app->showScenes());
        m_window = EndToEndSetup::mainWindow(*m_app);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        // The launch animation ends and the chat screen shows its welcome view.
        QTRY_VERIFY_WITH_TIMEOUT(find("welcomeView") && screen(), 10000);
        // The layout's first turn: it loads the main conversation.
        QTRY_VERIFY(!screen()->chatState()->chatListStore()->chats().isEmpty());
        m_startSize = m_window->size();
    }

    // Whatever a test left, or where it failed: the next one starts from an empty chat, the
    // sidebar closed and the window at its first size.
    void cleanup()
    {
        if (!m_window || !screen())
            return;
        m_server.clearQueue();
        startOver();
        resizeWindow(m_startSize);
        setSidebarOpen(false);
    }

    void cleanupTestCase()
    {
        if (screen())
            screen()->tovikManager()->shutdownAgent();
        m_app.reset();
    }

    void requestThroughTheStandInAgent()
    {
        const QString scenario = m_dir.filePath("desktop.txt");
        QFile file(scenario);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[start]\nemit {\"id\":\"\",\"msg\":{\"type\":\"session_configured\"}}\n"
                   "[user_input]\ntask_started\nexec call_ls [\"bash\",\"-lc\",\"ls ~/Desktop\"]\n"
                   "output call_ls stdout 5 budget.xlsx\\nnotes.md\\n\nend call_ls 0 budget.xlsx\\nnotes.md\\n\n"
                   "message Your desktop holds budget.xlsx and notes.md.\ntask_complete\n");
        file.close();
        qputenv("STANDIN_SCENARIO", scenario.toUtf8());
        useAgent(TOVIK_STANDIN_AGENT_PATH);

        typeAndSend(request);
        expectFinishedRun("budget.xlsx\nnotes.md\n", "Your desktop holds budget.xlsx and notes.md.", 15000);
    }

    // The real agent dates the command and the answer within one second: the answer shows below.
    void requestThroughTheRealAgent()
    {
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");
        useAgent(TOVIK_BUNDLED_AGENT_PATH);
        m_server.enqueueToolCall("call_e2e", {"bash", "-lc", "printf 'budget.xlsx\\nnotes.md\\n'"});
        m_server.enqueueText("Your desktop holds budget.xlsx and notes.md.");

        typeAndSend(request);
        expectFinishedRun("budget.xlsx\nnotes.md\n", "Your desktop holds budget.xlsx and notes.md.", 60000);
    }

    // A request that runs `ls -la` and is answered with a table, a code block and a closing
    // line, in the real agent's timing (command and answer within a second of the request): the
    // answer's end is in sight after each run, in the smallest window with the sidebar open and
    // in a large one. The stand-in answers at once, while the chat is still moving in; the real
    // agent answers through the local fake model.
    void answerEndInViewAfterACommandAndTable_data()
    {
        QTest::addColumn<bool>("realAgent");
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("stand-in, 600 x 500") << false << QSize(600, 500);
        QTest::newRow("stand-in, 1280 x 900") << false << QSize(1280, 900);
        QTest::newRow("real agent, 600 x 500") << true << QSize(600, 500);
        QTest::newRow("real agent, 1280 x 900") << true << QSize(1280, 900);
    }

    void answerEndInViewAfterACommandAndTable()
    {
        QFETCH(bool, realAgent);
        QFETCH(QSize, windowSize);
        if (realAgent && !QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");
        const QString answer = listingAnswer();
        if (realAgent) {
            useAgent(TOVIK_BUNDLED_AGENT_PATH);
            for (const char *name : {"budget.xlsx", "notes.md", "photo.jpg", "report.pdf"}) {
                QFile file(m_dir.filePath(QString("home/Desktop/") + name));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        } else {
            useListingStandIn(answer);
        }

        resizeWindow(windowSize);
        setSidebarOpen(true);
        for (int run = 1; run <= 2; ++run) {
            if (realAgent) {
                m_server.enqueueToolCall(QString("call_ls%1").arg(run), {"bash", "-lc", "ls -la ~/Desktop"});
                m_server.enqueueText(answer);
            }
            typeAndSend(request);
            ChatScreen *state = screen();
            // Each run adds the request and the answer; the last run's terminal block stays.
            QTRY_VERIFY2_WITH_TIMEOUT(state->tovikManager()->status() == "Ready" && timelineRows(state->timeline()).size() == 2 * run + 1,
                                      qPrintable(describe(timelineRows(state->timeline()))), 60000);
            const QModelIndex last = state->timeline()->index(state->timeline()->rowCount() - 1);
            QCOMPARE(last.data(ChatTimelineModel::ContentRole).toString(), answer);
            expectAnswerEndInView(last.data(ChatTimelineModel::NodeIdRole).toString());
        }
    }

    // In the smallest window with the sidebar open, the answer's table is wider than the answer:
    // Shift with the wheel over it scrolls it sideways, and the chat stays where it is.
    void shiftWheelScrollsAWideTable()
    {
        useListingStandIn(listingAnswer());
        setSidebarOpen(true);
        typeAndSend(request);
        ChatScreen *state = screen();
        QTRY_VERIFY_WITH_TIMEOUT(state->tovikManager()->status() == "Ready" && timelineRows(state->timeline()).size() == 3, 15000);
        const QString answerId = state->timeline()->index(state->timeline()->rowCount() - 1).data(ChatTimelineModel::NodeIdRole).toString();
        expectAnswerEndInView(answerId);
        QQuickItem *table = nullptr;
        for (QQuickItem *item : QuickTree::allItems(itemNamed(timelineView(), "row:" + answerId)))
            if (item->inherits("QQuickTableView"))
                table = item;
        QVERIFY(table);
        QVERIFY(table->property("contentWidth").toDouble() > table->width());
        // Over the part of the table in sight (the chat is scrolled to its end, below the table).
        const QRectF tableInList(table->mapToItem(timelineView(), QPointF()), table->size());
        const QRectF inSight = tableInList & QRectF(QPointF(), timelineView()->size());
        QVERIFY(!inSight.isEmpty());
        const double chatAt = TimelineProbe::contentY(timelineView());
        wheelAt(timelineView()->mapToScene(inSight.center()), QPoint(0, -120), Qt::ShiftModifier);
        QTRY_VERIFY(table->property("contentX").toDouble() > 0);
        QCOMPARE(TimelineProbe::contentY(timelineView()), chatAt);
        QQuickItem *bar = itemNamed(table, "tableScrollBar");
        QVERIFY(bar && bar->isVisible());
    }

    // Pause while a long command runs: the chat is empty, the welcome view is back and the
    // command's processes are gone.
    void pauseDuringALongCommand()
    {
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");
        useAgent(TOVIK_BUNDLED_AGENT_PATH);
        m_server.enqueueToolCall("call_long", {"bash", "-lc", "sleep 30 | cat"});

        typeAndSend(request);
        ChatScreen *state = screen();
        TovikManager *manager = state->tovikManager();
        QTRY_VERIFY_WITH_TIMEOUT(manager->cliRunner()->processId() > 0, 10000);
        const qint64 agent = manager->cliRunner()->processId();
        const auto commandProcesses = [agent] {
            QList<qint64> found;
            for (qint64 pid : ProcessTree::descendantsOf(agent)) {
                if (ProcessTree::name(pid) == "sleep" || ProcessTree::name(pid) == "cat")
                    found << pid;
            }
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(commandProcesses().size() == 2, 30000);
        const QList<qint64> running = commandProcesses();

        QQuickItem *pause = itemNamed(find("chatInputBar"), "pauseButton");
        QTRY_VERIFY(pause->isVisible());
        clickItem(pause);

        QTRY_VERIFY(!state->hasMessages());
        QTRY_VERIFY(find("welcomeView"));
        QTRY_COMPARE_WITH_TIMEOUT(manager->status(), QString("Ready"), 30'000);
        // The stopped command's block leaves the timeline a little after the messages.
        QTRY_VERIFY2(state->timeline()->rowCount() == 0, qPrintable(describe(timelineRows(state->timeline()))));
        for (qint64 pid : running)
            QTRY_VERIFY2_WITH_TIMEOUT(!ProcessTree::isAlive(pid), qPrintable(QString::number(pid)), 30'000);
        // Once the stopped agent is gone and its end handled, nothing of its run can come back.
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessTree::isAlive(agent) && manager->cliRunner()->processId() != agent, 30'000);
        QVERIFY(state->viewStore()->messages().isEmpty());
        QVERIFY2(state->timeline()->rowCount() == 0, qPrintable(describe(timelineRows(state->timeline()))));
    }

    // The Kill Switch quits as any quit does: the event loop ends, and with it the agent and the
    // command it runs. (Last: the application's loop has ended afterwards.)
    void killSwitchQuitsAndEndsTheAgent()
    {
        if (!QFileInfo(TOVIK_BUNDLED_AGENT_PATH).isExecutable())
            QSKIP("the app bundle holds no agent executable");
        useAgent(TOVIK_BUNDLED_AGENT_PATH);
        m_server.enqueueToolCall("call_quit", {"bash", "-lc", "sleep 30 | cat"});
        typeAndSend(request);
        TovikManager *manager = screen()->tovikManager();
        const auto commandRuns = [manager] {
            const qint64 agent = manager->cliRunner()->processId();
            const QList<qint64> below = agent > 0 ? ProcessTree::descendantsOf(agent) : QList<qint64>();
            return std::any_of(below.begin(), below.end(), [](qint64 pid) { return ProcessTree::name(pid) == "sleep"; });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(commandRuns(), qPrintable(manager->status()), 30000);
        const qint64 agent = manager->cliRunner()->processId();
        const QList<qint64> processes = ProcessTree::descendantsOf(agent) << agent;

        QTimer::singleShot(0, screen(), [this] { screen()->menuCommands()->killSwitch(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        for (qint64 pid : processes)
            QTRY_VERIFY2_WITH_TIMEOUT(!ProcessTree::isAlive(pid), qPrintable(QString::number(pid)), 30'000);
    }
};

QTEST_MAIN(ChatEndToEndTest)
#include "tst_chat_end_to_end.moc"
