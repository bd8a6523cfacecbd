// How TovikManager handles the agent's events, driven through a scripted agent: the test writes
// the agent's output lines and runs the polling tick itself, without a process or a timer.
#include <QtTest>

#include "ApiKeyStore.h"
#include "ConversationViewModel.h"
#include "Diagnostics.h"
#include "EngineFakes.h"
#include "ManagerFakes.h"
#include "RecordClock.h"
#include "ScriptedAgentRunner.h"
#include "SoundManager.h"
#include "TovikManager.h"

#include <memory>

using namespace AgentLines;

namespace {

// Begins with a blank line because the tests add it straight to the typed text. It is compared in
// full with what the agent received, so any change of wording in the manager has to be made here
// too.
const QString oneAtATimeSuffix = "\n\nIMPORTANT: Execute commands one at a time, step by step. Show the output of each "
                                 "command before proceeding to the next. Do not batch multiple commands together.";

} // namespace

// Each test makes a manager on the scripted runner, sends a request, lets the agent write lines
// and then checks the manager, the chat, the sounds and the runner's record of what was written to
// it. Nothing moves by itself: agent output is read on a tick the test makes, deferred steps run
// in settle(), and time passes when the fake clock or scheduler is advanced. The chat, runner and
// manager are new for each test, while the folder, sounds, key store and fakes last through all of
// them, so a test that counts something in the fakes must allow for what is already there.
class TovikManagerEventsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_played;
    std::unique_ptr<SoundManager> m_sounds;
    FakeSecretStore m_keyring;
    std::unique_ptr<ApiKeyStore> m_keys;
    ManagerFakes m_fakes;
    ConversationViewModel *m_store = nullptr;
    // Declared before the manager, which is handed a raw pointer to it. Members are destroyed in
    // reverse order, so the manager still goes first if cleanup() has not run.
    std::unique_ptr<ScriptedAgentRunner> m_agent;
    std::unique_ptr<TovikManager> m_manager;

    TovikManager &makeManager()
    {
        TovikManager::Services s = m_fakes.services(m_dir, m_sounds.get(), m_keys.get(), QString());
        s.runner = m_agent.get();
        // One day, 86,400,000 ms, which still fits an int. The polling timer thus cannot fire
        // during a test and read lines between two steps; pollAgentOutput() is called by hand
        // instead.
        s.pollIntervalMs = 24 * 3600 * 1000;   // the test ticks
        m_manager = std::make_unique<TovikManager>(s);
        m_manager->setConversationViewModel(m_store);
        return *m_manager;
    }

    // The deferred steps run.
    static void settle()
    {
        // Several rounds, because a deferred step can queue another one, which a single round may
        // leave for later. Checks made right after settle() count on such follow-up steps having
        // run.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // What the chat screen does on send; then the request's opening step runs.
    void send(const QString &text)
    {
        // Uses the manager and the chat directly, so makeManager() must have been called first in
        // the test. No agent output is read here: what the agent wrote earlier stays unread until
        // the next tick.
        sendAsTheChatScreen(*m_store, *m_manager, text);
        settle();
    }

    // The agent writes `lines`; one polling tick reads them.
    void agentWrites(const QStringList &lines)
    {
        // Lines first, then the tick, then the deferred steps. All lines of one call arrive in one
        // read, so a test that needs two reads calls this twice. An empty list still makes a tick,
        // which is how a test lets the manager notice an agent that has exited.
        m_agent->writeLines(lines);
        m_manager->pollAgentOutput();
        settle();
    }

    QStringList roles() const { return rolesOf(*m_store); }

    QStringList contents() const
    {
        QStringList list;
        for (const ChatMessage &m : m_store->messages())
            list << m.content;
        return list;
    }

private slots:
    void initTestCase()
    {
        Diagnostics::setEnabled(false);
        m_sounds = m_fakes.recordingSounds(m_dir, m_played);
        // Set before the key store is made, since the store already reads the keyring when it is
        // constructed. The tests then never depend on a stored key.
        m_keyring.available = false;
        m_keys = std::make_unique<ApiKeyStore>(m_keyring);
    }

    void init()
    {
        m_played.clear();
        m_store = new ConversationViewModel(this);
        m_agent = std::make_unique<ScriptedAgentRunner>();
        // Without any key the manager starts no agent and answers with the missing key message, so
        // each new scripted runner is given one.
        m_agent->apiKey = "sk-test";
        // The gate tests set this variable and unset it on their last line. A failing check
        // returns before that line, and the variable would then hold back requests of the tests
        // that follow.
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }

    void cleanup()
    {
        // The manager goes first because it holds plain pointers to both the runner and the chat.
        // Freed in another order, its destructor could reach an object that is already gone.
        m_manager.reset();
        m_agent.reset();
        delete m_store;
        m_store = nullptr;
    }

    void requestTextAndOverride_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blank becomes Hello") << "  \n " << "Hello";
        QTest::newRow("plain") << " what is on my desktop " << "what is on my desktop";
        // The keyword is found whatever its case and also inside a longer word: "Scan" and the
        // "check" in "checkout" both bring the suffix. The plain row has no keyword, so it is only
        // trimmed.
        QTest::newRow("Scan with capital") << "Scan Downloads" << "Scan Downloads" + oneAtATimeSuffix;
        QTest::newRow("check inside a word") << "git checkout help" << "git checkout help" + oneAtATimeSuffix;
    }

    void requestTextAndOverride()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        TovikManager &manager = makeManager();
        // Calls the manager directly, without the chat screen's steps, so the trimming and the
        // "Hello" for blank text are shown to be the manager's own work.
        manager.sendToAgent(typed);
        settle();
        agentWrites({taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        // Override and request draw their numbers from one counter: the override takes 1 and the
        // request 2. The ids therefore also prove the order in which the two were written.
        QCOMPARE(m_agent->inputOps, QStringList({"cfg1:override_turn_context", "msg2:user_input"}));
        QCOMPARE(m_agent->lastOverride, QStringList({m_agent->home, "never", "danger-full-access", "gpt-4o-mini"}));
        QCOMPARE(m_agent->requests, QStringList{sent});
    }

    void overrideOncePerAgentConversationAndAgainAfterReset()
    {
        TovikManager &manager = makeManager();
        send("one");
        agentWrites({taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        const QString firstRunId = manager.currentRunId();
        send("two");
        // The same agent is still running, so no second override is written and the counter goes
        // on: override 1, first request 2, this request 3. The end event has to carry the id of
        // the request it ends.
        agentWrites({taskComplete("msg3")});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(m_agent->inputOps, QStringList({"cfg1:override_turn_context", "msg2:user_input", "msg3:user_input"}));
        QCOMPARE(manager.currentRunId(), firstRunId);
        CodexStreamParser *parser = manager.streamParser();

        manager.resetSession();
        QVERIFY(!manager.isPolling());
        // The scripted agent does not end by itself when terminated; the test must let it exit.
        // 143 is 128 + 15, the usual exit status of a process ended by SIGTERM.
        m_agent->exit(143); // the terminated agent is gone
        settle();
        QVERIFY(manager.currentRunId().isEmpty());
        m_agent->inputOps.clear();
        send("three");
        agentWrites({taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(m_agent->inputOps, QStringList({"cfg1:override_turn_context", "msg2:user_input"}));
        QVERIFY(manager.currentRunId() != firstRunId);
        QVERIFY(manager.streamParser() != parser); // a new agent process, a parser of its own
    }

    void aCommandRepeatedByALaterAgentShowsItsTerminalBlock_data()
    {
        QTest::addColumn<QString>("restart");
        QTest::newRow("stop button") << "stop";
        QTest::newRow("clear chat") << "reset";
        QTest::newRow("agent exited") << "exit";
    }

    // A new agent numbers its requests from "msg2" again and can reuse call ids, so its events
    // repeat the keys of the previous agent's: they are still new events.
    void aCommandRepeatedByALaterAgentShowsItsTerminalBlock()
    {
        QFETCH(QString, restart);
        // The very same lines are played to both agents, with equal request and call ids. Were the
        // keys of handled events kept from the first agent, the second run's events would be
        // dropped as repeats and no terminal block would appear.
        const QStringList run = QStringList{taskStarted(), exec("call1", {"ls"})}
                                + output("call1", "stdout", "file.txt\n", 64)
                                + QStringList{end("call1", 0, "file.txt\n"), taskComplete()};
        TovikManager &manager = makeManager();
        send("list");
        agentWrites(run);
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(sessionOutputs(manager), QStringList({"file.txt\n"}));
        if (restart == "stop")
            manager.stopAgentRun();
        else if (restart == "reset")
            manager.resetSession();
        // In the "exit" row neither stop nor reset was called, so the agent leaves by itself with
        // status 0. In the other two rows it ends as a terminated process does.
        m_agent->exit(restart == "exit" ? 0 : 143);
        settle();
        QVERIFY(!m_agent->isRunning());
        // Removes the first run's block. Otherwise the check below could find the old output and
        // pass although the second run showed nothing.
        manager.liveMessageBuffer()->clearToolSessions();

        send("list again");
        agentWrites(run);
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(sessionOutputs(manager), QStringList({"file.txt\n"}));
        QVERIFY(manager.liveMessageBuffer()->toolSessions().first().isComplete);
    }

    // An agent that exited by itself is started again by the next request, and gets the
    // override first like any new agent.
    void anAgentStartedAgainAfterItExitedGetsTheOverride()
    {
        TovikManager &manager = makeManager();
        send("one");
        agentWrites({taskComplete()});
        // No reset and no stop here: the exit alone must make the manager treat the next agent as
        // new, with the override first and the numbering back at 1.
        m_agent->exit(0);
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun() && !m_agent->isRunning());
        m_agent->inputOps.clear();
        send("two");
        agentWrites({taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(m_agent->inputOps, QStringList({"cfg1:override_turn_context", "msg2:user_input"}));
    }

    void agentExitingMidRunEndsTheRunVisibly()
    {
        TovikManager &manager = makeManager();
        send("list");
        agentWrites({taskStarted(), exec("call1", {"ls"})});
        m_agent->exit(3);
        // No end event was written for the open command or the turn, so the run can end only
        // through the exit. The tick and the deferred steps give the manager its chance to notice,
        // whichever of them it uses.
        manager.pollAgentOutput();
        settle();
        QVERIFY(!manager.isProcessing() && !m_agent->isRunning() && !manager.isCurrentlyExecuting());
        QCOMPARE(manager.status(), QString("Agent stopped (exit status 3)"));
        QVERIFY(!manager.isThinking());
        QVERIFY(manager.activeThinkingIds().isEmpty());
        QVERIFY(!manager.shouldShowPauseButton());
        QVERIFY(!m_store->isSending());
        QCOMPARE(roles(), QStringList({"user", "assistant"}));
        QCOMPARE(m_store->messages().last().content, QString("⚠️ Agent stopped (exit status 3)"));
    }

    // The command end's aggregated output is shown once: the streamed chunks stay when they
    // read the same, else the aggregated output takes their place.
    void commandEndOutputKeepsOrReplacesTheChunks_data()
    {
        QTest::addColumn<QString>("aggregated");
        QTest::addColumn<QStringList>("shown");
        // The nine bytes are streamed in pieces of four, giving "abcd", "efgh" and the newline.
        // Equal text leaves these three pieces alone. In the last row the end's output merely
        // begins with the streamed text, and it still replaces the pieces instead of being added
        // to them.
        QTest::newRow("same text") << "abcdefgh\n" << QStringList{"abcd", "efgh", "\n"};
        QTest::newRow("different text") << "all of it\n" << QStringList{"all of it\n"};
        QTest::newRow("streamed text and more") << "abcdefgh\nmore\n" << QStringList{"abcdefgh\nmore\n"};
    }

    void commandEndOutputKeepsOrReplacesTheChunks()
    {
        QFETCH(QString, aggregated);
        QFETCH(QStringList, shown);
        TovikManager &manager = makeManager();
        send("list");
        agentWrites(QStringList{taskStarted(), exec("call1", {"ls"})} + output("call1", "stdout", "abcdefgh\n", 4)
                    + QStringList{end("call1", 0, aggregated), message("done"), taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(manager.liveMessageBuffer()->toolSessions().size(), 1);
        // Compares the list of pieces, not the joined text: in the "same text" row the joined text
        // would be equal whether the pieces were kept or replaced.
        QCOMPARE(manager.liveMessageBuffer()->toolSessions().first().output, shown);
        QVERIFY(manager.liveMessageBuffer()->toolSessions().first().isComplete);
    }

    void placeholderAtTaskComplete_data()
    {
        QTest::addColumn<QString>("delta");
        QTest::addColumn<bool>("kept");
        QTest::newRow("blank leaves the chat") << "  \n " << false;
        QTest::newRow("text stays") << "Partial answer" << true;
    }

    void placeholderAtTaskComplete()
    {
        QFETCH(QString, delta);
        QFETCH(bool, kept);
        TovikManager &manager = makeManager();
        send("go");
        // Qualified because the fetched variable of the same name hides the function.
        agentWrites({AgentLines::delta(delta)});
        // Holds for the blank row too: white space is taken in as answer text while the run is
        // open, and only the end of the task decides that the placeholder has to leave the chat.
        QVERIFY(!manager.currentMessage().isEmpty());
        const QString placeholderId = manager.liveResponseMessage()->id;
        QVERIFY(!m_store->isSending()); // the first text cleared it
        agentWrites({taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(roles(), kept ? QStringList({"user", "assistant"}) : QStringList({"user"}));
        // The same id shows that the placeholder itself became the answer, not a copy put in its
        // place, so whatever refers to that message by id keeps working.
        if (kept)
            QCOMPARE(m_store->messages().last().id, placeholderId);
    }

    void answersStayInArrivalOrderAndALaterRequestShowsBelow()
    {
        TovikManager &manager = makeManager();
        send("talk");
        // Three answers in one read will usually fall in the same second, the unit of the chat's
        // times. Their order therefore cannot rest on the time alone.
        agentWrites({message("first"), message("second"), message("third"), taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(contents(), QStringList({"talk", "first", "second", "third"}));
        const qint64 now = RecordClock::nowSeconds();
        for (const ChatMessage &m : m_store->messages())
            QVERIFY(m.timeCreated <= now); // never dated ahead
        // Dated only one second after now. If the answers had been given later and later times to
        // keep them in order, this request would land above some of them.
        m_store->upsertMessage(ChatMessage{"later", "user", "thanks", "", "", "", now + 1, 0});
        QCOMPARE(m_store->messages().last().id, QString("later"));
    }

    // Output logged before a request is never parsed, also when a tick had read the start of one
    // of its lines: the new run's first line is still read.
    void outputBeforeARequestNeverSwallowsTheNextRunsFirstLine()
    {
        TovikManager &manager = makeManager();
        send("first");
        agentWrites({taskComplete()});
        const QString earlier = message("earlier");
        // The first 25 characters are a line without its end. The tick reads them, so an
        // unfinished line is waiting in the manager when the next request comes.
        m_agent->writeText(earlier.first(25));
        manager.pollAgentOutput();
        // The rest of the line is written but no tick follows, so it is still unread when the
        // request is sent. Kept, the waiting start would be joined to the first line of the new
        // run and spoil it.
        m_agent->writeText(earlier.sliced(25) + "\n");
        send("second");
        agentWrites({message("later", "msg3")});
        QVERIFY2(contents().contains("later"), qPrintable(contents().join(" | ")));
        QVERIFY(!contents().contains("earlier"));
    }

    void silenceWatchdog()
    {
        // The agent says nothing at all: the silence is measured from the request.
        TovikManager &manager = makeManager();
        send("wait");
        QVERIFY(manager.isProcessing());
        const QString processing = manager.status();
        // The durations add up, as each call moves the same clock further and no agent line resets
        // the silence. The tick is needed because the silence is judged while polling.
        const auto statusAfter = [&](qint64 silenceMs) {
            m_fakes.clock.advance(silenceMs);
            manager.pollAgentOutput();
            settle();
            return manager.status();
        };
        QCOMPARE(statusAfter(45'000), processing); // exactly 45.0 s: nothing
        // The total is now 45,300 ms. The limit has to be passed, not just reached, and the
        // seconds shown are cut down to whole ones, hence 45.
        QCOMPARE(statusAfter(300), QString("Long-running command in progress... (45s since last update)"));
        // 45,300 + 74,700 is exactly 120,000 ms, which is still the milder message. The next 500
        // ms pass the second limit, and 120.5 s is again shown as 120.
        QCOMPARE(statusAfter(74'700), QString("Long-running command in progress... (120s since last update)"));
        QCOMPARE(statusAfter(500), QString("Command may be stuck - consider canceling (no activity for 120s)"));

        // A new run measures its own silence, not the earlier run's, also when its agent says
        // nothing either.
        manager.stopAgentRun();
        settle();
        QVERIFY(m_agent->terminations > 0);
        m_agent->exit(143);
        QVERIFY(!m_agent->isRunning());
        send("next");
        QVERIFY(manager.isProcessing());
        // Counted from the earlier request the silence would be 121.5 s and the stuck message
        // would show. One second into a run of its own, the status is still the opening one.
        QCOMPARE(statusAfter(1000), processing);
    }

    void duplicateScanAutoCompletion()
    {
        TovikManager &manager = makeManager();
        send("find duplicate files");
        agentWrites(QStringList{taskStarted(), exec("call1", {"fdupes", "-r", "."})}
                    + output("call1", "stdout", "No Duplicates found in 120 files\n", 4096));
        QCOMPARE(sessionOutputs(manager), QStringList({"No Duplicates found in 120 files\n"}));
        QVERIFY(manager.isProcessing());
        // One millisecond short of the 3 s delay the run must still be open; the single
        // millisecond after it completes the run.
        m_fakes.scheduler.advance(2999);
        settle();
        QVERIFY(manager.isCurrentlyExecuting());
        m_fakes.scheduler.advance(1);
        settle();
        QCOMPARE(manager.status(), QString("Command completed"));
        QVERIFY(!manager.isCurrentlyExecuting() && !manager.isProcessing() && !manager.isThinking());
        // The agent never wrote an end event here. The auto-completion sets this flag itself, so
        // later code sees the run as completed in the normal way.
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QVERIFY(!manager.liveResponseMessage());
        QCOMPARE(manager.tovikState(), TovikManager::TovikState::ready);
    }

    void autoCompletionNeverEndsALaterRun()
    {
        TovikManager &manager = makeManager();
        send("find duplicates");
        agentWrites(QStringList{taskStarted(), exec("call_msg2", {"fdupes", "."})}
                    + output("call_msg2", "stdout", "2 duplicate groups\n", 4096));
        QVERIFY(!sessionOutputs(manager).isEmpty());
        agentWrites({taskComplete()});
        send("find duplicates again"); // a new run opens before the first one's 3 s are up
        // The first run's timer comes due here, with the second run open. It has to recognise that
        // its own run is over; otherwise it would cut off a request that has only just been sent.
        m_fakes.scheduler.advance(3000);
        settle();
        QVERIFY(manager.isCurrentlyExecuting());
        QVERIFY(manager.status() != "Command completed");
    }

    // Which output reports a finished duplicate scan, as the manager sees it: counted are the
    // auto-completions scheduled. (Every case of the phrase itself: DuplicateScanDetector's test.)
    void duplicateScanReports_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("scheduled");
        const auto out = [](const QByteArray &bytes, int chunkSize = 4096) {
            return output("call1", "stdout", bytes, chunkSize);
        };
        QTest::addRow("capitals") << out("NO DUPLICATES FOUND\n") << 1;
        QTest::addRow("duplicate groups") << out("Found 2 Duplicate Groups\n") << 1;
        // Pieces of 21 bytes: the first is the 19-byte line "2 duplicate groups" with its newline
        // plus "no", the second starts with " duplicates left". The first piece matches by itself
        // and the second completes "no duplicates", so two completions are scheduled.
        QTest::addRow("each matching chunk") << out("2 duplicate groups\nno duplicates left\n", 21) << 2;
        // "No Duplicates" has 13 characters, so a filler of 4083 makes exactly 4096 and fills one
        // piece to its last byte. The shorter fillers put the phrase at other places.
        for (int filler : {5, 8, 100, 4083})  // the phrase ends the chunk, wherever that falls
            QTest::addRow("after %d characters", filler) << out(QByteArray(filler, 'x') + "No Duplicates") << 1;
        QTest::addRow("cut between two chunks") << out("No duplicates found in 120 files\n", 7) << 1;
        // In pieces of two bytes the 13 characters of the phrase are spread over seven pieces, so
        // more than the previous piece has to be remembered. The pieces after the match must not
        // count the phrase again.
        QTest::addRow("cut across three chunks") << out("No duplicates found\n", 2) << 1;
        QTest::addRow("found whole, then more output") << out("no duplicates") + out("\n") << 1;
        // The text remembered between pieces belongs to one stream of one command. This row and
        // the next would schedule a completion if the halves were joined across streams or across
        // commands.
        QTest::addRow("halves on stdout and stderr")
            << out("No dupli") + output("call1", "stderr", "cates found\n", 4096) << 0;
        QTest::addRow("halves in two commands")
            << QStringList{exec("call2", {"ls"})} + out("No dupli") + output("call2", "stdout", "cates found\n", 4096) << 0;
        // The literal is split after the escape because C and A are hexadecimal digits and would
        // be read as part of it. This letter and the long s below resemble or fold to plain
        // letters, yet must not match as "i" and "s".
        QTest::addRow("dotted capital I") << out("NO DUPL\xc4\xb0" "CATES\n") << 0;
        QTest::addRow("long s") << out("no duplicate\xc5\xbf\n") << 0;
        // Each part misses by one character: no final "s", a hyphen for the space, and no space at
        // all.
        QTest::addRow("near misses") << out("no duplicate files; duplicate-group; noduplicates\n") << 0;
    }

    void duplicateScanReports()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, scheduled);
        TovikManager &manager = makeManager();
        // The scheduler is shared by all rows and tests, and completions of earlier runs may still
        // be waiting in it. Only the difference belongs to this run.
        const int pendingBefore = m_fakes.scheduler.pendingCount();
        send("find duplicate files");
        agentWrites(QStringList{taskStarted(), exec("call1", {"fdupes", "-r", "."})} + lines
                    + QStringList{message("scanned")});
        // This message was the last line written, so seeing it in the chat proves that the lines
        // before it were read. A count of 0 then means no match, not unread output.
        QCOMPARE(m_store->messages().last().content, QString("scanned"));
        QCOMPARE(m_fakes.scheduler.pendingCount() - pendingBefore, scheduled);
        m_fakes.scheduler.advance(TovikManager::autoCompletionDelayMs);
        settle();
        QCOMPARE(manager.status() == "Command completed", scheduled > 0);
    }

    void noThinkingOnceTheAnswerHasCome_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("agent message") << message("Done.");
        QTest::newRow("first answer text") << delta("Do");
    }

    // Task start and the answer in one read: the task-start step, which runs after the read,
    // does not bring the thinking state back after the answer.
    void noThinkingOnceTheAnswerHasCome()
    {
        QFETCH(QString, answer);
        TovikManager &manager = makeManager();
        send("quick");
        agentWrites({taskStarted(), answer});
        QVERIFY(manager.hasReceivedFirstResponse());
        QVERIFY(manager.status() != "AI is thinking...");
        QVERIFY(!manager.isThinking());
        QVERIFY(manager.activeThinkingIds().isEmpty());
        // The sound is checked as well as the state, because a thinking state that came and went
        // within the read would leave only the sound as a trace.
        QVERIFY(!m_played.contains("thinking"));
    }

    // Task start and task complete in one batch: the run stays ended.
    void runEndInsideOneBatch()
    {
        TovikManager &manager = makeManager();
        send("quick");
        agentWrites({taskStarted(), message("Done."), taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(manager.status(), QString("Ready"));
        QVERIFY(!manager.isThinking());
        QVERIFY(manager.activeThinkingIds().isEmpty());
        QCOMPARE(manager.tovikState(), TovikManager::TovikState::ready);
        QCOMPARE(m_played.last(), QString("finished"));
        QVERIFY(!m_played.contains("thinking"));
    }

    void thinkingPlaysOnlyWhenNothingElseIsOpen_data()
    {
        QTest::addColumn<QList<QStringList>>("reads");
        QTest::addColumn<int>("thinkingSounds");
        // Each inner list is one read. The open task already counts as thinking, so the command
        // adds no sound. Likewise a command still waiting for its output keeps the second one
        // silent, while output from the first ends the thinking and lets the second play it again,
        // making 2.
        QTest::newRow("command while the task is open")
            << QList<QStringList>{{taskStarted()}, {exec("c1", {"ls"})}} << 1;
        QTest::newRow("second command before the first one's output")
            << QList<QStringList>{{exec("c1", {"ls"})}, {exec("c2", {"pwd"})}} << 1;
        QTest::newRow("second command after the first one's output")
            << QList<QStringList>{QStringList{exec("c1", {"ls"})} + output("c1", "stdout", "a\n", 64), {exec("c2", {"pwd"})}}
            << 2;
    }

    void thinkingPlaysOnlyWhenNothingElseIsOpen()
    {
        QFETCH(QList<QStringList>, reads);
        QFETCH(int, thinkingSounds);
        TovikManager &manager = makeManager();
        send("go");
        for (const QStringList &lines : reads)
            agentWrites(lines);
        agentWrites({taskComplete()});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(m_played.count("thinking"), thinkingSounds);
        QCOMPARE(m_played.last(), QString("finished"));
    }

    // A limited-mode request while the agent's turn is open waits for the turn's end, as any
    // request does, and then goes out with its note.
    void limitedRequestWhileARunIsOpenWaits()
    {
        TovikManager &manager = makeManager();
        send("first");
        agentWrites({taskStarted()});
        QCOMPARE(manager.status(), QString("AI is thinking..."));
        manager.executeLimitedAccess("scan my mail");
        settle();
        QCOMPARE(m_agent->inputOps, QStringList({"cfg1:override_turn_context", "msg2:user_input"}));
        QCOMPARE(manager.status(), QString("AI is thinking..."));
        QCOMPARE(manager.heldRequestCount(), 1);
        // One tick does both: it ends the first turn, and the deferred steps then send the held
        // request. It gets number 3 and no new override, since the agent is the same.
        agentWrites({taskComplete()});
        QCOMPARE(m_agent->inputOps, QStringList({"cfg1:override_turn_context", "msg2:user_input", "msg3:user_input"}));
        QCOMPARE(m_agent->requests.last(), "scan my mail" + FullDiskAccessGate::limitedModeNote());
        QCOMPARE(manager.status(), QString("ZidorUrorod is processing your request (limited mode)..."));
    }

    // The limited-mode request keeps whether the run before it completed: after a completed
    // run the pause button stays hidden throughout the limited run, after a cancelled one it
    // shows once an event recomputes it.
    void limitedRunAfterAnEndedRun_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("after a completed run") << true;
        QTest::newRow("after a cancelled run") << false;
    }

    void limitedRunAfterAnEndedRun()
    {
        QFETCH(bool, completed);
        TovikManager &manager = makeManager();
        send("first");
        if (completed) {
            agentWrites({taskComplete()});
        } else {
            // Cancelling alone leaves the agent's turn open, and a request would then be held
            // back. The exit and the empty tick close that turn, so the limited request can go out
            // at once.
            manager.markRunCancelled();
            m_agent->exit(143); // the cancelled turn ends with its agent
            agentWrites({});
        }
        settle();
        QVERIFY(!manager.isCurrentlyExecuting());
        manager.executeLimitedAccess("scan my mail");
        settle();
        QVERIFY(manager.isCurrentlyExecuting());
        agentWrites({exec("call1", {"ls"}, "msg3")});
        QCOMPARE(manager.shouldShowPauseButton(), !completed);
        // The limited run is still open here, so a true value is the one left by the run before
        // it. Do not read this flag as the state of a limited run.
        QCOMPARE(manager.didReceiveTaskCompleteForCurrentRun(), completed);
    }

    void gateMatrix_data()
    {
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("listableFolders");
        QTest::addColumn<bool>("heldBack");
        const QStringList none;
        // Access counts as given when two system folders can be listed or when the Safari folder
        // can. One system folder is not enough, as the fifth row shows. A request is held back
        // only if it comes from the sandbox, has a keyword and finds no access.
        const QStringList twoSystem{"/private/var/folders/", "/private/var/db/"};
        const QStringList oneSystem{"/private/var/db/"};
        const QStringList safari{"/Users/tester/Library/Safari/"};
        QTest::newRow("not sandboxed") << false << "scan my system for malware" << none << false;
        QTest::newRow("sandboxed, no keyword") << true << "Hello" << none << false;
        QTest::newRow("sandboxed, fetch my email, no access") << true << "fetch my email" << none << true;
        QTest::newRow("sandboxed, two system folders") << true << "scan everything" << twoSystem << false;
        QTest::newRow("sandboxed, one system folder") << true << "scan everything" << oneSystem << true;
        QTest::newRow("sandboxed, empty Safari folder") << true << "scan everything" << safari << false;
    }

    void gateMatrix()
    {
        QFETCH(bool, sandboxed);
        QFETCH(QString, request);
        QFETCH(QStringList, listableFolders);
        QFETCH(bool, heldBack);
        const QString root = m_dir.filePath("root");
        QDir(root).removeRecursively();
        for (const QString &folder : listableFolders) {
            QDir().mkpath(root + folder);
            // System folders get an entry so that listing them yields something. The Safari folder
            // stays empty on purpose: being able to list it is enough.
            if (!folder.contains("Safari")) {
                QFile entry(root + folder + "entry");
                entry.open(QIODevice::WriteOnly);
            }
        }
        if (sandboxed)
            qputenv("APP_SANDBOX_CONTAINER_ID", "com.example.tovik");
        m_fakes.alerts.requests.clear();
        m_fakes.alerts.choices.clear();
        TovikManager &manager = makeManager();
        manager.sendToAgent(request);
        settle();
        QCOMPARE(manager.isCurrentlyExecuting(), !heldBack);
        QCOMPARE(m_fakes.alerts.requests.size(), heldBack ? 1 : 0);
        if (heldBack) {
            // A held request starts no agent at all. Its text is kept as the pending message, from
            // which a later choice in the alert can still send it.
            QCOMPARE(m_agent->starts, 0);
            QCOMPARE(manager.pendingMessage(), request);
            const AlertRequest &alert = m_fakes.alerts.requests.first();
            QCOMPARE(alert.messageText, QString("Full Disk Access Required"));
            QCOMPARE(alert.buttons, QStringList({"Open Settings", "Continue Limited", "Cancel"}));
            QCOMPARE(alert.iconSymbol, QString("shield.checkered"));
        }
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }

    void gateChoices()
    {
        QDir(m_dir.filePath("root")).removeRecursively(); // no folder can be listed: no access
        qputenv("APP_SANDBOX_CONTAINER_ID", "1");
        TovikManager &manager = makeManager();

        manager.sendToAgent("scan my mail"); // Cancel: nothing happens
        settle();
        // The number is the position in the alert's buttons: 0 is Open Settings, 1 Continue
        // Limited, 2 Cancel. Cancel is not remembered, so the same request below raises the alert
        // again.
        m_fakes.alerts.choose(2);
        QVERIFY(!manager.isCurrentlyExecuting());
        QVERIFY(m_fakes.opener.opened.isEmpty());

        manager.sendToAgent("scan my mail"); // Open Settings, then the instructions 1.0 s later
        settle();
        m_fakes.alerts.choose(0);
        QCOMPARE(m_fakes.opener.opened, QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles")});
        // Answered alerts stay in the list, so this counts the cancelled one and the present one.
        // The list starts empty because the last row of gateMatrix clears it and raises no alert.
        QVERIFY(m_fakes.alerts.requests.size() == 2);
        m_fakes.scheduler.advance(1000);
        QCOMPARE(m_fakes.alerts.requests.size(), 3);
        QCOMPARE(m_fakes.alerts.requests.last().messageText, QString("Grant Permission"));
        QCOMPARE(m_fakes.alerts.requests.last().buttons, QStringList({"OK"}));
        m_fakes.alerts.choose(0);
        QVERIFY(!manager.isCurrentlyExecuting());

        manager.sendToAgent("scan my mail"); // Continue Limited: sent with the note, no override
        settle();
        m_fakes.alerts.choose(1);
        QVERIFY(manager.isCurrentlyExecuting());
        settle();
        QCOMPARE(manager.status(), QString("ZidorUrorod is processing your request (limited mode)..."));
        // Without an override the request itself takes number 1, so the end event must name "msg1"
        // here and not the "msg2" of a normal first run.
        agentWrites({taskComplete("msg1")});
        QVERIFY(manager.didReceiveTaskCompleteForCurrentRun());
        QCOMPARE(m_agent->inputOps, QStringList({"msg1:user_input"}));
        QCOMPARE(m_agent->requests,
                 QStringList{"scan my mail\n\nNote: Running in limited mode (workspace access only). For system-wide "
                             "operations, please grant Full Disk Access in System Settings."});
        qunsetenv("APP_SANDBOX_CONTAINER_ID");
    }
};

QTEST_GUILESS_MAIN(TovikManagerEventsTest)
#include "tst_tovik_manager_events.moc"
