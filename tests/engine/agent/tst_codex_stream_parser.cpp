/*
 * Feeds hand-built agent transcripts to CodexStreamParser and checks the events that come out.
 * Helpers build JSON lines for a command's begin, output and end, and reduce event lists to kinds
 * or texts that can be compared. Most tests use the same idea: read one text whole, cut up or
 * repeated, and require the same result. A parser remembers its open line, the keys of begun and
 * ended commands and half-received characters between calls, so tests start from a new parser
 * wherever that memory would change the outcome.
 */
#include <QtTest>

#include "CodexStreamParser.h"
#include "Diagnostics.h"

namespace {

// The helper gives the JSON object without a line end. Callers add "\n" themselves, because the
// parser reports an event only once its line has ended.
QString beginLine(const QString &id, const QString &callId)
{
    return QStringLiteral(R"({"id":"%1","msg":{"type":"exec_command_begin","call_id":"%2","command":["ls"]}})").arg(id, callId);
}

// The chunk is sent as base64, so any bytes can be given, even half a character or a zero byte.
// Base64 text is plain ASCII and needs no JSON escaping.
QString deltaLine(const QString &id, const QString &callId, const QByteArray &bytes)
{
    return QStringLiteral(R"({"id":"%1","msg":{"type":"exec_command_output_delta","call_id":"%2","stream":"stdout","chunk":"%3"}})")
        .arg(id, callId, QString::fromLatin1(bytes.toBase64()));
}

// This end event carries no output members, so there is no aggregated text to decode or compare,
// only the ids and the exit code.
QString endLine(const QString &id, const QString &callId)
{
    return QStringLiteral(R"({"id":"%1","msg":{"type":"exec_command_end","call_id":"%2","exit_code":0}})").arg(id, callId);
}

// A stream shaped like the real agent's: one request id on every event, several chunks.
QString realisticStream()
{
    // Eight lines, each giving one event, which is where the count of 8 in the piecewise test
    // comes from. The euro sign and the raw U+2028 are there so that cuts and line splitting meet
    // text outside ASCII.
    QString s;
    s += QStringLiteral(R"({"id":"","msg":{"type":"session_configured","model":"gpt-4o-mini"}})") + "\n";
    s += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_started"}})") + "\n";
    s += beginLine("msg2", "call_1") + "\n";
    s += deltaLine("msg2", "call_1", "first \xE2\x82\xAC line\n") + "\n";
    s += deltaLine("msg2", "call_1", "second line\n") + "\n";
    s += endLine("msg2", "call_1") + "\n";
    // The message holds a raw U+2028, which must not end the line. Its bytes stand in an ordinary
    // literal between two raw ones, since a raw literal would keep the backslashes as text.
    s += QString::fromUtf8(R"({"id":"msg2","msg":{"type":"agent_message","message":"Done ✅ a)" "\xE2\x80\xA8" R"(b"}})") + "\n";
    s += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_complete"}})") + "\n";
    return s;
}

