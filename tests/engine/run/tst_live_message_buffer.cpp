/*
 * Drives LiveMessageBuffer through a session's start, agent text, tool calls with their output,
 * and finish, and checks the content, the tool sessions, the change signals and the exact log
 * lines. Agent messages and tool calls are taken only while a session is active, so most tests
 * call startSession() first. Output finds its tool session by call id, either as it is through
 * updateToolOutput() or with remembered keys blanked through appendCommandOutput(). Each test has
 * its own buffer, but the log sink and the keys held by SecretBlanker are shared, so they are set
 * and removed around their use.
 */
#include <QtTest>

#include "Diagnostics.h"
#include "LiveMessageBuffer.h"
#include "SecretBlanker.h"

class LiveMessageBufferTest : public QObject {
    Q_OBJECT

    QStringList lines;

private slots:
    void init()
    {
        lines.clear();
        Diagnostics::setSink([this](const QString &line) { lines.append(line); });
    }
    // The sink captures this object, so it is taken out again after each test.
    void cleanup() { Diagnostics::setSink({}); }

    void refusesTextWhileInactive()
    {
        LiveMessageBuffer buffer;
        // A spy counts only what is emitted after it was made, so it has to exist before the call
        // under test.
        QSignalSpy contentSpy(&buffer, &LiveMessageBuffer::contentChanged);
        buffer.appendAgentMessage("hello");
        QVERIFY(buffer.content().isEmpty());
        QCOMPARE(contentSpy.count(), 0);
        // The whole list is compared, so the refusal must log this line and nothing else.
        QCOMPARE(lines, QStringList{"❌ LiveMessageBuffer: Cannot append agent message - buffer not active"});
    }

