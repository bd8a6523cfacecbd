/*
 * Checks how CodexStreamParser turns agent output, handed over in arbitrary pieces, into a list of
 * events. Small helpers build JSON lines, the tests pass them to parse(), and other helpers reduce
 * the returned events to their types or output text for comparison. A parser remembers things
 * between lines: the unfinished last line, the bytes of a character split between chunks, and the
 * keys of begin and end events already seen. That is why each test, and each repeated run within a
 * test, starts with a new parser.
 */
#include <QtTest>

#include "CodexStreamParser.h"
#include "Diagnostics.h"

namespace {

// Both values go in through one arg() call, which fills the placeholders in a single pass, so an
// id that itself contained "%2" would not be filled in again.
QString beginLine(const QString &id, const QString &callId)
{
    return QStringLiteral(R"({"id":"%1","msg":{"type":"exec_command_begin","call_id":"%2","command":["ls"]}})").arg(id, callId);
}

// Base64 lets a chunk hold bytes that cannot stand in JSON text, such as half a UTF-8 character or
// a NUL. The stream name is fixed to stdout; a test that needs stderr replaces the word in the
// finished line.
QString deltaLine(const QString &id, const QString &callId, const QByteArray &bytes)
{
    return QStringLiteral(R"({"id":"%1","msg":{"type":"exec_command_output_delta","call_id":"%2","stream":"stdout","chunk":"%3"}})")
        .arg(id, callId, QString::fromLatin1(bytes.toBase64()));
}

QString endLine(const QString &id, const QString &callId)
{
    return QStringLiteral(R"({"id":"%1","msg":{"type":"exec_command_end","call_id":"%2","exit_code":0}})").arg(id, callId);
}

// A stream shaped like the real agent's: one request id on every event, several chunks.
QString realisticStream()
{
    // Eight lines, each closed by a line feed, so a full parse must give eight events and leave no
    // pending text. Adding or removing a line here changes the counts and the index that the tests
    // below rely on.
    QString s;
    s += QStringLiteral(R"({"id":"","msg":{"type":"session_configured","model":"gpt-4o-mini"}})") + "\n";
    s += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_started"}})") + "\n";
    s += beginLine("msg2", "call_1") + "\n";
    s += deltaLine("msg2", "call_1", "first \xE2\x82\xAC line\n") + "\n";
    s += deltaLine("msg2", "call_1", "second line\n") + "\n";
    s += endLine("msg2", "call_1") + "\n";
    // The raw literal stops after "a" so that an ordinary literal can supply the three UTF-8 bytes
    // of U+2028, since escapes are not processed inside a raw literal. The character then stands
    // unescaped inside the JSON string.
    s += QString::fromUtf8(R"({"id":"msg2","msg":{"type":"agent_message","message":"Done ✅ a)" "\xE2\x80\xA8" R"(b"}})") + "\n";
    s += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_complete"}})") + "\n";
    return s;
}

QList<CodexEventType> kinds(const QList<CodexEvent> &events)
{
    QList<CodexEventType> list;
    for (const CodexEvent &e : events)
        list.append(e.type);
    return list;
}

// A delta without text adds an empty string instead of being left out, so the list has one entry
// for each delta and a missing text shows up in the comparison.
QStringList outputs(const QList<CodexEvent> &events)
{
    QStringList list;
    for (const CodexEvent &e : events) {
        if (e.type == CodexEventType::execCommandOutputDelta)
            list.append(e.commandOutput.value_or(QString()));
    }
    return list;
}

} // namespace

class CodexStreamParserTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test function, so diagnostics are off for all of
    // them.
    void initTestCase() { Diagnostics::setEnabled(false); }

    void realisticStreamGivesEveryEventInOrder()
    {
        CodexStreamParser parser("run-1");
        QCOMPARE(parser.runId(), QString("run-1"));
        const QList<CodexEvent> events = parser.parse(realisticStream());
        using T = CodexEventType;
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments. The names differ from those in the stream: session_configured arrives
        // as providerConfig and task_complete as taskFinished.
        QCOMPARE(kinds(events), (QList<CodexEventType>{T::providerConfig, T::taskStarted, T::execCommandBegin,
                                                        T::execCommandOutputDelta, T::execCommandOutputDelta,
                                                        T::execCommandEnd, T::agentMessage, T::taskFinished}));
        QCOMPARE(outputs(events), (QStringList{QString::fromUtf8("first \xE2\x82\xAC line\n"), "second line\n"}));
        // Index 6 is the agent message, which the comparison of types above has already
        // established. The expected text is split before "b" because b is a hex digit and would
        // otherwise be taken into the \xA8 escape.
        QCOMPARE(*events[6].agentMessage, QString::fromUtf8("Done ✅ a\xE2\x80\xA8" "b"));
        QVERIFY(parser.pendingLine().isEmpty());
    }

    // Wherever a read or a tick cuts the stream, the same events come out.
    void everyCutOfTheStreamGivesTheSameEvents()
    {
        const QString stream = realisticStream();
        // The types and the outputs come from two separate parsers. A second pass through the same
        // one would drop the begin and end events as repeats.
        const QList<CodexEventType> expectedKinds = kinds(CodexStreamParser("whole").parse(stream));
        const QStringList expectedOutputs = outputs(CodexStreamParser("whole").parse(stream));
        // The range includes 0 and the full size, so one of the two pieces is empty at either end,
        // which also checks that parsing an empty piece changes nothing.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            CodexStreamParser parser("cut");
            QList<CodexEvent> events = parser.parse(stream.first(cut));
            events += parser.parse(stream.sliced(cut));
            QCOMPARE(kinds(events), expectedKinds);
            QCOMPARE(outputs(events), expectedOutputs);
        }
    }

    void manySmallPiecesGiveTheSameEvents()
    {
        const QString stream = realisticStream();
        // mid() shortens the last piece when fewer than step characters remain, so the stream
        // arrives complete even if its size is not a multiple of the step.
        for (qsizetype step : {1, 3, 7, 64}) {
            CodexStreamParser parser("pieces");
            QList<CodexEvent> events;
            for (qsizetype at = 0; at < stream.size(); at += step)
                events += parser.parse(stream.mid(at, step));
            QCOMPARE(events.size(), 8);
        }
    }

    void unfinishedLineWaitsForItsEnd()
    {
        CodexStreamParser parser("r");
        const QString line = QStringLiteral(R"({"id":"msg2","msg":{"type":"task_started"}})");
        // Although the JSON is already complete, no event comes out until a line end arrives; the
        // text is held unchanged as the pending line.
        QVERIFY(parser.parse(line).isEmpty());
        QCOMPARE(parser.pendingLine(), line);
        QCOMPARE(parser.parse("\n").size(), 1);
        QVERIFY(parser.pendingLine().isEmpty());
    }

    void linesEndOnlyAtLineFeedCarriageReturnVerticalTabAndFormFeed_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("events");
        const QString task = QStringLiteral(R"({"msg":{"type":"task_started"}})");
        // The count is 2 when the separator ends the first line and each object is decoded by
        // itself.
        QTest::newRow("line feed") << "\n" << 2;
        QTest::newRow("carriage return") << "\r" << 2;
        // The pair may leave an empty line between its two characters, but that must not add an
        // event or lose one.
        QTest::newRow("CR LF") << "\r\n" << 2;
        QTest::newRow("vertical tab") << "\v" << 2;
        QTest::newRow("form feed") << "\f" << 2;
        // These three may stand raw inside a JSON string, so they never end a line: the two
        // objects stay one (broken) line.
        QTest::newRow("U+0085") << QString(QChar(0x85)) << 0;
        QTest::newRow("U+2028") << QString(QChar(0x2028)) << 0;
        QTest::newRow("U+2029") << QString(QChar(0x2029)) << 0;
    }

    void linesEndOnlyAtLineFeedCarriageReturnVerticalTabAndFormFeed()
    {
        QFETCH(QString, separator);
        QFETCH(int, events);
        const QString task = QStringLiteral(R"({"msg":{"type":"task_started"}})");
        CodexStreamParser parser("r");
        // The final line feed is needed to close the second object; without it that object would
        // stay pending and the count would be one lower.
        QCOMPARE(parser.parse(task + separator + task + "\n").size(), events);
    }

    void rawLineSeparatorsInsideStringsAreKept()
    {
        CodexStreamParser parser("r");
        const QString text = QStringLiteral("a") + QChar(0x2028) + "b" + QChar(0x85) + "c" + QChar(0x2029);
        const auto events = parser.parse(QStringLiteral(R"({"msg":{"type":"agent_message","message":"%1"}})").arg(text) + "\n");
        QCOMPARE(events.size(), 1);
        QCOMPARE(*events[0].agentMessage, text);
    }

    void transcriptLinesThatAreNotEventsAreSkipped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("events");
        const QString task = QStringLiteral(R"({"msg":{"type":"task_started"}})");
        QTest::newRow("runner key line") << "[codex] API key automatically configured\n" << 0;
        QTest::newRow("proto line") << "[proto] launching with args: -s x\n" << 0;
        QTest::newRow("runner error") << "[runner:error] proto session not started\n" << 0;
        // A leading tag and one space are taken off, and what remains is decoded as an event line.
        QTest::newRow("codex tag removed") << "[codex] " + task + "\n" << 1;
        QTest::newRow("codex:out tag removed") << "[codex:out] " + task + "\n" << 1;
        // Plain leading white space is accepted in a row below, yet a second space after a tag
        // makes the line count as no event. The order of trimming and tag removal in the parser
        // therefore matters.
        QTest::newRow("two spaces after the tag") << "[codex]  " + task + "\n" << 0;
        // The tagged line gives nothing and the untagged one gives the single event, so an error
        // tag is not treated like the two tags above.
        QTest::newRow("error chunk: first line tagged, second handled") << "[codex:err] " + task + "\n" + task + "\n" << 1;
        QTest::newRow("surrounding white space") << "  \t" + task + "  \n" << 1;
        QTest::newRow("blank lines only") << "\n\n  \n\r\n" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("braces but broken JSON, next line kept") << "{not json}\n" + task + "\n" << 1;
        // The line feed comes from a separate ordinary literal, because a raw literal would keep
        // the backslash and the n as two characters.
        QTest::newRow("unknown kind") << R"({"msg":{"type":"agent_reasoning"}})" "\n" << 0;
        // An event wrapped in an array is not unpacked; the top level of a line has to be an
        // object.
        QTest::newRow("JSON array") << R"([{"msg":{"type":"task_started"}}])" "\n" << 0;
        // The explicit length of 7 is needed because the first byte is NUL and would end the
        // string at once. Latin-1 then maps each byte to one character, so the NUL reaches the
        // parser, and the task on the next line must still be found.
        QTest::newRow("binary bytes") << QString::fromLatin1(QByteArray("\x00\x01{\xff}\x7f\n", 7)) + task + "\n" << 1;
        // The two invalid bytes become replacement characters during the UTF-8 conversion, so the
        // parser sees a line with braces that is not JSON.
        QTest::newRow("replacement characters in braces") << QString::fromUtf8("{\xff\xfe}\n") << 0;
        QTest::newRow("huge non-JSON line") << QString(3'000'000, QLatin1Char('z')) + "\n" + task + "\n" << 1;
    }

    void transcriptLinesThatAreNotEventsAreSkipped()
    {
        QFETCH(QString, text);
        QFETCH(int, events);
        CodexStreamParser parser("r");
        QCOMPARE(parser.parse(text).size(), events);
    }

    // Equal deltas cannot be told from repeated output, such as a command printing the same line
    // twice, so treating them as duplicates would lose text.
    void outputDeltasOfOneRequestAreAllKept()
    {
        CodexStreamParser parser("r");
        const QString delta = deltaLine("msg2", "call_1", "same\n");
        // The same delta line, given twice in one text and once more later, is new output each time.
        QCOMPARE(parser.parse(delta + "\n" + delta + "\n").size(), 2);
        QCOMPARE(parser.parse(delta + "\n").size(), 1);
    }

    void repeatedBeginAndEndEventsAreDropped()
    {
        CodexStreamParser parser("r");
        // Begin, begin, end: the second begin is dropped, which leaves 2 events.
        const QString text = beginLine("msg2", "c1") + "\n" + beginLine("msg2", "c1") + "\n" + endLine("msg2", "c1") + "\n";
        QCOMPARE(parser.parse(text).size(), 2);
        // This end arrives in a later call and is still dropped, so the keys must outlive a single
        // parse().
        QCOMPARE(parser.parse(endLine("msg2", "c1") + "\n").size(), 0);
        // Another call id, or another request id, is another command.
        QCOMPARE(parser.parse(beginLine("msg2", "c2") + "\n" + beginLine("msg3", "c1") + "\n").size(), 2);
        // A key is made of the request id, the event type and the call id joined by colons. The
        // type has to be part of it, or the end of a command would be dropped as a repeat of its
        // begin.
        QVERIFY(parser.processedEventKeys().contains("msg2:exec_command_begin:c1"));
        QVERIFY(parser.processedEventKeys().contains("msg2:exec_command_end:c1"));
    }

    void commandEventsWithoutIdsUseNoneInTheirKey()
    {
        // Missing ids do not switch off the repeat check: both lines get the same key, so two
        // commands without ids count as one.
        CodexStreamParser parser("r");
        const QString begin = QStringLiteral(R"({"msg":{"type":"exec_command_begin","command":["a"]}})");
        QCOMPARE(parser.parse(begin + "\n" + begin + "\n").size(), 1);
        QVERIFY(parser.processedEventKeys().contains("none:exec_command_begin:none"));
    }

    // The agent cuts output chunks anywhere, also inside a character; the text comes out whole,
    // per command and stream, whatever the chunk size.
    void charactersCutBetweenChunksAreJoined_data()
    {
        QTest::addColumn<int>("chunkSize");
        // The small sizes cut the 2, 3 and 4 byte characters at different places, while 8192 is
        // larger than either text and sends it in one chunk.
        for (int size : {1, 2, 3, 4, 5, 7, 8192})
            QTest::newRow(qPrintable(QString("%1 bytes").arg(size))) << size;
    }

    void charactersCutBetweenChunksAreJoined()
    {
        QFETCH(int, chunkSize);
        // 20 bytes here and 11 in the other text. With a chunk size of 4, the fourth chunk ends in
        // \xF0 and the fifth begins with \x9F, so the emoji is whole only once both have been
        // joined.
        const QByteArray out = "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80\n";
        const QByteArray err = "\xE2\x9A\xA0 warn\xC3\xA9\n";
        QString stream = beginLine("msg2", "c1") + "\n";
        // stdout and stderr chunks interleave; a second command runs in between.
        for (qsizetype at = 0; at < qMax(out.size(), err.size()); at += chunkSize) {
            if (at < out.size())
                stream += deltaLine("msg2", "c1", out.mid(at, chunkSize)) + "\n";
            if (at < err.size())
                stream += deltaLine("msg2", "c1", err.mid(at, chunkSize)).replace("stdout", "stderr") + "\n";
            // A complete character from another command lands between the halves of a split one.
            // If leftover bytes were shared between commands, both texts would be damaged.
            stream += deltaLine("msg2", "c2", "\xE2\x82\xAC") + "\n";
        }
        CodexStreamParser parser("r");
        QString stdoutText, stderrText, otherText;
        for (const CodexEvent &e : parser.parse(stream)) {
            if (e.type != CodexEventType::execCommandOutputDelta)
                continue;
            // The command is tested before the stream, so everything from c2 is collected apart
            // from the two streams of c1.
            QString &target = *e.commandId == "c2" ? otherText : *e.commandStream == "stderr" ? stderrText : stdoutText;
            target += *e.commandOutput;
        }
        QCOMPARE(stdoutText, QString::fromUtf8(out));
        QCOMPARE(stderrText, QString::fromUtf8(err));
        // U+FFFD would show that a broken byte sequence had been decoded; the next check then
        // requires every character to be a euro sign.
        QVERIFY(!otherText.contains(QChar(0xFFFD)));
        QCOMPARE(otherText.count(QChar(0x20AC)), otherText.size());
    }

    void binaryOutputKeepsTheChunkText()
    {
        CodexStreamParser parser("r");
        // The length is given because of the embedded NUL. The first two bytes are never valid in
        // UTF-8, and the last two begin a character that is not finished.
        const QByteArray binary("\xff\xfe\x00\xE2\x82", 5);
        const auto events = parser.parse(deltaLine("msg2", "c1", binary) + "\n" + deltaLine("msg2", "c1", "ok\n") + "\n");
        QCOMPARE(events.size(), 2);
        // Bytes that are not text are passed on as the Base64 chunk itself. The next delta must
        // read exactly "ok", so the unfinished \xE2\x82 may not be carried over into it.
        QCOMPARE(*events[0].commandOutput, QString::fromLatin1(binary.toBase64()));
        QCOMPARE(*events[1].commandOutput, QString("ok\n"));
    }

    void otherEventsAreNeverDroppedAsRepeats()
    {
        CodexStreamParser parser("r");
        const QString line = QStringLiteral(R"({"id":"msg2","msg":{"type":"agent_message","message":"hi"}})") + "\n"
            + QStringLiteral(R"({"id":"msg2","msg":{"type":"task_complete"}})") + "\n";
        QCOMPARE(parser.parse(line + line).size(), 4);
        QCOMPARE(parser.parse(line).size(), 2);
        // Messages and task ends leave no key behind, which is why the same two lines can pass any
        // number of times.
        QVERIFY(parser.processedEventKeys().isEmpty());
    }
};

// Creates a QCoreApplication, so the tests run without a display. The include below is needed
// because a class with Q_OBJECT is defined in this source file and its generated code must be
// compiled with it.
QTEST_GUILESS_MAIN(CodexStreamParserTest)
#include "tst_codex_stream_parser.moc"
