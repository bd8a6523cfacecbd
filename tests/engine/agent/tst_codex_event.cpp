/*
 * Checks how one line of agent output becomes a CodexEvent: which kind it gets, which fields are
 * filled and what becomes of malformed input. The early tests pin the results of
 * CodexEvent::fromRawLine with explicit expected values. The large table then uses that decoder as
 * the reference: CodexEventDecoder, and the streaming scanner in front of it, must give the same
 * description of the same line. A change to the rules therefore belongs in the early tests first,
 * since the comparison only proves agreement. Each slot ending in _data fills the rows for the
 * slot of the same name.
 */
#include <QtTest>
#include <QJsonArray>
#include <QJsonDocument>

#include "CodexEvent.h"
#include "CodexEventDecoder.h"
#include "CodexEventType.h"
#include "Diagnostics.h"
#include "EventDecodings.h"

namespace {

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Stands for an absent id in the tables. It must equal what orNone gives for an empty optional,
// which keeps "no id" apart from an id that is the empty string.
QString none()
{
    return QStringLiteral("<none>");
}

using EventDecodings::describe;
using EventDecodings::orNone;

// JSON written with single quotes for readability: each becomes a double quote.
QString q(const char *text)
{
    // Since every single quote is replaced, the text cannot hold an apostrophe. Backslashes pass
    // through: '\\n' in the C++ source reaches the decoder as the two-character JSON escape, not
    // as a line feed.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

} // namespace

class CodexEventTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others, so diagnostics are already off when the
    // broken lines below are decoded.
    void initTestCase() { Diagnostics::setEnabled(false); }

    void kindsRoundTripThroughTheirRawValuesInOrder()
    {
        const QList<CodexEventType> &all = CodexEventTypes::allCases();
        // A new kind has to change this count, and unknown has to stay last.
        QCOMPARE(all.size(), 15);
        QCOMPARE(all.first(), CodexEventType::taskStarted);
        QCOMPARE(all.last(), CodexEventType::unknown);
        // Also catches two kinds that share a raw value: the lookup can return only one of them,
        // so the other fails here.
        for (CodexEventType type : all)
            QCOMPARE(CodexEventTypes::fromRawValue(CodexEventTypes::rawValue(type)), type);
        QCOMPARE(CodexEventTypes::rawValue(CodexEventType::execCommandOutputDelta), QString("exec_command_output_delta"));
        // The agent's "task_complete" is no raw value; it is mapped to taskFinished while an event
        // is decoded, as the table below shows. The lookup itself is exact, so a capital letter or
        // an empty name finds nothing.
        QVERIFY(!CodexEventTypes::fromRawValue(u"task_complete").has_value());
        QVERIFY(!CodexEventTypes::fromRawValue(u"Delta").has_value());
        QVERIFY(!CodexEventTypes::fromRawValue(u"").has_value());
    }

    void decodesTheKindAndId_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<CodexEventType>("type");
        QTest::addColumn<QString>("id");