    void agentMessagesAreSeparatedByOneBlankLine_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("content");
        QTest::newRow("two") << QStringList{"A", "B"} << "A\n\nB";
        // The content already ends in two line feeds, so nothing is added.
        QTest::newRow("already separated") << QStringList{"A\n\n", "B"} << "A\n\nB";
        // A single line feed is not topped up to two: the full separator follows it, which makes
        // three in all.
        QTest::newRow("one line feed is not enough") << QStringList{"A\n", "B"} << "A\n\n\nB";
        // The separator depends on the content already there, not on the new text.
        QTest::newRow("empty text still separates") << QStringList{"A", ""} << "A\n\n";
        // The empty first message leaves the content empty, so "B" still counts as the first text.
        QTest::newRow("first text has no separator") << QStringList{"", "B"} << "B";
    }

    void agentMessagesAreSeparatedByOneBlankLine()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, content);
        LiveMessageBuffer buffer;
        buffer.startSession();
        for (const QString &m : messages)
            buffer.appendAgentMessage(m);
        QCOMPARE(buffer.content(), content);
    }

    void appendLogsTheWholeTextAndTheCharacterCount()
    {
        LiveMessageBuffer buffer;
        buffer.startSession();
        buffer.appendAgentMessage("A");
        // The emoji is a thumb and a skin tone, two code points in four UTF-16 units, yet one
        // character to a reader. Counting QString units would give more than the expected 5.
        buffer.appendAgentMessage(QString::fromUtf8("👍🏽é"));
        QCOMPARE(lines.first(), QString("🔴 LiveMessageBuffer: Started new session"));
        // "A", two line feeds and two user-perceived characters.
        QCOMPARE(lines.last(), QString::fromUtf8("🟢 LiveMessageBuffer: Added agent message: '👍🏽é' (total content now: 5 chars)"));
    }

    void toolSessionsCollectOutputByCallId()
    {
        LiveMessageBuffer buffer;
        buffer.startSession();
        QSignalSpy sessionsSpy(&buffer, &LiveMessageBuffer::toolSessionsChanged);
        const QDateTime before = QDateTime::currentDateTime();
        buffer.startToolCall("c1", "ls -la");
        // A repeated id opens a second session and does not replace the first. Later output and
        // completion for that id go to the first one.
        buffer.startToolCall("c1", "second with same id");
        buffer.updateToolOutput("c1", "out 1\n");
        buffer.updateToolOutput("c1", "  out 2");
        // An unknown id changes no session, sends no signal and logs nothing.
        buffer.updateToolOutput("nobody", "lost");
        buffer.completeToolCall("c1");
        buffer.completeToolCall("nobody");

        QCOMPARE(buffer.toolSessions().size(), 2);
        const ToolSession &first = buffer.toolSessions()[0];
        QCOMPARE(first.command, QString("ls -la"));
        // Chunks stay separate entries, with their line feeds and leading spaces untouched.
        QCOMPARE(first.output, (QStringList{"out 1\n", "  out 2"}));
        QVERIFY(first.isComplete);
        QVERIFY(first.startTime >= before);
        QVERIFY(buffer.toolSessions()[1].output.isEmpty());
        QVERIFY(!buffer.toolSessions()[1].isComplete);
        // Two starts, two updates and one completion; the two calls for "nobody" add none.
        QCOMPARE(sessionsSpy.count(), 5);
        QCOMPARE(lines.filter("nobody").size(), 0);
    }

    void outputLinesShowTheFirstFiftyCharacters_data()
    {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<QString>("shown");
        QTest::newRow("long") << QString(120, QLatin1Char('x')) << QString(50, QLatin1Char('x')) + "...";
        // The dots are added even when nothing was cut off.
        QTest::newRow("short") << "abc" << "abc...";
        // One letter with 40 combining accents is 41 UTF-16 units but a single user-perceived
        // character. Fifty of them are 2050 units, so a limit set in units would cut too early.
        const QString longCluster = "e" + QString(40, QChar(0x0301));
        QTest::newRow("long clusters not cut") << longCluster.repeated(60) << longCluster.repeated(50) + "...";
        // "\r\n" counts as one character, the 51st, so it falls off whole and the log line stays a
        // single line.
        QTest::newRow("exactly fifty") << QString(50, QLatin1Char('y')) + "\r\n" << QString(50, QLatin1Char('y')) + "...";
        QTest::newRow("emoji not cut") << QString::fromUtf8("👍🏽").repeated(60) << QString::fromUtf8("👍🏽").repeated(50) + "...";
    }

    void outputLinesShowTheFirstFiftyCharacters()
    {
        QFETCH(QString, chunk);
        QFETCH(QString, shown);
        LiveMessageBuffer buffer;
        buffer.startSession();
        buffer.startToolCall("c", "cmd");
        buffer.updateToolOutput("c", chunk);
        QCOMPARE(lines.last(), "🔧 LiveMessageBuffer: Updated tool output for c: " + shown);
    }

    // A command's whole output replaces its streamed chunks in the first session of that id;
    // chunks that already read the same text stay as they are, unnotified.
    void wholeOutputReplacesDifferentChunksOnly()
    {
        LiveMessageBuffer buffer;
        buffer.startSession();
        buffer.startToolCall("c1", "ls");
        buffer.startToolCall("c1", "again");
        buffer.updateToolOutput("c1", "ab");
        // An empty chunk is kept as an entry of its own, as the comparison after the first
        // replacement shows.
        buffer.updateToolOutput("c1", "");
        buffer.updateToolOutput("c1", "c\n");
        QSignalSpy sessionsSpy(&buffer, &LiveMessageBuffer::toolSessionsChanged);

        // "ab", "" and "c\n" joined already read "abc\n", so the entries stay split and no signal
        // is sent.
        buffer.replaceToolOutput("c1", "abc\n");
        QCOMPARE(buffer.toolSessions()[0].output, (QStringList{"ab", "", "c\n"}));
        QCOMPARE(sessionsSpy.count(), 0);

        // Each text is compared with what the round before left: "abc" lacks the final line feed
        // of the chunks, "abc\nd" extends "abc", and "xbc\n" differs from its first letter. Each
        // becomes a single entry and sends one signal.
        for (const QString &other : {QString("abc"), QString("abc\nd"), QString("xbc\n")}) {
            buffer.replaceToolOutput("c1", other);
            QCOMPARE(buffer.toolSessions()[0].output, QStringList{other});
        }
        QCOMPARE(sessionsSpy.count(), 3);
        QVERIFY(buffer.toolSessions()[1].output.isEmpty());

        buffer.replaceToolOutput("nobody", "x");
        buffer.finishSession();
        // Refused because the session has finished. The count below stays at 3, so finishing sends
        // no toolSessionsChanged either.
        buffer.replaceToolOutput("c1", "late");
        QCOMPARE(buffer.toolSessions()[0].output, QStringList{"xbc\n"});
        QCOMPARE(sessionsSpy.count(), 3);
    }

    // Command output is blanked for every key the app handed an agent, each stream of a command
    // as one text however its chunks cut the key. Only what could begin a key waits, until the
    // command ends, its whole output arrives, or the session finishes.
    void commandOutputShowsNoKey_data()
    {
        QTest::addColumn<QStringList>("chunks");     // "stream:text"
        // "complete", "finish", or "replace " followed by the command's whole output.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("shownBeforeEnd");
        QTest::addColumn<QString>("shownAfterEnd");
        const QString removed = SecretBlanker::replacement();
        // The chunks hold only the first part of the remembered key, and that part is blanked all
        // the same. "a " is shown at once and the rest waits, so the other stream's "warn" comes
        // out ahead of the replacement.
        QTest::newRow("cut between chunks, other stream between")
            << QStringList{"stdout:a sk-proj-Zq7R", "stderr:warn\n", "stdout:w2Lk9Vb4\n"} << "complete"
            << "a warn\n" + removed + "\n" << "a warn\n" + removed + "\n";
        // "sk-pr" could still grow into the key, so it is held back. It is too short to be blanked
        // and is shown as it stands once the command ends.
        QTest::newRow("a start of the key waits for the end")
            << QStringList{"stdout:ends sk-", "stdout:pr"} << "complete" << "ends " << "ends sk-pr";
        QTest::newRow("the second key")
            << QStringList{"stderr:other: ghp_", "stderr:abcdefghij12\n"} << "complete" << "other: " + removed + "\n"
            << "other: " + removed + "\n";
        // The whole output equals the raw chunks, though not the blanked text on show. The outcome
        // is the same text with the waiting "sk" released.
        QTest::newRow("whole output equal to the chunks")
            << QStringList{"stdout:sk-proj-Zq7Rw2", "stdout:Lk9 done sk"} << "replace sk-proj-Zq7Rw2Lk9 done sk"
            << removed + " done " << removed + " done sk";
        // The whole output takes the place of both the shown and the waiting text, and it is
        // blanked in its turn.
        QTest::newRow("whole output that differs")
            << QStringList{"stdout:x sk"} << "replace y sk-proj-Zq7Rw2Lk9" << "x " << "y " + removed;
        QTest::newRow("agent gone before the end")
            << QStringList{"stdout:x sk-pr"} << "finish" << "x " << "x sk-pr";
    }

    void commandOutputShowsNoKey()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QString, ending);
        QFETCH(QString, shownBeforeEnd);
        QFETCH(QString, shownAfterEnd);
        // Keys are remembered for the whole process, not per buffer. They have to be known before
        // the first chunk arrives and are forgotten again at the end of the test.
        SecretBlanker::remember("sk-ficz-Bw1Kh4Tm4Ym5Db4Oc9Fd2Ko4Ul6Wi7Ivhmko");
        SecretBlanker::remember("ghp_abcdefghij12");
        LiveMessageBuffer buffer;
        buffer.startSession();
        buffer.startToolCall("c", "cmd");
        // Only the first colon divides stream from text, so "stderr:other: ghp_" keeps the colon
        // inside its text.
        for (const QString &chunk : std::as_const(chunks))
            buffer.appendCommandOutput("c", chunk.section(':', 0, 0), chunk.section(':', 1));
        // The entries are joined because the rows fix only the text shown, not where it is split.
        QCOMPARE(buffer.toolSessions()[0].output.join(QString()), shownBeforeEnd);
        if (ending == "complete")
            buffer.completeToolCall("c");
        else if (ending == "finish")
            buffer.finishSession();
        else
            buffer.replaceToolOutput("c", ending.section(' ', 1));
        QCOMPARE(buffer.toolSessions()[0].output.join(QString()), shownAfterEnd);
        SecretBlanker::forgetRemembered();
    }

    void toolCallsAreRefusedWhileInactive()
    {
        LiveMessageBuffer buffer;
        buffer.startToolCall("c", "cmd");
        QVERIFY(buffer.toolSessions().isEmpty());
        buffer.startSession();
        buffer.startToolCall("c", "cmd");
        buffer.finishSession();
        // The session from before the finish is still listed, but it takes neither output nor
        // completion any more.
        buffer.updateToolOutput("c", "late");
        buffer.completeToolCall("c");
        QVERIFY(buffer.toolSessions()[0].output.isEmpty());
        QVERIFY(!buffer.toolSessions()[0].isComplete);
    }

    void finishingKeepsTextAndSessions()
    {
        LiveMessageBuffer buffer;
        buffer.startSession();
        buffer.appendAgentMessage("answer");
        buffer.startToolCall("c", "cmd");
        QCOMPARE(buffer.finishSession(), QString("answer"));
        // A second finish returns the same text, so the content outlasts the first.
        QCOMPARE(buffer.finishSession(), QString("answer"));
        QVERIFY(!buffer.isActive());
        QCOMPARE(buffer.toolSessions().size(), 1);
        QCOMPARE(lines.last(), QString("🔴 LiveMessageBuffer: Finished session with 6 chars (terminal sessions preserved)"));

        // Starting the next session is what drops the old text and tool sessions, not finishing
        // the last one.
        buffer.startSession();
        QVERIFY(buffer.content().isEmpty());
        QVERIFY(buffer.toolSessions().isEmpty());
        QVERIFY(buffer.isActive());
    }

    void clearingSessionsWorksInBothStatesAndAlwaysNotifies()
    {
        LiveMessageBuffer buffer;
        QSignalSpy sessionsSpy(&buffer, &LiveMessageBuffer::toolSessionsChanged);
        // With nothing to clear and no session active the signal is still sent, but no line is
        // logged.
        buffer.clearToolSessions();
        QCOMPARE(sessionsSpy.count(), 1);
        QVERIFY(lines.isEmpty());

        buffer.startSession();
        buffer.startToolCall("a", "x");
        buffer.startToolCall("b", "y");
        buffer.setIsActive(false);
        buffer.clearToolSessions();
        QVERIFY(buffer.toolSessions().isEmpty());
        QCOMPARE(lines.last(), QString("🧹 LiveMessageBuffer: Clearing 2 tool sessions"));
    }

    void ownerWritesContentDirectly()
    {
        LiveMessageBuffer buffer;
        QSignalSpy contentSpy(&buffer, &LiveMessageBuffer::contentChanged);
        // setContent() works without a session, puts no separator between the pieces, and logs
        // nothing.
        buffer.setContent(buffer.content() + "Hel");
        buffer.setContent(buffer.content() + "lo");
        QCOMPARE(buffer.content(), QString("Hello"));
        QCOMPARE(contentSpy.count(), 2);
        QVERIFY(lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(LiveMessageBufferTest)
#include "tst_live_message_buffer.moc"