// JSON written with single quotes for readability: each becomes a double quote.
QString q(const char *text)
{
    // The swap covers every single quote, so \' in the source becomes \", an escaped quote inside
    // a JSON string. Text put in later with arg() is not touched, and an apostrophe cannot be
    // written through this helper.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

QList<CodexEventType> kinds(const QList<CodexEvent> &events)
{
    QList<CodexEventType> list;
    for (const CodexEvent &e : events)
        list.append(e.type);
    return list;
}

// A delta without output adds an empty string instead of being passed over, so the list has one
// entry per delta and a missing text shows up in a comparison.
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

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot of the same name then runs once per row, reading the row with QFETCH.
class CodexStreamParserTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so diagnostics are off for the whole run.
    void initTestCase() { Diagnostics::setEnabled(false); }

    void realisticStreamGivesEveryEventInOrder()
    {
        CodexStreamParser parser("run-1");
        QCOMPARE(parser.runId(), QString("run-1"));
        const QList<CodexEvent> events = parser.parse(realisticStream());
        using T = CodexEventType;
        // The names differ between wire and enum: session_configured comes out as providerConfig
        // and task_complete as taskFinished.
        QCOMPARE(kinds(events), (QList<CodexEventType>{T::providerConfig, T::taskStarted, T::execCommandBegin,
                                                        T::execCommandOutputDelta, T::execCommandOutputDelta,
                                                        T::execCommandEnd, T::agentMessage, T::taskFinished}));
        QCOMPARE(outputs(events), (QStringList{QString::fromUtf8("first \xE2\x82\xAC line\n"), "second line\n"}));
        // Index 6 is the message: configuration, task start, command begin, two deltas and command
        // end come before it. The literal is split before "b" because b is a hex digit and would
        // otherwise be taken into the \xA8 escape.
        QCOMPARE(*events[6].agentMessage, QString::fromUtf8("Done ✅ a\xE2\x80\xA8" "b"));
        QVERIFY(parser.pendingLine().isEmpty());
    }

    // Wherever a read or a tick cuts the stream, the same events come out.
    void everyCutOfTheStreamGivesTheSameEvents()
    {
        const QString stream = realisticStream();
        // The two reference readings use separate parsers. One parser reading the stream twice
        // would drop the second command begin and end as repeats.
        const QList<CodexEventType> expectedKinds = kinds(CodexStreamParser("whole").parse(stream));
        const QStringList expectedOutputs = outputs(CodexStreamParser("whole").parse(stream));
        // The bounds include 0 and the full size, so one of the two pieces is empty at either
        // extreme. Cuts fall between UTF-16 units, hence also inside keys, escapes and base64
        // text.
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
        for (qsizetype step : {1, 3, 7, 64}) {
            CodexStreamParser parser("pieces");
            QList<CodexEvent> events;
            // The last piece may be shorter than step; mid() returns what is left. With step 1
            // every line stays open across many calls, so the parser has to carry its state
            // through each of them.
            for (qsizetype at = 0; at < stream.size(); at += step)
                events += parser.parse(stream.mid(at, step));
            QCOMPARE(events.size(), 8);
        }
    }

    void unfinishedLineWaitsForItsEnd()
    {
        CodexStreamParser parser("r");
        const QString line = QStringLiteral(R"({"id":"msg2","msg":{"type":"task_started"}})");
        // A complete JSON object is not enough: without a line end the parser cannot know that the
        // line is over, so it returns nothing and holds the text.
        QVERIFY(parser.parse(line).isEmpty());
        QCOMPARE(parser.pendingLine(), line);
        // The lone line feed completes the held line, which gives its one event and leaves nothing
        // pending.
        QCOMPARE(parser.parse("\n").size(), 1);
        QVERIFY(parser.pendingLine().isEmpty());
    }

    void linesEndOnlyAtLineFeedCarriageReturnVerticalTabAndFormFeed_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<int>("events");
        const QString task = QStringLiteral(R"({"msg":{"type":"task_started"}})");
        QTest::newRow("line feed") << "\n" << 2;
        QTest::newRow("carriage return") << "\r" << 2;
        // CR and LF each end a line. The empty line between them gives no event, so the count
        // stays at 2 and not 3.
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
        // The last "\n" closes the second object, which would otherwise stay pending. A separator
        // that ends a line gives two objects on two lines; one that does not gives a single line
        // with two objects, which is not valid JSON, so 0 events.
        QCOMPARE(parser.parse(task + separator + task + "\n").size(), events);
    }

    void rawLineSeparatorsInsideStringsAreKept()
    {
        CodexStreamParser parser("r");
        // Each of the three characters is used once, the last of them right before the closing
        // quote. The message must come back with all of them unchanged, neither split nor trimmed.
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
        // A tag in front of an event is taken off and the event is read. The tag includes exactly
        // one space: the row with two spaces gives no event.
        QTest::newRow("codex tag removed") << "[codex] " + task + "\n" << 1;
        QTest::newRow("codex:out tag removed") << "[codex:out] " + task + "\n" << 1;
        QTest::newRow("two spaces after the tag") << "[codex]  " + task + "\n" << 0;
        // A line tagged as error text is not read as an event even when it holds a valid one. The
        // tag covers its own line only, so the untagged line after it counts, giving 1.
        QTest::newRow("error chunk: first line tagged, second handled") << "[codex:err] " + task + "\n" + task + "\n" << 1;
        QTest::newRow("surrounding white space") << "  \t" + task + "  \n" << 1;
        QTest::newRow("blank lines only") << "\n\n  \n\r\n" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("braces but broken JSON, next line kept") << "{not json}\n" + task + "\n" << 1;
        // The "\n" is a separate literal because inside the raw string it would be a backslash and
        // an n, and the line would never end.
        QTest::newRow("unknown kind") << R"({"msg":{"type":"agent_reasoning"}})" "\n" << 0;
        QTest::newRow("JSON array") << R"([{"msg":{"type":"task_started"}}])" "\n" << 0;
        // The length 7 is given because the first byte is zero, and without it the array would be
        // empty. The seventh byte is the line feed that keeps this junk apart from the task line.
        QTest::newRow("binary bytes") << QString::fromLatin1(QByteArray("\x00\x01{\xff}\x7f\n", 7)) + task + "\n" << 1;
        // Neither byte is valid UTF-8, so fromUtf8 turns them into U+FFFD. The line still starts
        // and ends with braces but is not JSON.
        QTest::newRow("replacement characters in braces") << QString::fromUtf8("{\xff\xfe}\n") << 0;
        // Three million characters without a brace must be passed over without harming the next
        // line, whose event still arrives.
        QTest::newRow("huge non-JSON line") << QString(3'000'000, QLatin1Char('z')) + "\n" + task + "\n" << 1;
    }

    void transcriptLinesThatAreNotEventsAreSkipped()
    {
        QFETCH(QString, text);
        QFETCH(int, events);
        CodexStreamParser parser("r");
        QCOMPARE(parser.parse(text).size(), events);
    }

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
        // Of the three lines the second begin is a repeat, so 2 events remain. The keys outlive
        // the call: the same end event in the next parse() gives 0.
        CodexStreamParser parser("r");
        const QString text = beginLine("msg2", "c1") + "\n" + beginLine("msg2", "c1") + "\n" + endLine("msg2", "c1") + "\n";
        QCOMPARE(parser.parse(text).size(), 2);
        QCOMPARE(parser.parse(endLine("msg2", "c1") + "\n").size(), 0);
        // Another call id, or another request id, is another command.
        QCOMPARE(parser.parse(beginLine("msg2", "c2") + "\n" + beginLine("msg3", "c1") + "\n").size(), 2);
        // A key is made of request id, event type and call id joined by colons. That is why msg2
        // with c2 and msg3 with c1 both count as new commands.
        QVERIFY(parser.processedEventKeys().contains("msg2:exec_command_begin:c1"));
        QVERIFY(parser.processedEventKeys().contains("msg2:exec_command_end:c1"));
    }

    void commandEventsWithoutIdsUseNoneInTheirKey()
    {
        CodexStreamParser parser("r");
        // Both ids are missing, so both begins get the same key and the second is dropped.
        // Commands without ids can therefore not be told apart.
        const QString begin = QStringLiteral(R"({"msg":{"type":"exec_command_begin","command":["a"]}})");
        QCOMPARE(parser.parse(begin + "\n" + begin + "\n").size(), 1);
        QVERIFY(parser.processedEventKeys().contains("none:exec_command_begin:none"));
    }

    // The agent cuts output chunks anywhere, also inside a character; the text comes out whole,
    // per command and stream, whatever the chunk size.
    void charactersCutBetweenChunksAreJoined_data()
    {
        QTest::addColumn<int>("chunkSize");
        for (int size : {1, 2, 3, 4, 5, 7, 8192})
            QTest::newRow(qPrintable(QString("%1 bytes").arg(size))) << size;
    }

    void charactersCutBetweenChunksAreJoined()
    {
        // Example with size 4: the 20 bytes of out are cut after the first byte of the four-byte
        // emoji, so F0 ends one chunk and 9F 98 80 starts the next. Size 1 cuts every character
        // outside ASCII, size 8192 none.
        QFETCH(int, chunkSize);
        const QByteArray out = "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80\n";
        const QByteArray err = "\xE2\x9A\xA0 warn\xC3\xA9\n";
        QString stream = beginLine("msg2", "c1") + "\n";
        // stdout and stderr chunks interleave; a second command runs in between.
        for (qsizetype at = 0; at < qMax(out.size(), err.size()); at += chunkSize) {
            // The loop runs for the longer of the two texts, so each is guarded by its own length;
            // err has 11 bytes and ends first.
            if (at < out.size())
                stream += deltaLine("msg2", "c1", out.mid(at, chunkSize)) + "\n";
            if (at < err.size())
                stream += deltaLine("msg2", "c1", err.mid(at, chunkSize)).replace("stdout", "stderr") + "\n";
            // A whole euro sign from another command arrives between the cut chunks. If held bytes
            // were shared between commands, it would be joined to the leftover of c1 and spoil
            // both texts.
            stream += deltaLine("msg2", "c2", "\xE2\x82\xAC") + "\n";
        }
        CodexStreamParser parser("r");
        QString stdoutText, stderrText, otherText;
        for (const CodexEvent &e : parser.parse(stream)) {
            if (e.type != CodexEventType::execCommandOutputDelta)
                continue;
            // The command id is tested first, then the stream name. Texts are joined before they
            // are compared, so it does not matter which chunk's event carries a character that was
            // cut.
            QString &target = *e.commandId == "c2" ? otherText : *e.commandStream == "stderr" ? stderrText : stdoutText;
            target += *e.commandOutput;
        }
        QCOMPARE(stdoutText, QString::fromUtf8(out));
        QCOMPARE(stderrText, QString::fromUtf8(err));
        QVERIFY(!otherText.contains(QChar(0xFFFD)));
        QCOMPARE(otherText.count(QChar(0x20AC)), otherText.size());
    }

    void binaryOutputKeepsTheChunkText()
    {
        CodexStreamParser parser("r");
        // The length is given because of the zero byte in the middle. The last two bytes look like
        // the start of a euro sign, but in a chunk that is not text they must not be held back for
        // the next one.
        const QByteArray binary("\xff\xfe\x00\xE2\x82", 5);
        const auto events = parser.parse(deltaLine("msg2", "c1", binary) + "\n" + deltaLine("msg2", "c1", "ok\n") + "\n");
        QCOMPARE(events.size(), 2);
        // Bytes that are not UTF-8 text come out as the base64 chunk as it was received. The
        // second chunk then reads as plain "ok\n", with nothing left over from the first.
        QCOMPARE(*events[0].commandOutput, QString::fromLatin1(binary.toBase64()));
        QCOMPARE(*events[1].commandOutput, QString("ok\n"));
    }

    void otherEventsAreNeverDroppedAsRepeats()
    {
        CodexStreamParser parser("r");
        const QString line = QStringLiteral(R"({"id":"msg2","msg":{"type":"agent_message","message":"hi"}})") + "\n"
            + QStringLiteral(R"({"id":"msg2","msg":{"type":"task_complete"}})") + "\n";
        // Only command begins and ends are checked for repeats. Messages and task ends with the
        // same id and text count each time, 2 lines twice giving 4, and leave no key behind.
        QCOMPARE(parser.parse(line + line).size(), 4);
        QCOMPARE(parser.parse(line).size(), 2);
        QVERIFY(parser.processedEventKeys().isEmpty());
    }

    // A command end's output members are read without holding them; what the parser returns is
    // what decoding the whole line returns, whether the line comes at once or a character at a
    // time.
    void commandEndDecodesAsTheWholeLine_data()
    {
        QTest::addColumn<QString>("msgMembers");   // members of "msg" after its type
        const QString end = q("'type':'exec_command_end','call_id':'c1',");
        QTest::newRow("plain") << end + q("'stdout':'a b\\n','aggregated_output':'a b\\n','exit_code':0");
        QTest::newRow("every escape") << end + q("'stdout':'x','aggregated_output':'q\\' s\\\\ /\\/ \\b\\f\\n\\r\\t \\u00e9 \\ud83d\\ude00 \\u2028'");
        // Here the output comes before the type and the call id, so the parser meets it before it
        // can know what kind of event the line holds.
        QTest::newRow("sorted keys, output first") << q("'aggregated_output':'late\\n','call_id':'c1','stderr':'','stdout':'late\\n','type':'exec_command_end'");
        QTest::newRow("raw tab in the output") << end + "\"aggregated_output\":\"a\tb\"";
        QTest::newRow("unknown escapes") << end + q("'stdout':'a\\xb','aggregated_output':'\\x\\q'");
        QTest::newRow("backslash before a non-ASCII character") << end + q("'aggregated_output':'a\\\xC3\xA9'");
        QTest::newRow("bad unicode escape") << end + q("'aggregated_output':'\\u12G4'");
        QTest::newRow("unicode escape cut by the quote") << end + q("'aggregated_output':'\\u12','exit_code':1");
        QTest::newRow("output not a string") << end + q("'stdout':5,'aggregated_output':['x']");
        // Only members directly in "msg" are the command's output. The same names inside
        // "duration" must neither be taken for it nor change the result.
        QTest::newRow("output in a nested object") << end + q("'duration':{'stdout':'kept','aggregated_output':'nested'},'aggregated_output':'top'");
        QTest::newRow("other kind keeps its members") << q("'type':'agent_message','message':'m','stdout':'\\u0041'");
        QTest::newRow("escaped key") << end + q("'aggregated\\u005foutput':'via escaped key','aggregated_output':'x'");
        QTest::newRow("output member twice") << end + q("'aggregated_output':'first','aggregated_output':'second'");
        QTest::newRow("empty output") << end + q("'aggregated_output':''");
        // The string is never closed, so the braces that end the line become part of it and the
        // object stays incomplete.
        QTest::newRow("unterminated") << end + q("'aggregated_output':'abc}");
        // Raw surrogates: a pair is text, a lone one spoils the line as it spoils a whole line.
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("raw surrogate pair in the output") << end + q("'aggregated_output':'a%1b%1'").arg(pair);
        // The surrogate is put in as a QChar because a lone one has no valid UTF-8 form and could
        // not be written in the literal.
        QTest::newRow("raw lone high surrogate in the output") << end + q("'aggregated_output':'a%1b'").arg(QChar(0xD83D));
        QTest::newRow("raw lone high surrogate ending the output") << end + q("'aggregated_output':'a%1'").arg(QChar(0xD83D));
        QTest::newRow("raw lone low surrogate in dropped output") << end + q("'stdout':'%1','aggregated_output':'a'").arg(QChar(0xDE00));
    }

    void commandEndDecodesAsTheWholeLine()
    {
        QFETCH(QString, msgMembers);
        const QString line = q("{'id':'msg2','msg':{") + msgMembers + QStringLiteral("}}");
        // Decoding the complete line in one go sets the expected result, so the rows need no
        // expected values of their own.
        const CodexEvent whole = CodexEvent::fromRawLine(line);

        CodexStreamParser atOnce("r");
        const QList<CodexEvent> events = atOnce.parse(line + "\n");
        CodexStreamParser byCharacter("r");
        QList<CodexEvent> piecewise;
        // One QChar at a time also separates the two halves of a surrogate pair, so the parser has
        // to join them again across calls.
        for (const QChar c : line + "\n")
            piecewise += byCharacter.parse(QString(c));

        for (const QList<CodexEvent> &got : {events, piecewise}) {
            // The parser does not hand out events of unknown type, so a line that decodes to
            // unknown must give an empty list both ways.
            if (whole.type == CodexEventType::unknown) {
                QVERIFY(got.isEmpty());
                continue;
            }
            QCOMPARE(got.size(), 1);
            QCOMPARE(got[0].type, whole.type);
            QCOMPARE(got[0].commandId, whole.commandId);
            QCOMPARE(got[0].commandOutput, whole.commandOutput);
            QCOMPARE(got[0].commandExitCode, whole.commandExitCode);
            QCOMPARE(got[0].agentMessage, whole.agentMessage);
            // No streamed outputs were set on these parsers, so there is nothing the output could
            // equal and the text has to be returned.
            QVERIFY(!got[0].commandOutputIsStreamedOutput);
        }
    }

    // The aggregated output is compared with the output streamed for the run's commands: the
    // same text is left out (the streamed chunks show it), any other text comes back whole.
    void aggregatedOutputIsComparedWithTheStreamedOutput_data()
    {
        QTest::addColumn<QString>("aggregated");
        QTest::addColumn<QString>("callId");
        QTest::addColumn<bool>("isStreamedOutput");
        QTest::addColumn<QString>("output");           // when not the streamed output
        // The JSON text decodes to "ab", a line feed and "cdé", which is what the three chunks of
        // c1 give when joined. The escapes must be decoded before comparing, as the raw texts
        // differ.
        QTest::newRow("same text") << q("ab\\ncd\\u00e9") << "c1" << true << QString();
        QTest::newRow("differs at the end") << "ab\\ncdx" << "c1" << false << "ab\ncdx";
        QTest::newRow("differs at once") << "zz" << "c1" << false << "zz";
        // A text that is only the start of the streamed one is not equal to it. Finding no
        // difference up to its end is not enough; the lengths must match too.
        QTest::newRow("shorter") << "ab\\nc" << "c1" << false << "ab\nc";
        QTest::newRow("longer") << q("ab\\ncd\\u00e9 and more") << "c1" << false << QString::fromUtf8("ab\ncd\xC3\xA9 and more");
        QTest::newRow("another command's output") << "other" << "c1" << false << "other";
        // The text equals the output of c1, but the event belongs to c3. Only the output streamed
        // under the event's own call id counts.
        QTest::newRow("same text as another command") << q("ab\\ncd\\u00e9") << "c3" << false << QString::fromUtf8("ab\ncd\xC3\xA9");
        QTest::newRow("no streamed output") << "fresh" << "c4" << false << "fresh";
    }

    void aggregatedOutputIsComparedWithTheStreamedOutput()
    {
        QFETCH(QString, aggregated);
        QFETCH(QString, callId);
        QFETCH(bool, isStreamedOutput);
        QFETCH(QString, output);
        CodexStreamParser parser("r");
        // Each entry is a call id with its chunks in order. The empty chunk in c1 and the chunk
        // borders must not matter, only the joined text.
        parser.setStreamedOutputs([] {
            return QList<CodexStreamParser::StreamedOutput>{
                {QStringLiteral("c1"), {QStringLiteral("ab\n"), QString(), QString::fromUtf8("cd\xC3\xA9")}},
                {QStringLiteral("c2"), {QStringLiteral("other")}},
                {QStringLiteral("c3"), {QStringLiteral("nothing alike")}},
            };
        });
        // The aggregated output stands before the call id, so while it is being read the parser
        // cannot yet tell which command's output it has to equal.
        const QString line = q("{'id':'msg2','msg':{'aggregated_output':'%1','call_id':'%2','stdout':'%1','type':'exec_command_end'}}")
                                 .arg(aggregated, callId);
        // The first step covers the line and its line feed, so the text arrives in one piece; the
        // second cuts it into threes.
        for (qsizetype step : {line.size() + 1, qsizetype(3)}) {
            const QString text = line + "\n";
            QList<CodexEvent> events;
            for (qsizetype at = 0; at < text.size(); at += step)
                events += parser.parse(text.mid(at, step));
            QCOMPARE(events.size(), 1);
            QCOMPARE(events[0].commandOutputIsStreamedOutput, isStreamedOutput);
            QCOMPARE(events[0].commandOutput, isStreamedOutput ? std::nullopt : std::optional<QString>(output));
            parser = CodexStreamParser("r2");  // a fresh key set for the second reading
            // The new parser has no source of streamed outputs yet, so the same list is set again.
            // Without it the "same text" row would get its output back in full.
            parser.setStreamedOutputs([] {
                return QList<CodexStreamParser::StreamedOutput>{
                    {QStringLiteral("c1"), {QStringLiteral("ab\n"), QString(), QString::fromUtf8("cd\xC3\xA9")}},
                    {QStringLiteral("c2"), {QStringLiteral("other")}},
                    {QStringLiteral("c3"), {QStringLiteral("nothing alike")}},
                };
            });
        }
    }

    // Whole lines of ordinary size are decoded where they stand; lines a piece leaves open, and
    // longer ones, by the streaming reader. Both give the same events, field for field: command
    // ends whose aggregated output equals the streamed output or not, a line just over the size
    // limit, stderr text between events.
    void wholeAndStreamedLinesGiveTheSameEvents()
    {
        const QByteArray output = "total 8\n-rw-r--r-- 1 alice staff 12 r\xC3\xA9sum\xC3\xA9.pdf\n";
        // The line feeds become JSON escapes because a raw one would end the line in the middle of
        // the string.
        const QString escaped = QString::fromUtf8(output).replace("\n", "\\n");
        QString stream;
        stream += beginLine("msg2", "c1") + "\n";
        stream += deltaLine("msg2", "c1", output.first(20)) + "\n" + deltaLine("msg2", "c1", output.sliced(20)) + "\n";
        stream += q("{'id':'msg2','msg':{'type':'exec_command_end','call_id':'c1','stdout':'%1','aggregated_output':'%1','exit_code':0}}").arg(escaped) + "\n";
        stream += "[codex:err] a warning\n";
        stream += beginLine("msg2", "c2") + "\n" + deltaLine("msg2", "c2", "partial") + "\n";
        stream += q("{'id':'msg2','msg':{'type':'exec_command_end','call_id':'c2','aggregated_output':'partial and more','exit_code':3}}") + "\n";
        // The message alone is as long as the limit, so with the JSON around it the line is over
        // it. The same text serves as the output of c3, to take a long command end down that path
        // too.
        const QString longMessage(CodexStreamParser::longestWholeLine, QLatin1Char('m'));
        stream += q("{'id':'msg2','msg':{'type':'agent_message','message':'%1'}}").arg(longMessage) + "\n";
        stream += q("{'id':'msg2','msg':{'type':'exec_command_end','call_id':'c3','stdout':'%1','aggregated_output':'%1'}}").arg(longMessage) + "\n";
        stream += QStringLiteral(R"({"id":"msg2","msg":{"type":"task_complete"}})") + "\n";

        const auto eventsInPieces = [&stream](qsizetype step) {
            CodexStreamParser parser("r");
            QStringList streamed;  // the output deltas so far, as the event handling keeps them
            // The function reads the list by reference each time it is asked, so it gives the
            // deltas received up to then. The first two belong to c1 and the rest to c2, in the
            // order of the stream; c3 is not listed, so its output comes back whole.
            parser.setStreamedOutputs([&streamed] {
                return QList<CodexStreamParser::StreamedOutput>{{QStringLiteral("c1"), streamed.mid(0, 2)},
                                                                {QStringLiteral("c2"), streamed.mid(2)}};
            });
            QStringList described;
            for (qsizetype at = 0; at < stream.size(); at += step) {
                // This form of parse() hands over each event as it is read. That matters when a
                // delta and its command end are in the same piece: the delta must be in the list
                // before the end is compared with it.
                parser.parse(stream.mid(at, step), [&](CodexEvent &&e) {
                    if (e.type == CodexEventType::execCommandOutputDelta)
                        streamed << *e.commandOutput;
                    // Each event becomes one line of text, so a whole run can be compared as a
                    // list. Long output is cut to 40 characters, but its full length is written as
                    // well, so a text that was lost or doubled further on still shows.
                    described << CodexEventTypes::rawValue(e.type) + " " + e.commandId.value_or("-") + " "
                                     + (e.commandOutputIsStreamedOutput ? "streamed" : e.commandOutput.value_or("<none>").left(40))
                                     + " " + QString::number(e.commandOutput.value_or(QString()).size()) + " "
                                     + QString::number(e.agentMessage.value_or(QString()).size()) + " "
                                     + QString::number(e.commandExitCode.value_or(-1));
                });
            }
            return described;
        };
        const QStringList whole = eventsInPieces(stream.size());
        // The warning line gives no event. The ten are three for the start of c1, its end at index
        // 3, begin, delta and end of c2 with the end at index 6, the long message, the end of c3
        // and the task end.
        QCOMPARE(whole.size(), 10);
        QVERIFY(whole[3].contains("streamed"));
        QVERIFY(whole[6].contains("partial and more"));
        for (qsizetype step : {qsizetype(1000), qsizetype(97), qsizetype(CodexStreamParser::longestWholeLine + 7)})
            QCOMPARE(eventsInPieces(step), whole);
    }

    void discardedUnfinishedLineNeverJoinsTheNextOne()
    {
        CodexStreamParser parser("r");
        // The line stops inside an output string, so the parser is left in the middle of a string
        // as well as of a line. Discarding has to reset both, or the next line would be read as
        // more output.
        QVERIFY(parser.parse(q("{'id':'msg2','msg':{'type':'exec_command_end','aggregated_output':'half")).isEmpty());
        parser.discardUnfinishedLine();
        QVERIFY(parser.pendingLine().isEmpty());
        const auto events = parser.parse(QStringLiteral(R"({"id":"msg3","msg":{"type":"task_complete"}})") + "\n");
        QCOMPARE(kinds(events), QList<CodexEventType>{CodexEventType::taskFinished});
    }

    // Text passed over (what the log held before a new request) never joins the text read after
    // it: the first whole line after it is read, a line it leaves open is dropped.
    void skippedTextNeverJoinsTheTextAfterIt_data()
    {
        QTest::addColumn<QString>("readBefore");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("readAfter");
        QTest::addColumn<QStringList>("messages");
        const QString oldLine = q("{'id':'msg2','msg':{'type':'agent_message','message':'old'}}");
        const QString newLine = q("{'id':'msg3','msg':{'type':'agent_message','message':'new'}}");
        QTest::newRow("skipped text ends a begun line") << oldLine.first(30) << oldLine.sliced(30) + "\n"
                                                        << newLine + "\n" << QStringList{"new"};
        // The text read afterwards starts with the rest of a line whose beginning was skipped.
        // That rest is dropped up to its line feed, and reading starts with the line after it.
        QTest::newRow("skipped text leaves a line open") << QString() << oldLine.first(30)
                                                         << oldLine.sliced(30) + "\n" + newLine + "\n" << QStringList{"new"};
        // The old line starts before the skipped text and ends after it, with no line feed in what
        // is skipped. Joining the outer parts would give a line with a hole, so all of it is
        // dropped.
        QTest::newRow("begun line runs through the skipped text") << oldLine.first(10) << oldLine.sliced(10, 10)
                                                                  << oldLine.sliced(20) + "\n" + newLine + "\n"
                                                                  << QStringList{"new"};
        QTest::newRow("whole lines skipped") << QString() << oldLine + "\n" << newLine + "\n" << QStringList{"new"};
        // Skipping empty text must change nothing: the begun line stays open and its rest
        // completes it, so "old" is the one row where the old message arrives.
        QTest::newRow("nothing skipped") << oldLine.first(30) << QString() << oldLine.sliced(30) + "\n"
                                         << QStringList{"old"};
    }

    void skippedTextNeverJoinsTheTextAfterIt()
    {
        QFETCH(QString, readBefore);
        QFETCH(QString, skipped);
        QFETCH(QString, readAfter);
        QFETCH(QStringList, messages);
        CodexStreamParser parser("r");
        // The text read before never holds a full line, so it gives no events, and whatever is
        // read later comes from after the skip.
        QVERIFY(parser.parse(readBefore).isEmpty());
        parser.skip(skipped);
        QStringList read;
        for (const CodexEvent &event : parser.parse(readAfter))
            read << event.agentMessage.value_or(QString());
        QCOMPARE(read, messages);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CodexStreamParserTest)
#include "tst_codex_stream_parser.moc"