        using T = CodexEventType;
        QTest::newRow("task started") << R"({"id":"msg2","msg":{"type":"task_started"}})" << T::taskStarted << "msg2";
        QTest::newRow("task_complete read as task_finished") << R"({"id":"msg2","msg":{"type":"task_complete","last_agent_message":"x"}})" << T::taskFinished << "msg2";
        QTest::newRow("task_finished") << R"({"id":"a","msg":{"type":"task_finished"}})" << T::taskFinished << "a";
        // An empty id is present, not absent, so the expected text is "" and not the marker.
        QTest::newRow("session_configured read as provider_config") << R"({"id":"","msg":{"type":"session_configured","model":"m"}})" << T::providerConfig << "";
        QTest::newRow("token count") << R"({"id":"x","msg":{"type":"token_count","info":null}})" << T::tokenCount << "x";
        // A kind that is not in the list still keeps its id, unlike a line that cannot be parsed.
        QTest::newRow("kind outside the list") << R"({"id":"x","msg":{"type":"agent_reasoning"}})" << T::unknown << "x";
        // An id of the wrong type counts as absent and does not spoil the kind.
        QTest::newRow("numeric id") << R"({"id":7,"msg":{"type":"retry"}})" << T::retry << none();
        QTest::newRow("no id") << R"({"msg":{"type":"delta","content":"a"}})" << T::delta << none();
        // Without a type inside msg, the top-level keys decide. The mere presence of provider is
        // enough, as its value here is null.
        QTest::newRow("top-level provider wins over msg without type") << R"({"id":"p","provider":null,"msg":{}})" << T::providerConfig << "p";
        // The approval key outranks a top-level type that would otherwise give agentMessage.
        QTest::newRow("top-level approval") << R"({"approval":"never","type":"agent_message"})" << T::providerConfig << none();
        // A prompt key also outranks the top-level type, but leads to unknown.
        QTest::newRow("top-level prompt") << R"({"prompt":"x","type":"agent_message"})" << T::unknown << none();
        QTest::newRow("top-level type") << R"({"type":"agent_message"})" << T::agentMessage << none();
        // A msg whose type is not a string is treated like one without a type, so the outer
        // "error" is used.
        QTest::newRow("msg type is a number: top-level keys") << R"({"type":"error","msg":{"type":3,"message":"m"}})" << T::error << none();
        QTest::newRow("msg is a string: top-level keys") << R"({"msg":"task_started","type":"retry"})" << T::retry << none();
        QTest::newRow("top-level type not a string") << R"({"type":5})" << T::unknown << none();
        QTest::newRow("empty object") << "{}" << T::unknown << none();
    }

    void decodesTheKindAndId()
    {
        QFETCH(QString, line);
        QFETCH(CodexEventType, type);
        QFETCH(QString, id);
        const CodexEvent event = CodexEvent::fromRawLine(line);
        QCOMPARE(event.type, type);
        QCOMPARE(orNone(event.id), id);
        QCOMPARE(event.rawContent, line);
        // The line carries no time; the event is stamped when it is decoded. Five seconds leave
        // room for a slow machine.
        QVERIFY(qAbs(event.timestamp.msecsTo(QDateTime::currentDateTime())) < 5000);
    }

    void readsTheFieldsOfEachKind()
    {
        CodexEvent e = CodexEvent::fromRawLine(R"({"msg":{"type":"delta","content":"Hel"}})");
        QCOMPARE(orNone(e.deltaContent), QString("Hel"));

        // The same JSON key call_id fills toolCallId for the tool kinds but commandId for the exec
        // kinds, and command is read as one string here and as a list there.
        e = CodexEvent::fromRawLine(R"({"msg":{"type":"tool_call","call_id":"t1","command":"ls -la"}})");
        QCOMPARE(orNone(e.toolCallId), QString("t1"));
        QCOMPARE(orNone(e.toolCommand), QString("ls -la"));

        e = CodexEvent::fromRawLine(R"({"msg":{"type":"tool_log","call_id":"t1","output":"out"}})");
        QCOMPARE(orNone(e.toolOutput), QString("out"));

        e = CodexEvent::fromRawLine(R"({"msg":{"type":"stream_error","message":"retrying 1/5"}})");
        QCOMPARE(orNone(e.errorMessage), QString("retrying 1/5"));

        e = CodexEvent::fromRawLine(R"({"msg":{"type":"agent_message","message":"Done."}})");
        QCOMPARE(orNone(e.agentMessage), QString("Done."));

        e = CodexEvent::fromRawLine(R"({"msg":{"type":"task_complete"}})");
        QCOMPARE(e.isComplete, std::optional<bool>(true));

        e = CodexEvent::fromRawLine(R"({"id":"msg2","msg":{"type":"exec_command_begin","call_id":"c1","command":["bash","-lc","ls /tmp"],"cwd":"/h"}})");
        QCOMPARE(orNone(e.commandId), QString("c1"));
        QCOMPARE(e.commandArray, std::optional<QList<QString>>(QList<QString>{"bash", "-lc", "ls /tmp"}));

        // The literal is raw, so the decoder sees a JSON escape between a and b and has to turn it
        // into a real line feed.
        e = CodexEvent::fromRawLine(R"({"msg":{"type":"exec_command_end","call_id":"c1","aggregated_output":"a\nb","exit_code":0}})");
        QCOMPARE(orNone(e.commandOutput), QString("a\nb"));
        QCOMPARE(e.commandExitCode, std::optional<qint64>(0));

        // Fields of other kinds stay none.
        QVERIFY(!e.deltaContent && !e.agentMessage && !e.isComplete && !e.commandArray);

        // A missing field leaves its optional empty but does not change the kind.
        e = CodexEvent::fromRawLine(R"({"msg":{"type":"agent_message"}})");
        QCOMPARE(e.type, CodexEventType::agentMessage);
        QVERIFY(!e.agentMessage);
    }

    void keysOfTheWrongTypeCountAsAbsent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("exit code 1.5") << R"({"msg":{"type":"exec_command_end","call_id":"c","exit_code":1.5}})";
        QTest::newRow("exit code string") << R"({"msg":{"type":"exec_command_end","call_id":"c","exit_code":"0"}})";
        QTest::newRow("exit code bool") << R"({"msg":{"type":"exec_command_end","call_id":"c","exit_code":true}})";
        // A whole number, but far beyond the range of qint64, so it must be dropped rather than
        // cut down.
        QTest::newRow("exit code huge") << R"({"msg":{"type":"exec_command_end","call_id":"c","exit_code":1e300}})";
        QTest::newRow("command not a list") << R"({"msg":{"type":"exec_command_begin","call_id":"c","command":"ls"}})";
        // One element that is not a string discards the whole list; "ls" alone is not kept.
        QTest::newRow("command with a number") << R"({"msg":{"type":"exec_command_begin","call_id":"c","command":["ls",1]}})";
    }

    void keysOfTheWrongTypeCountAsAbsent()
    {
        QFETCH(QString, line);
        const CodexEvent e = CodexEvent::fromRawLine(line);
        QVERIFY(e.type == CodexEventType::execCommandEnd || e.type == CodexEventType::execCommandBegin);
        QCOMPARE(orNone(e.commandId), QString("c"));
        // Both fields are checked for both kinds: one is absent because its value has the wrong
        // type, the other because it belongs to the other kind.
        QVERIFY(!e.commandExitCode);
        QVERIFY(!e.commandArray);
    }

    void integralExitCodesAreRead()
    {
        // 2.0 has no fraction, so it counts as the integer 2, whereas 1.5 above is refused.
        QCOMPARE(CodexEvent::fromRawLine(R"({"msg":{"type":"exec_command_end","exit_code":2.0}})").commandExitCode, std::optional<qint64>(2));
        QCOMPARE(CodexEvent::fromRawLine(R"({"msg":{"type":"exec_command_end","exit_code":-1}})").commandExitCode, std::optional<qint64>(-1));
        QCOMPARE(CodexEvent::fromRawLine(R"({"msg":{"type":"exec_command_end","exit_code":143}})").commandExitCode, std::optional<qint64>(143));
    }

    void outputChunksAreBase64DecodedOnlyWhenThatGivesUtf8_data()
    {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<QString>("output");

        const QByteArray euro = "price: \xE2\x82\xAC 5\n";
        QTest::newRow("plain text of Base64") << base64("hello\n") << "hello\n";
        QTest::newRow("multi-byte characters") << base64(euro) << QString::fromUtf8(euro);
        // The literal is split because a hex escape takes in as many hex digits as follow, and b
        // is one of them.
        QTest::newRow("U+2028 inside") << base64("a\xE2\x80\xA8" "b") << QString::fromUtf8("a\xE2\x80\xA8" "b");
        QTest::newRow("empty chunk") << "" << "";
        // Text that fails the strict Base64 check is passed on as it stands. The next rows fail it
        // through a line break, a length of 7 that is no multiple of 4, characters of the URL-safe
        // alphabet, and padding before the end.
        QTest::newRow("not Base64") << "ls: cannot access" << "ls: cannot access";
        QTest::newRow("Base64 with a line break") << "aGVs\nbG8=" << "aGVs\nbG8=";
        QTest::newRow("Base64 without padding") << "aGVsbG8" << "aGVsbG8";
        QTest::newRow("URL alphabet") << "-_-_" << "-_-_";
        QTest::newRow("padding in the middle") << "aG==bG8=" << "aG==bG8=";
        // The two bytes encode to "4oI=", which is proper Base64, but they are only the start of a
        // three-byte character. The chunk therefore stays encoded instead of yielding a
        // replacement character.
        QTest::newRow("bytes cut mid-character") << base64("\xE2\x82") << base64("\xE2\x82");
        // The length is given because the bytes contain a NUL, at which a plain C string would
        // end.
        QTest::newRow("binary bytes") << base64(QByteArray("\xff\xfe\x00\x01", 4)) << base64(QByteArray("\xff\xfe\x00\x01", 4));
        // Decodes to the bytes 69 B7 1D. B7 can only continue a character and nothing opens one
        // before it, so the word is kept as text.
        QTest::newRow("word that is Base64 of non-UTF-8") << "abcd" << "abcd";
        // Plain output that happens to be Base64 of valid UTF-8 cannot be told from an encoded
        // chunk, and is decoded.
        QTest::newRow("word that is Base64 of UTF-8") << "QUJD" << "ABC";
    }

    void outputChunksAreBase64DecodedOnlyWhenThatGivesUtf8()
    {
        QFETCH(QString, chunk);
        QFETCH(QString, output);
        // Wraps the chunk in a JSON array, then cuts off the two brackets. What is left is a
        // quoted JSON string with its escapes in place, so a chunk with a line break still makes a
        // valid line.
        const QString line = QStringLiteral(R"({"id":"msg2","msg":{"type":"exec_command_output_delta","call_id":"c1","stream":"stdout","chunk":%1}})")
                                 .arg(QString::fromUtf8(QJsonDocument(QJsonArray{chunk}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
        const CodexEvent e = CodexEvent::fromRawLine(line);
        QCOMPARE(e.type, CodexEventType::execCommandOutputDelta);
        QCOMPARE(orNone(e.commandOutput), output);
        QCOMPARE(CodexEvent::decodeOutputChunk(chunk), output);
    }

    void badInputBecomesUnknownWithoutId_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << "";
        QTest::newRow("not JSON") << "hello world";
        // The closing braces are missing. The id could be read, yet it must not be reported from a
        // line that does not parse.
        QTest::newRow("broken JSON") << R"({"id":"msg2","msg":{"type":"task_started")";
        QTest::newRow("trailing garbage") << R"({"id":"a","msg":{"type":"task_started"}} x)";
        // This row and the three after it are valid JSON, but not objects.
        QTest::newRow("array") << R"([{"id":"a"}])";
        QTest::newRow("string") << R"("task_started")";
        QTest::newRow("number") << "42";
        QTest::newRow("null") << "null";
        // Half of a surrogate pair has no valid UTF-8 form.
        QTest::newRow("lone surrogate") << QStringLiteral("{\"id\":\"a\",\"msg\":{\"type\":\"delta\",\"content\":\"") + QChar(0xD800) + QString("\"}}");
        // The bytes FF FE are not UTF-8, so fromUtf8 has already replaced them before the decoder
        // sees the line.
        QTest::newRow("replacement characters") << QString::fromUtf8("{\"id\":\"\xff\xfe\"");
        QTest::newRow("control bytes") << QString::fromLatin1(QByteArray("{\x01\x02\x00}", 5));
        // Two million characters in a string that is never closed: the decoder has to reach the
        // end before it can refuse the line.
        QTest::newRow("huge broken line") << "{\"id\":\"" + QString(2'000'000, QLatin1Char('x'));
    }

    void badInputBecomesUnknownWithoutId()
    {
        QFETCH(QString, line);
        const CodexEvent e = CodexEvent::fromRawLine(line);
        QCOMPARE(e.type, CodexEventType::unknown);
        QVERIFY(!e.id);
        // The text is kept even when nothing could be read from it.
        QCOMPARE(e.rawContent, line);
    }

    // The fast decoder gives what the whole-line decoder gives, field for field, for the common
    // lines and for every awkward one it must either read the same way or hand over.
    void fastDecoderAgreesWithTheWholeLineDecoder_data()
    {
        QTest::addColumn<QString>("line");
        // Six bytes: "cut ", then the first two of the euro sign's three.
        const QByteArray euro("cut \xE2\x82", 6);
        QTest::newRow("session") << q("{'id':'','msg':{'type':'session_configured','model':'gpt-4o-mini','history_log_id':1}}");
        QTest::newRow("begin") << q("{'id':'msg2','msg':{'type':'exec_command_begin','call_id':'c1','command':['bash','-lc','ls ~'],'cwd':'/h','parsed_cmd':[{'type':'ls','cmd':'ls'}]}}");
        QTest::newRow("delta") << q("{'id':'msg2','msg':{'type':'exec_command_output_delta','call_id':'c1','stream':'stdout','chunk':'%1'}}").arg(base64("h\xC3\xA9llo\n"));
        QTest::newRow("delta cut character") << q("{'id':'msg2','msg':{'type':'exec_command_output_delta','call_id':'c1','stream':'stderr','chunk':'%1'}}").arg(base64(euro));
        QTest::newRow("delta not base64") << q("{'id':'msg2','msg':{'type':'exec_command_output_delta','call_id':'c1','chunk':'not base64!'}}");
        QTest::newRow("delta bad padding") << q("{'id':'msg2','msg':{'type':'exec_command_output_delta','call_id':'c1','chunk':'QQ=A'}}");
        // Edge cases of length, padding and leftover bits. In "QR==" Q is 16 and R is 17, so the
        // last four bits are 0001, not zero; "QUI=" leaves no such bits and gives "AB"; "AAAA===="
        // ends in a group of nothing but padding. The last but one entry turns into "QUJDAA=="
        // once its JSON escape is resolved, so escapes must be undone before the Base64 is judged.
        for (const char *chunk : {"QR==", "QUI=", "A===", "====", "=AAA", "AB=C", "AAAA====", "QUJD", "QUJ", "QU\\/D", "QUJD\\u0041A==", "4pyFx"})
            QTest::newRow(qPrintable(QString("chunk %1").arg(chunk))) << q("{'id':'m','msg':{'type':'exec_command_output_delta','chunk':'%1'}}").arg(chunk);
        // Long chunks, decoded in blocks: one character outside the alphabet anywhere spoils them.
        const QString longChunk = base64(QByteArray("0123456789abcdefghijklmnopqrstuvwxyz\xC3\xA9\xE2\x82\xAC+/ ").repeated(5));
        QTest::newRow("long chunk") << q("{'id':'m','msg':{'type':'exec_command_output_delta','chunk':'%1'}}").arg(longChunk);
        // The chunk has 296 characters (220 bytes), so the last place is 291, just before the
        // final group with its padding. Places 15, 16 and 17 lie around a block edge. The signs @
        // and [ are the ASCII neighbours of A to Z, the grave accent and { those of a to z, and :
        // follows 9, so a range check that is off by one shows up here.
        for (int at : {0, 5, 15, 16, 17, 47, 100, int(longChunk.size()) - 5})
            for (const char *bad : {"-", "_", "=", "@", "[", "`", "{", "\\u00e9", ":", "\\u007f"})
                QTest::newRow(qPrintable(QString("long chunk with %1 at %2").arg(bad).arg(at)))
                    << q("{'id':'m','msg':{'type':'exec_command_output_delta','chunk':'%1'}}").arg(QString(longChunk).replace(at, 1, bad));
        QTest::newRow("delta empty chunk") << q("{'id':'msg2','msg':{'type':'exec_command_output_delta','call_id':'c1','chunk':''}}");
        QTest::newRow("delta chunk not a string") << q("{'id':'msg2','msg':{'type':'exec_command_output_delta','call_id':7,'chunk':[1]}}");
        QTest::newRow("end") << q("{'id':'msg2','msg':{'type':'exec_command_end','call_id':'c1','stdout':'a\\n','stderr':'','aggregated_output':'a\\n','exit_code':0,'duration':{'secs':0,'nanos':5},'formatted_output':'a'}}");
        // Chosen for number parsing: 9007199254740993 is 2 to the power 53 plus 1, which a double
        // cannot hold exactly; 18446744073709551615 is beyond qint64; 1e3 is whole although
        // written with an exponent, while -1E-2 is a fraction.
        for (const char *exit : {"2.0", "1.5", "-0", "1e3", "9007199254740993", "18446744073709551615", "123456789012345678901234567890", "-1E-2", "'3'", "true", "null"})
            QTest::newRow(qPrintable(QString("exit code %1").arg(exit))) << q("{'id':'m','msg':{'type':'exec_command_end','call_id':'c','exit_code':%1}}").arg(q(exit));
        // Overflows even a double, unlike the 1e300 above.
        QTest::newRow("huge exponent") << q("{'id':'m','msg':{'type':'exec_command_end','exit_code':1e999}}");
        QTest::newRow("message with escapes") << q("{'id':'m','msg':{'type':'agent_message','message':'a\\u00e9\\ud83d\\ude00\\n\\t\\\\ \\/ \\\"'}}");
        QTest::newRow("raw U+2028 and emoji") << QString::fromUtf8("{\"id\":\"m\",\"msg\":{\"type\":\"agent_message\",\"message\":\"a\xE2\x80\xA8\xF0\x9F\x98\x80\"}}");
        QTest::newRow("raw tab in a string") << "{\"id\":\"m\",\"msg\":{\"type\":\"agent_message\",\"message\":\"a\tb\"}}";
        // Nothing reads x into an event, but an error inside it can still make the whole line
        // invalid. The fast decoder therefore cannot jump over skipped values unseen; the rows
        // below with a bad escape, number or atom test the same.
        QTest::newRow("raw control character in a skipped value") << "{\"id\":\"m\",\"msg\":{\"type\":\"task_started\",\"x\":\"a\x01\"}}";
        QTest::newRow("unknown escape") << q("{'id':'m','msg':{'type':'agent_message','message':'\\q'}}");
        QTest::newRow("unknown escape in a skipped value") << q("{'id':'m','msg':{'type':'task_started','x':'\\q'}}");
        QTest::newRow("lone surrogate escape") << q("{'id':'m','msg':{'type':'agent_message','message':'\\ud800x'}}");
        QTest::newRow("lone low surrogate escape") << q("{'id':'m','msg':{'type':'agent_message','message':'\\udc00'}}");
        // The surrogate is put in afterwards because q() reads UTF-8, which cannot express it. The
        // message is the only x in the line.
        QTest::newRow("lone surrogate character") << q("{'id':'m','msg':{'type':'agent_message','message':'x'}}").replace("x", QString(QChar(0xD800)));
        QTest::newRow("bad number in a skipped value") << q("{'id':'m','msg':{'type':'task_started','x':01}}");
        QTest::newRow("bad atom in a skipped value") << q("{'id':'m','msg':{'type':'task_started','x':nul}}");
        QTest::newRow("bad atom in a skipped array") << q("{'id':'m','msg':{'type':'task_started','x':[tru]}}");
        QTest::newRow("trailing garbage") << q("{'id':'m','msg':{'type':'task_started'}} x}");
        QTest::newRow("two objects") << q("{'id':'m'} {'msg':{'type':'task_started'}}");
        QTest::newRow("extra closing brace") << q("{'id':'m','msg':{'type':'task_started'}}}");
        QTest::newRow("missing comma") << q("{'id':'m' 'msg':{'type':'task_started'}}");
        QTest::newRow("trailing comma") << q("{'id':'m','msg':{'type':'task_started'},}");
        QTest::newRow("spaces everywhere") << q("{ 'id' : 'm' ,\t'msg' : { 'type' : 'task_complete' } }");
        QTest::newRow("id a number") << q("{'id':5,'msg':{'type':'task_started'}}");
        // Here and in the next four rows a key is repeated. Which value wins is the whole-line
        // decoder's choice, and the fast one has to make the same.
        QTest::newRow("id twice") << q("{'id':'a','id':'b','msg':{'type':'task_started'}}");
        QTest::newRow("type twice") << q("{'id':'a','msg':{'type':'agent_message','type':'error','message':'x'}}");
        QTest::newRow("message twice") << q("{'id':'a','msg':{'type':'agent_message','message':'one','message':'two'}}");
        QTest::newRow("msg twice") << q("{'id':'a','msg':{'type':'task_started'},'msg':{'type':'error'}}");
        QTest::newRow("unread member twice") << q("{'id':'a','msg':{'type':'task_started','x':1,'x':2}}");
        // The escapes spell "id" and "type", so keys must be compared after unescaping.
        QTest::newRow("escaped key") << q("{'\\u0069d':'a','msg':{'typ\\u0065':'agent_message','message':'m'}}");
        QTest::newRow("msg type a number") << q("{'id':'a','msg':{'type':5},'type':'agent_message'}");
        QTest::newRow("msg a string") << q("{'id':'a','msg':'task_started','provider':null}");
        QTest::newRow("msg an array") << q("{'id':'a','msg':[{'type':'task_started'}],'type':'delta'}");
        QTest::newRow("prompt") << q("{'prompt':'x','type':'agent_message'}");
        QTest::newRow("approval") << q("{'approval':{},'prompt':1}");
        QTest::newRow("top-level type") << q("{'type':'token_count'}");
        QTest::newRow("unknown kind") << q("{'id':'a','msg':{'type':'reasoning','text':'t'}}");
        QTest::newRow("task_finished by name") << q("{'id':'a','msg':{'type':'task_finished'}}");
        QTest::newRow("empty object") << "{}";
        QTest::newRow("command with a number") << q("{'id':'a','msg':{'type':'exec_command_begin','call_id':'c','command':['ls',1]}}");
        QTest::newRow("command empty") << q("{'id':'a','msg':{'type':'exec_command_begin','call_id':'c','command':[]}}");
        QTest::newRow("command a string") << q("{'id':'a','msg':{'type':'tool_call','call_id':'c','command':'ls'}}");
        QTest::newRow("tool log") << q("{'id':'a','msg':{'type':'tool_log','call_id':'c','output':'o'}}");
        QTest::newRow("delta content") << q("{'id':'a','msg':{'type':'delta','content':'more'}}");
        QTest::newRow("stream error") << q("{'id':'a','msg':{'type':'stream_error','message':'retrying'}}");
        // The brackets balance in this row and the next, so only a limit on depth can make a
        // decoder refuse them, and both must then refuse alike.
        QTest::newRow("deep nesting") << "{\"id\":\"a\",\"msg\":{\"type\":\"task_started\",\"x\":" + QString(200, '[') + QString(200, ']') + "}}";
        QTest::newRow("very deep nesting") << "{\"id\":\"a\",\"msg\":{\"type\":\"task_started\",\"x\":" + QString(3000, '[') + QString(3000, ']') + "}}";
        QTest::newRow("NUL escape") << q("{'id':'a','msg':{'type':'agent_message','message':'a\\u0000b'}}");
        // The message alone is as long as the limit, so the line with the JSON around it is
        // longer.
        QTest::newRow("long line") << q("{'id':'a','msg':{'type':'agent_message','message':'%1'}}").arg(QString(CodexEventDecoder::longestFastLine, 'x'));

        // Strings are read in blocks of 8, 16 or 32 characters: each escape, and each character
        // the general decoder must judge, at every place within and across a block.
        const QString message = q("{'id':'m','msg':{'type':'agent_message','message':'%1'}}");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        // Mixes valid escapes, broken ones and raw characters. The single backslash changes its
        // meaning with its place: before a y it makes an unknown escape, at the end of the message
        // it escapes the closing quote, so the string never ends.
        const QStringList tricky{"\\n", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\r", "\\t", "\\u0041", "\\u00e9",
                                 "\\ud83d\\ude00", "\\ud83d", "\\ude00", "\\u2028", "\\x", "\\", QString(QChar(0x2028)), emoji,
                                 QString(QChar(0xD83D)), QString(QChar(0xDE00)), "\t", QString(QChar(0x1F)), QString(QChar(0x7F)),
                                 QString::fromUtf8("\xC3\xA9")};
        for (qsizetype which = 0; which < tricky.size(); ++which) {
            const QString &piece = tricky.at(which);
            // Places 0 to 34 pass the end of the widest block, 32, by two. With 24 pieces and two
            // rows for each place this makes 1680 rows.
            for (int at = 0; at <= 34; ++at) {
                const QString text = QString(at, u'x') + piece + QString(40 - at, u'y');
                QTest::newRow(qPrintable(QString("message with tricky piece %1 at %2").arg(which).arg(at))) << message.arg(text);
                // With no y after it, the piece stands directly before the closing quote, where
                // fewer characters than a full block remain.
                QTest::newRow(qPrintable(QString("message ending in tricky piece %1 after %2").arg(which).arg(at)))
                    << message.arg(QString(at, u'x') + piece);
            }
        }
        // The same pieces in the long values of a command end, which the scanner leaves out of its
        // copy: one is compared with the streamed output, the others dropped.
        const QString end = q("{'id':'m','msg':{'type':'exec_command_end','call_id':'c','%1':'%2','exit_code':0}}");
        for (const char *member : {"aggregated_output", "stdout"}) {
            for (qsizetype which = 0; which < tricky.size(); ++which) {
                // Places on both sides of the edges at 8 and 16, and the last before 32: at 31 the
                // backslash of a line feed escape ends one block and its n begins the next.
                for (int at : {0, 1, 7, 8, 15, 16, 17, 31}) {
                    const QString text = QString(at, u'x') + tricky.at(which) + QString(20, u'y');
                    // The name and the text are filled in by a single arg() call, so neither is
                    // searched for place markers.
                    QTest::newRow(qPrintable(QString("%1 with tricky piece %2 at %3").arg(member).arg(which).arg(at)))
                        << end.arg(member, text);
                }
            }
        }
        // In the first copy the line feed escape takes places 15 and 16 and the first surrogate
        // escape starts at 31, so both are split by a block edge. One copy is 52 characters long,
        // which is no multiple of 8, so the repeats shift the escapes to other places within a
        // block.
        const QString twoPieces = QString(15, u'x') + "\\n" + QString(14, u'y') + "\\ud83d" + "\\ude00" + QString(7, u'z') + "\\t";
        QTest::newRow("escapes in every block") << message.arg(twoPieces.repeated(5));
        // The emoji is two UTF-16 units, here at places 15 and 16.
        QTest::newRow("surrogate pair across a block") << message.arg(QString(15, u'x') + emoji + QString(30, u'y'));
        const QString delta = q("{'id':'m','msg':{'type':'exec_command_output_delta','call_id':'c','stream':'stdout','chunk':'%1'}}");
        const QString chunk = base64(QByteArray("seq 1 9\n1\n2\n3\n\xE2\x82\xAC\n").repeated(4));
        for (int at = 0; at < 40; at += 3) {
            // The escape stands for one slash, which is a Base64 character. The 96 characters of
            // the chunk become 97, so it is the length that no longer fits, not the alphabet.
            QTest::newRow(qPrintable(QString("chunk with an escaped slash at %1").arg(at))) << delta.arg(QString(chunk).insert(at, "\\/"));
            QTest::newRow(qPrintable(QString("chunk with a raw U+2028 at %1").arg(at))) << delta.arg(QString(chunk).insert(at, QChar(0x2028)));
        }
        // Characters outside ASCII whose low byte is in the Base64 alphabet spoil it all the same.
        for (const char16_t wide : {u'\u00e9', u'\u0141', u'\u2b41', u'\u8041', u'\uff41', u'\u0100'}) {
            // U+0141, U+2B41, U+8041 and U+FF41 all end in the byte 41, the letter A, so a check
            // made after narrowing to 8 bits would let them through. U+00E9 and U+0100 narrow to
            // E9 and 0.
            for (int at : {0, 7, 15, 16, 31, 40})
                QTest::newRow(qPrintable(QString("chunk with U+%1 at %2").arg(int(wide), 4, 16, QLatin1Char('0')).arg(at)))
                    << delta.arg(QString(chunk).replace(at, 1, QChar(wide)));
        }
        // Unescaped this is "QQ==", the Base64 of "A".
        QTest::newRow("chunk with every character escaped") << delta.arg(QString("\\u0051\\u0051==")) ;
        QTest::newRow("id with escapes") << q("{'id':'m\\n\\u0041','msg':{'type':'task_started'}}");
        // The escape is an underscore, so the kind is agent_message after all; in the next row the
        // name ends in a line feed and is a different string.
        QTest::newRow("type with escapes") << q("{'id':'m','msg':{'type':'agent\\u005fmessage','message':'x'}}");
        QTest::newRow("type with a short escape") << q("{'id':'m','msg':{'type':'agent_message\\n','message':'x'}}");
        QTest::newRow("raw U+2028 in a key") << q("{'id':'m','msg':{'type':'task_started','a%1b':'x'}}").arg(QChar(0x2028));
        QTest::newRow("msg without type") << q("{'id':'m','msg':{'message':'x'},'type':'agent_message'}");
        QTest::newRow("msg empty") << q("{'id':'m','msg':{},'provider':'p'}");
        QTest::newRow("nested object in msg") << q("{'id':'m','msg':{'type':'task_started','x':{'y':'z'}}}");
        QTest::newRow("unterminated string") << q("{'id':'m','msg':{'type':'agent_message','message':'x}");
        // The backslash takes the brace as its escaped character, so the string is still open when
        // the line ends.
        QTest::newRow("backslash before the end") << q("{'id':'m','msg':{'type':'agent_message','message':'x\\}");
        QTest::newRow("colon missing") << q("{'id':'m','msg':{'type' 'agent_message'}}");
        QTest::newRow("comma before the end of msg") << q("{'id':'m','msg':{'type':'task_started',}}");
        QTest::newRow("no members after a comma") << q("{'id':'m',}");
        QTest::newRow("space and line feed between tokens") << q("{ 'id':'m' ,\n'msg':{\r'type' :'task_started' } }");
        // JSON allows space, tab, line feed and carriage return between tokens, but not a form
        // feed.
        QTest::newRow("form feed between tokens") << q("{'id':'m',\f'msg':{'type':'task_started'}}");
        QTest::newRow("stdout and stderr strings") << q("{'id':'m','msg':{'type':'exec_command_output_delta','call_id':'c','stream':'stderr','chunk':'%1','stdout':'a\\nb'}}").arg(base64("err"));
    }

    void fastDecoderAgreesWithTheWholeLineDecoder()
    {
        QFETCH(QString, line);
        CodexEventDecoder decoder;
        const CodexEvent whole = CodexEvent::fromRawLine(line);
        const QString expected = describe(whole);
        QCOMPARE(describe(decoder.decode(line)), expected);
        // Shows state left over from the first pass, which a decoder made afresh for each line
        // would hide.
        QCOMPARE(describe(decoder.decode(line)), expected);  // a reused decoder too

        // The streaming scanner in front of the fast decoder, the line cut into pieces of every
        // kind: one character (each state carried across a cut), a few, and whole.
        if (!EventDecodings::isScannable(line))
            return;
        // The raw text is left out of this comparison because the scanner does not copy the long
        // values, so its text can differ from the line while the fields must not.
        const QString expectedFields = describe(whole, EventDecodings::Raw::ignored);
        // The last size is larger than the line, so the line goes in as one piece. The decoder is
        // the one already used above, so the scanner's results must not depend on what it decoded
        // before.
        for (const qsizetype pieceSize : {qsizetype(1), qsizetype(3), qsizetype(7), qsizetype(64), line.size() + 1})
            QCOMPARE(describe(EventDecodings::scanAndDecode(line, pieceSize, decoder), EventDecodings::Raw::ignored), expectedFields);
    }

    void hugeValidLinesDecode()
    {
        const QString output(1'000'000, QLatin1Char('y'));
        const QString line = QStringLiteral(R"({"id":"m","msg":{"type":"exec_command_end","call_id":"c","aggregated_output":"%1"}})").arg(output);
        const CodexEvent e = CodexEvent::fromRawLine(line);
        QCOMPARE(e.type, CodexEventType::execCommandEnd);
        // Only the sizes are compared, which keeps a million characters out of a failure message.
        QCOMPARE(e.commandOutput->size(), output.size());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CodexEventTest)
#include "tst_codex_event.moc"
