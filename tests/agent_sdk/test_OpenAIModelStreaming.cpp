/*
 * Scripted replies from a local HTTP server are fed to OpenAIModel::getStreamedResponse, and the
 * tests compare the events given to the callback, the response returned or the error thrown. The
 * helpers stack up: JSON payloads are built first, then framed as server-sent events, then handed
 * to the server as body pieces or written by hand to the connection. Events are flattened to
 * strings so that a whole sequence can be compared in one step. Most tests run through one helper
 * that returns events and response together; those that need the request, the time limits or the
 * events before a failure set up their own server and model.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "LocalHttpServer.h"

#include <agent_sdk/OpenAIModel.h>

using namespace agent_sdk;
using agent_sdk_test::LocalHttpServer;
using agent_sdk_test::ScriptedReply;
using nlohmann::json;

namespace {

// Builds the JSON text of one chunk with a single choice at index 0. The default finish reason is
// written as an explicit JSON null, not left out, so ordinary pieces carry "finish_reason":null
// and only tests that pass a reason close the choice.
std::string chunk(const json& delta, const json& finishReason = nullptr)
{
    return json{{"id", "chatcmpl-1"}, {"object", "chat.completion.chunk"}, {"created", 1}, {"model", "m"},
                {"choices", json::array({{{"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}})}}
        .dump();
}
std::string contentChunk(const std::string& text)
{
    return chunk({{"content", text}});
}
// The blank line made by the two line feeds is what closes a server-sent event. Event texts can
// therefore be joined in one body piece and still be told apart: event("x") + event("y") is two
// events. A payload with a line feed in it would break this framing.
std::string event(const std::string& payload)
{
    return "data: " + payload + "\n\n";
}
// Already framed, so it can be a body piece of its own or be appended to other events.
const std::string done = event("[DONE]");

ModelSettings modelNamed(const std::string& name)
{
    ModelSettings settings;
    settings.modelName = name;
    return settings;
}

// The events a stream gave, written compactly: "A" for content, "call:name{params}" for a tool call,
// "end" for the end.
std::string describe(const ModelStreamEvent& streamEvent)
{
    // A tool call is written with its id between "call:" and the name: id "c1", name "t" and no
    // parameters give "call:c1:t{}", and an empty id leaves two colons in a row, as in
    // "call::t{}". The parameters are dumped as compact JSON, so expected strings must hold no
    // spaces between tokens.
    switch (streamEvent.kind()) {
    case ModelStreamEvent::Kind::content:
        return streamEvent.contentText();
    case ModelStreamEvent::Kind::toolCall:
        return "call:" + streamEvent.toolCallValue().id() + ":" + streamEvent.toolCallValue().name()
            + json(streamEvent.toolCallValue().parameters()).dump();
    case ModelStreamEvent::Kind::end:
        return "end";
    }
    // Reached only for a kind outside the three cases; the odd text then shows up as a mismatch in
    // the compared events.
    return "?";
}

struct StreamOutcome {
    std::vector<std::string> events;
    // Starts as an empty answer and is replaced once the call has returned.
    ModelResponse response{""};
};

// Runs one streamed call against a server that sends the given body pieces, and returns what the
// callback saw together with the final response. If the call throws, the collected events are lost
// with the local outcome, so tests that check what arrived before an error keep their own event
// list outside the try block.
StreamOutcome stream(const std::vector<std::string>& bodyPieces)
{
    // Declared before the model, so the server is still there for the whole call and is destroyed
    // last.
    LocalHttpServer server({ScriptedReply::eventStream(bodyPieces)});
    OpenAIModel model("test-key-0", server.baseUrl());
    StreamOutcome outcome;
    ModelSettings settings;
    settings.modelName = "m";
    outcome.response = model.getStreamedResponse({Message::user("Hi")}, settings, [&](const ModelStreamEvent& e) {
        outcome.events.push_back(describe(e));
    });
    return outcome;
}

using Events = std::vector<std::string>;

TEST(OpenAIModelStreaming, DeliversContentPiecesAndTheEndAndSumsThemUp)
{
    // "A" has a body piece to itself while "B" and "C" share one. The expected four events show
    // that events are split at blank lines and not at the borders of the body pieces.
    LocalHttpServer server(
        {ScriptedReply::eventStream({event(contentChunk("A")), event(contentChunk("B")) + event(contentChunk("C")), done})});
    OpenAIModel model("key-s", server.baseUrl());
    ModelSettings settings;
    settings.modelName = "gpt-4";
    Events events;
    const ModelResponse response = model.getStreamedResponse(
        {Message::user("Hi")}, settings, [&](const ModelStreamEvent& e) { events.push_back(describe(e)); });
    EXPECT_EQ(events, (Events{"A", "B", "C", "end"}));
    EXPECT_EQ(response.content(), "ABC");
    EXPECT_TRUE(response.toolCalls().empty());
    // No chunk of this stream carries a usage object, so the response must report none and not a
    // count of zero.
    EXPECT_FALSE(response.usage().has_value());

    // An assertion that stops the test, because the lines below index the first request. The exact
    // count also shows that the call was sent once.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/v1/chat/completions");
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer key-s");
    // Both sides are parsed before the comparison, so key order and spacing do not matter, but a
    // missing or an extra field in the request does.
    EXPECT_EQ(json::parse(server.requests()[0].body),
              json::parse(R"({"model":"gpt-4","messages":[{"role":"user","content":"Hi"}],"stream":true})"));
}

TEST(OpenAIModelStreaming, ReadsEveryLineEndAndDataFormOfTheEventStream)
{
    // The pieces cover CRLF line ends, lone CR line ends with no space after "data:", and an event
    // with a comment and other fields around its data. In the fourth piece two data lines are
    // joined by a line feed, which falls between two members of the JSON object, where it is mere
    // whitespace, so the joined text parses and gives "D".
    const auto outcome = stream({"data: " + contentChunk("A") + "\r\n\r\n",
                                 "data:" + contentChunk("B") + "\r\r",
                                 ": comment\nevent: message\nid: 3\nretry: 5\ndata: " + contentChunk("C") + "\n\n",
                                 // one chunk written over two data lines
                                 "data: {\"id\":\"x\",\"object\":\"o\",\"created\":1,\"model\":\"m\",\n"
                                 "data: \"choices\":[{\"index\":0,\"delta\":{\"content\":\"D\"}}]}\n\n",
                                 "data: [DONE]\r\n\r\n"});
    EXPECT_EQ(outcome.events, (Events{"A", "B", "C", "D", "end"}));
    EXPECT_EQ(outcome.response.content(), "ABCD");
}

TEST(OpenAIModelStreaming, SkipsWhatIsNotAChunkAndGoesOn)
{
    // In order: broken JSON, an object without "model", a chunk with no choices, a chunk with
    // empty text, and a delta with only a role. None of them may give an event, not even an empty
    // one, or end the call before "ok" arrives.
    const auto outcome = stream({event("{broken"), event(R"({"id":"x","object":"o","created":1,"choices":[]})"),
                                 event(R"({"id":"x","object":"o","created":1,"model":"m","choices":[]})"),
                                 event(contentChunk("")), event(chunk({{"role", "assistant"}})),
                                 event(contentChunk("ok")), done});
    EXPECT_EQ(outcome.events, (Events{"ok", "end"}));
    EXPECT_EQ(outcome.response.content(), "ok");
}

// "[DONE]" ends the answer: what follows it, in the same piece of the body or a later one, is not
// part of it, and a second "[DONE]" gives no second end.
TEST(OpenAIModelStreaming, NothingAfterDoneIsRead)
{
    const auto laterPiece = stream({event(contentChunk("ok")), done, event(contentChunk("!")), done});
    EXPECT_EQ(laterPiece.events, (Events{"ok", "end"}));
    EXPECT_EQ(laterPiece.response.content(), "ok");

    // The error event after "[DONE]" makes this half stricter: if it were read, the call would
    // throw and no outcome would be returned at all.
    const auto samePiece = stream({event(contentChunk("ok")) + done + event(contentChunk("!")) + "event: error\n"
                                   + event(R"({"message":"late"})") + done});
    EXPECT_EQ(samePiece.events, (Events{"ok", "end"}));
    EXPECT_EQ(samePiece.response.content(), "ok");
}

using agent_sdk_test::Wire;
using agent_sdk_test::chunked;
using namespace std::chrono_literals;

// With chunked transfer encoding the body ends only at a chunk of size zero. Scripts that write by
// hand can thus leave a reply open, or go on past its last chunk, which a reply with a fixed
// length would not allow.
const std::string streamHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

// A server that keeps the connection open after "[DONE]" does not hold the call: it returns the
// whole answer at once, long before the idle time-out.
TEST(OpenAIModelStreaming, AServerThatHoldsTheConnectionAfterDoneDoesNotHoldTheCall)
{
    LocalHttpServer server({ScriptedReply::written([](Wire& wire) {
        // No zero-size chunk follows, so for HTTP the body is unfinished when the script stops
        // sending. "[DONE]" is the only sign that the answer is whole.
        wire.send(streamHead + chunked(event(contentChunk("Hel"))) + chunked(event(contentChunk("lo")) + done));
        wire.holdOpen();
    })});
    // Both limits are far longer than the exchange itself needs. A client that waited for the end
    // of the body would run into one of them and not return normally.
    OpenAIModel model("test-key-0", server.baseUrl(), nullptr, {.idleTimeout = 20s, .deadline = 30s});
    Events events;
    const ModelResponse response = model.getStreamedResponse(
        {Message::user("Hi")}, modelNamed("m"), [&](const ModelStreamEvent& e) { events.push_back(describe(e)); });
    EXPECT_EQ(events, (Events{"Hel", "lo", "end"}));
    EXPECT_EQ(response.content(), "Hello");
}

// Events reach the caller while the model still writes: the server sends the rest of the answer
// only once the caller has seen its first piece (or after a long wait, if it never does).
TEST(OpenAIModelStreaming, EventsArriveWhileTheAnswerIsStillBeingWritten)
{
    // The callback runs while the server's script waits for it, so the two sides share these flags
    // across threads. They are declared before the server because its script holds references to
    // them.
    std::atomic<bool> firstPieceSeen{false};
    std::atomic<bool> seenBeforeTheRestWasSent{false};
    LocalHttpServer server({ScriptedReply::written([&](Wire& wire) {
        wire.send(streamHead + chunked(event(contentChunk("first"))));
        // Waits at most 500 times 10 ms, about 5 seconds. A client that held events back until the
        // body's end would otherwise wait for the server while the server waited for it; with the
        // bound, the test fails instead of hanging.
        for (int waited = 0; waited < 500 && !firstPieceSeen; ++waited)
            wire.pause(10ms);
        // Has to be read before the next send. After the rest is sent, the flag would be set in
        // either case and would prove nothing.
        seenBeforeTheRestWasSent = firstPieceSeen.load();
        wire.send(chunked(event(contentChunk(" second")) + done) + "0\r\n\r\n");
    })});
    OpenAIModel model("test-key-0", server.baseUrl());
    const ModelResponse response = model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"),
                                                             [&](const ModelStreamEvent&) { firstPieceSeen = true; });
    EXPECT_TRUE(seenBeforeTheRestWasSent);
    EXPECT_EQ(response.content(), "first second");
}

// A server that drips its answer without end is given up at the deadline, however steadily the
// bytes come; the error names the deadline.
TEST(OpenAIModelStreaming, ADripIsGivenUpAtTheDeadline)
{
    LocalHttpServer server({ScriptedReply::written([](Wire& wire) {
        wire.send(streamHead + chunked(event(contentChunk("A"))));
        // Each round sends a single colon, with no line end, so bytes keep coming but no further
        // event is completed. At 50 ms a round the 10 second idle time-out is not reached, which
        // leaves the 800 ms deadline as the limit that stops the call. The loop ends once sending
        // or pausing reports false.
        while (wire.send(chunked(":")) && wire.pause(50ms)) {
        }
    })});
    OpenAIModel model("test-key-0", server.baseUrl(), nullptr, {.idleTimeout = 10s, .deadline = 800ms});
    EXPECT_EQ(model.exchangeTimes().deadline, 800ms);
    try {
        model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"), [](const ModelStreamEvent&) {});
        FAIL() << "a drip was read to its end";
    } catch (const HttpError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("went past its deadline of 800 ms"));
    }
    // A model built without explicit times has a deadline of ten minutes.
    EXPECT_EQ(OpenAIModel("k", server.baseUrl()).exchangeTimes().deadline, std::chrono::minutes(10));
}

// Trailers without end after a whole answer are cut off at the client's bound, with the error that
// names it, instead of filling the memory.
TEST(OpenAIModelStreaming, EndlessTrailersAreCutOff)
{
    LocalHttpServer server({ScriptedReply::written([](Wire& wire) {
        // The "0" line closes the chunked body and opens the trailer section, and the blank line
        // that would close that section is not sent. There is no "[DONE]" either, so the client
        // has reason to go on reading.
        wire.send(streamHead + chunked(event(contentChunk("A"))) + "0\r\n");
        // Each trailer line is 11 + 1000 + 2 = 1013 bytes, so 64 lines are still below 64 KiB
        // (65536 bytes) and the 65th goes past it.
        const std::string trailer = "X-Trailer: " + std::string(1000, 't') + "\r\n";
        while (wire.send(trailer)) {
        }
    })});
    OpenAIModel model("test-key-0", server.baseUrl());
    try {
        model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"), [](const ModelStreamEvent&) {});
        FAIL() << "endless trailers were read";
    } catch (const HttpError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("its trailers went past 64 KiB"));
    }
    // Stops the server before its counter is read, so that the number no longer changes.
    server.stop();
    // The bound of 8 MiB is far above the 64 KiB limit because bytes the server has sent may still
    // sit in socket buffers, unread by the client. It only has to show that the sending did not go
    // on without end.
    EXPECT_LT(server.writtenBytesSent(), std::size_t{8} << 20);
}

// The answer's limit counts the answer kept, not the stream's framing: an answer of 1 MiB sent in
// pieces of four characters (a reply of about 34 MB) is read whole.
TEST(OpenAIModelStreaming, TheLimitCountsTheAnswerNotTheFraming)
{
    // Packs 64 events of four characters into one piece, which makes 256 characters of answer for
    // each piece sent.
    std::string manyEvents;
    for (int i = 0; i < 64; ++i)
        manyEvents += event(contentChunk("abcd"));
    // 1048576 / 256 = 4096 pieces. With 64 events in each, that makes 262144 events, the 2^18
    // expected below. The opening event has empty text and no "[DONE]" is sent, so neither adds to
    // the count.
    const std::size_t pieces = (std::size_t{1} << 20) / (4 * 64);
    LocalHttpServer server({ScriptedReply::flood(event(contentChunk("")), manyEvents, pieces)});
    OpenAIModel model("test-key-0", server.baseUrl());
    std::size_t events = 0;
    const ModelResponse response = model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"),
                                                             [&](const ModelStreamEvent&) { ++events; });
    // Guards the test's own premise: the raw reply must be larger than the limit, or reading it
    // whole would say nothing about what the limit counts.
    EXPECT_GT(server.bodyBytesSent(), OpenAIModel::maximumReplyBytes);
    EXPECT_EQ(response.content().size(), std::size_t{1} << 20);
    EXPECT_EQ(events, std::size_t{1} << 18);
}

TEST(OpenAIModelStreaming, WithoutDoneThereIsNoEndButTheAnswerStillReturns)
{
    // The body ends normally but without "[DONE]". The missing "end" event is how a caller can
    // tell this from a finished answer, since the response itself is returned all the same.
    const auto outcome = stream({event(contentChunk("partial"))});
    EXPECT_EQ(outcome.events, (Events{"partial"}));
    EXPECT_EQ(outcome.response.content(), "partial");
}

// Builds one entry of a delta's "tool_calls". An empty id or name is left out of the JSON, as in a
// continuation fragment, while the arguments text is present even when empty. To send an id that
// is present but empty, use looseCall.
json toolFragment(int index, const std::string& arguments, const std::string& id = "", const std::string& name = "")
{
    json fragment = {{"index", index}, {"function", {{"arguments", arguments}}}};
    if (!id.empty()) {
        fragment["id"] = id;
        fragment["type"] = "function";
    }
    if (!name.empty())
        fragment["function"]["name"] = name;
    return fragment;
}

TEST(OpenAIModelStreaming, JoinsToolCallFragmentsByIndexAndAnnouncesEachCallOnceComplete)
{
    // Call 0 gets "", then {"zo, then ne":"UTC"}, which join to {"zone":"UTC"}. Its last piece
    // shares a delta with the first piece of call 1, so fragments must be sorted by index and not
    // simply appended to the call last seen. No piece of the arguments is valid JSON alone, so
    // parsing has to wait for the join.
    const auto outcome = stream({
        event(chunk({{"role", "assistant"}, {"content", "Let me check."}})),
        event(chunk({{"tool_calls", json::array({toolFragment(0, "", "call_a", "getCurrentTime")})}})),
        event(chunk({{"tool_calls", json::array({toolFragment(0, "{\"zo")})}})),
        // one delta carrying pieces of both calls
        event(chunk({{"tool_calls", json::array({toolFragment(0, "ne\":\"UTC\"}"),
                                                 toolFragment(1, "{\"city\":", "call_b", "getWeather")})}})),
        event(chunk({{"tool_calls", json::array({toolFragment(1, "\"Oslo\"}")})}})),
        event(chunk(json::object(), "tool_calls")),
        done,
    });
    // Each call appears once, whole and in index order, although call 0 came in three fragments
    // and call 1 in two.
    EXPECT_EQ(outcome.events, (Events{"Let me check.", "call:call_a:getCurrentTime{\"zone\":\"UTC\"}",
                                      "call:call_b:getWeather{\"city\":\"Oslo\"}", "end"}));
    ASSERT_EQ(outcome.response.toolCalls().size(), 2u);
    EXPECT_EQ(outcome.response.toolCalls()[0].id(), "call_a");
    EXPECT_EQ(json(outcome.response.toolCalls()[1].parameters()), json::parse(R"({"city":"Oslo"})"));
    EXPECT_EQ(outcome.response.content(), "Let me check.");
}

TEST(OpenAIModelStreaming, CallsStillOpenAtDoneOrAtTheEndOfTheBodyAreAnnounced)
{
    // No chunk here carries a finish reason, so "[DONE]" itself has to close the open call. The
    // call must be announced before "end".
    const auto atDone = stream({event(chunk({{"tool_calls", json::array({toolFragment(0, "{}", "c1", "t")})}})), done});
    EXPECT_EQ(atDone.events, (Events{"call:c1:t{}", "end"}));

    // Here only the end of the body closes the call, and no "end" event follows. The arguments are
    // a JSON array, not an object, and the call comes out with empty parameters and no error.
    const auto atEnd = stream({event(chunk({{"tool_calls", json::array({toolFragment(0, "[]", "c1", "t")})}}))});
    EXPECT_EQ(atEnd.events, (Events{"call:c1:t{}"}));
    EXPECT_EQ(atEnd.response.toolCalls().size(), 1u);
}

TEST(OpenAIModelStreaming, FragmentsWithoutIndexAreMatchedByIdOrContinueTheLastCall)
{
    // The first fragment has an id but no index, the second has neither. The second can only
    // belong to the call already open, and the two texts join to {"a":1}.
    json first = {{"id", "c1"}, {"function", {{"name", "t"}, {"arguments", "{\"a\""}}}};
    json second = {{"function", {{"arguments", ":1}"}}}};
    const auto outcome = stream({event(chunk({{"tool_calls", json::array({first})}})),
                                 event(chunk({{"tool_calls", json::array({second})}})), done});
    EXPECT_EQ(outcome.events, (Events{"call:c1:t{\"a\":1}", "end"}));
}

TEST(OpenAIModelStreaming, ANewIdAtAnIndexAlreadyUsedStartsANewCall)
{
    // All four fragments use index 0. One without an id continues the open call, while the new id
    // "c2" closes "c1" and opens another. Keyed by index alone, the texts would join to
    // {"a":1}{"b":2}, which is not one JSON value.
    const auto outcome = stream({event(chunk({{"tool_calls", json::array({toolFragment(0, "{\"a\":", "c1", "t")})}})),
                                 event(chunk({{"tool_calls", json::array({toolFragment(0, "1}")})}})),
                                 event(chunk({{"tool_calls", json::array({toolFragment(0, "{\"b\":", "c2", "u")})}})),
                                 event(chunk({{"tool_calls", json::array({toolFragment(0, "2}")})}})), done});
    EXPECT_EQ(outcome.events, (Events{"call:c1:t{\"a\":1}", "call:c2:u{\"b\":2}", "end"}));
}

class OpenAIModelStreamedCallWithoutArguments : public testing::TestWithParam<json> {};

// A tool without parameters may be called with no arguments text at all: the call has none.
TEST_P(OpenAIModelStreamedCallWithoutArguments, HasEmptyParameters)
{
    const auto outcome = stream({event(chunk({{"tool_calls", json::array({GetParam()})}})), done});
    EXPECT_EQ(outcome.events, (Events{"call:c1:t{}", "end"}));
    ASSERT_EQ(outcome.response.toolCalls().size(), 1u);
    EXPECT_TRUE(outcome.response.toolCalls()[0].parameters().empty());
}

// The arguments are in turn missing, null, empty, and only whitespace. None of these is a JSON
// object to parse, yet all four must give the same call with no parameters.
INSTANTIATE_TEST_SUITE_P(
    Fragments, OpenAIModelStreamedCallWithoutArguments,
    testing::Values(json{{"index", 0}, {"id", "c1"}, {"function", {{"name", "t"}}}},
                    json{{"index", 0}, {"id", "c1"}, {"function", {{"name", "t"}, {"arguments", nullptr}}}},
                    json{{"index", 0}, {"id", "c1"}, {"function", {{"name", "t"}, {"arguments", ""}}}},
                    json{{"index", 0}, {"id", "c1"}, {"function", {{"name", "t"}, {"arguments", " \n"}}}}));

// Also a number beyond the range of a double: the SDK's error, not the JSON library's.
TEST(OpenAIModelStreaming, JoinedArgumentsThatDoNotParseFailTheCall)
{
    // The first text is cut off before its value. The second is well-formed, but 1e400 is beyond
    // the largest double, about 1.8e308, so it fails while the number is converted.
    for (const std::string arguments : {"{\"a\":", "{\"a\":1e400}"}) {
        try {
            stream({event(chunk({{"tool_calls", json::array({toolFragment(0, arguments, "c1", "t")})}})), done});
            FAIL() << "expected invalidToolCallArguments for " << arguments;
        } catch (const OpenAIModelError& error) {
            EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::invalidToolCallArguments);
        }
    }
}

// One row of the table below. The expected events must list nothing but tool calls followed by a
// single "end", because the test derives the number of calls from the length of this list.
struct LooseToolCallCase {
    const char* name;
    std::vector<json> deltas; // one chunk each
    Events expected;
};

// GoogleTest finds this overload through the parameter's type and prints the case's name in place
// of its raw bytes. It has to stay in the same namespace as the struct.
void PrintTo(const LooseToolCallCase& test, std::ostream* out)
{
    *out << test.name;
}

class OpenAIModelLooseToolCalls : public testing::TestWithParam<LooseToolCallCase> {};

// Some compatible servers stream calls with "index": null and "id": "". Such calls are used as a
// plain reply's would be (the empty id kept), keyed by their place in the delta; a fragment that no
// name ever reaches is ignored; none of this fails the answer.
TEST_P(OpenAIModelLooseToolCalls, AreReadLikeThePlainPathReadsThem)
{
    std::vector<std::string> body;
    for (const json& delta : GetParam().deltas)
        body.push_back(event(chunk(delta)));
    body.push_back(done);
    const auto outcome = stream(body);
    EXPECT_EQ(outcome.events, GetParam().expected);
    // One less than the expected events, since the last one is "end" and not a call.
    EXPECT_EQ(outcome.response.toolCalls().size(), GetParam().expected.size() - 1);
}

// The index is present but null and the id is present but empty, which is not the same input as
// leaving both keys out.
json looseCall(const json& function)
{
    return {{"index", nullptr}, {"id", ""}, {"type", "function"}, {"function", function}};
}

// In "TwoWholeCallsInTurn" both calls stand first in their delta, and the second fragment's own
// name marks it as a new call. In "TwoCallsInPiecesSideBySide" the second delta has no names, so
// its first entry continues "w" and its second continues "t". In "ANameArrivingLaterMakesTheCall"
// the arguments sent before the name are kept: {"a": and 1} give {"a":1}.
INSTANTIATE_TEST_SUITE_P(
    Fragments, OpenAIModelLooseToolCalls,
    testing::Values(
        LooseToolCallCase{"OneWholeCall",
                          {{{"tool_calls", {looseCall({{"name", "w"}, {"arguments", "{\"city\":\"Oslo\"}"}})}}}},
                          {"call::w{\"city\":\"Oslo\"}", "end"}},
        LooseToolCallCase{"TwoCallsInOneDelta",
                          {{{"tool_calls", {looseCall({{"name", "w"}, {"arguments", "{\"city\":\"Oslo\"}"}}),
                                            looseCall({{"name", "t"}, {"arguments", "{}"}})}}}},
                          {"call::w{\"city\":\"Oslo\"}", "call::t{}", "end"}},
        LooseToolCallCase{"TwoWholeCallsInTurn",
                          {{{"tool_calls", {looseCall({{"name", "w"}, {"arguments", "{\"city\":\"Oslo\"}"}})}}},
                           {{"tool_calls", {looseCall({{"name", "w"}, {"arguments", "{\"city\":\"Rome\"}"}})}}}},
                          {"call::w{\"city\":\"Oslo\"}", "call::w{\"city\":\"Rome\"}", "end"}},
        LooseToolCallCase{"TwoCallsInPiecesSideBySide",
                          {{{"tool_calls", {looseCall({{"name", "w"}, {"arguments", "{\"city\":"}}),
                                            looseCall({{"name", "t"}, {"arguments", "{\"zone\":"}})}}},
                           {{"tool_calls", {looseCall({{"arguments", "\"Oslo\"}"}}), looseCall({{"arguments", "\"UTC\"}"}})}}}},
                          {"call::w{\"city\":\"Oslo\"}", "call::t{\"zone\":\"UTC\"}", "end"}},
        LooseToolCallCase{"OneCallInPieces",
                          {{{"tool_calls", {looseCall({{"name", "w"}, {"arguments", "{\"ci"}})}}},
                           {{"tool_calls", {looseCall({{"arguments", "ty\":\"Oslo\"}"}})}}}},
                          {"call::w{\"city\":\"Oslo\"}", "end"}},
        LooseToolCallCase{"ANamelessFragmentIsIgnored",
                          {{{"tool_calls", {toolFragment(0, "{}", "c1"), toolFragment(1, "{}", "c2", "t")}}}},
                          {"call:c2:t{}", "end"}},
        LooseToolCallCase{"ANameArrivingLaterMakesTheCall",
                          {{{"tool_calls", {toolFragment(0, "{\"a\":", "c1")}}},
                           {{"tool_calls", {{{"index", 0}, {"function", {{"name", "t"}, {"arguments", "1}"}}}}}}}},
                          {"call:c1:t{\"a\":1}", "end"}}),
    [](const testing::TestParamInfo<LooseToolCallCase>& info) { return info.param.name; });

TEST(OpenAIModelStreaming, ACallWithoutNameStillLeavesTheTextOfTheAnswer)
{
    // The tool call has an id and arguments but no name. It must vanish without an event and
    // without an error, leaving the text before it untouched.
    const auto outcome = stream({event(contentChunk("Sure.")),
                                 event(chunk({{"tool_calls", json::array({toolFragment(0, "{}", "c1")})}})), done});
    EXPECT_EQ(outcome.events, (Events{"Sure.", "end"}));
    EXPECT_EQ(outcome.response.content(), "Sure.");
    EXPECT_TRUE(outcome.response.toolCalls().empty());
}

class OpenAIModelStreamErrors : public testing::TestWithParam<std::string> {};

// An error reported inside the stream fails the call; what was delivered before it stays delivered.
TEST_P(OpenAIModelStreamErrors, FailTheCallWithTheStreamsMessage)
{
    // The error stands between a good chunk and "[DONE]". The event list at the end holds only
    // "A", which shows that the first piece was delivered and that no "end" followed the error.
    LocalHttpServer server({ScriptedReply::eventStream({event(contentChunk("A")), GetParam(), done})});
    OpenAIModel model("test-key-0", server.baseUrl());
    Events events;
    try {
        model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"),
                                  [&](const ModelStreamEvent& e) { events.push_back(describe(e)); });
        FAIL() << "expected streamError";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::streamError);
        EXPECT_EQ(error.message(), "The server had an error");
    }
    EXPECT_EQ(events, (Events{"A"}));
}

// The error may be an object under "error" in an unnamed event, an object with the message at its
// top level in an event named "error", or plain text in such an event. All three must give the
// same message.
INSTANTIATE_TEST_SUITE_P(Forms, OpenAIModelStreamErrors,
                         testing::Values(event(R"({"error":{"message":"The server had an error","type":"server_error"}})"),
                                         "event: error\n" + event(R"({"message":"The server had an error"})"),
                                         "event: error\ndata: The server had an error\n\n"));

// Debugging servers and proxies echo the request's headers, also inside an error of the stream.
TEST(OpenAIModelStreaming, AStreamErrorQuotingTheKeyHasItBlankedOut)
{
    const std::string key = "sk-live-9f8e7d6c5b4a";
    // The key is echoed inside an error's message, in plain text, and under a field other than
    // "message". The last form matters because the error then has no message to quote, and
    // whatever text is used instead must be blanked too.
    for (const std::string& body :
         {event(json{{"error", {{"message", "bad header Authorization: Bearer " + key}}}}.dump()),
          "event: error\ndata: Bearer " + key + "\n\n", event(json{{"error", {{"echo", key}}}}.dump())}) {
        LocalHttpServer server({ScriptedReply::eventStream({event(contentChunk("A")), body, done})});
        OpenAIModel model(key, server.baseUrl());
        try {
            model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"), [](const ModelStreamEvent&) {});
            FAIL() << "expected streamError";
        } catch (const OpenAIModelError& error) {
            EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::streamError);
            // Looks for a stretch from inside the key, so a key blanked only at its start or end
            // would still be found. The text from what() and the message are checked separately
            // because callers can log either one.
            EXPECT_EQ(std::string(error.what()).find("9f8e7d"), std::string::npos) << error.what();
            EXPECT_EQ(error.message().find("9f8e7d"), std::string::npos) << error.message();
        }
    }
}

TEST(OpenAIModelStreaming, ARefusalIsTheAnswersTextAndFlagsIt)
{
    // The first delta has null content and an empty refusal, and neither may give an event. The
    // two later pieces are delivered like ordinary text, and the flag is set on the response.
    const auto outcome = stream({event(chunk({{"role", "assistant"}, {"content", nullptr}, {"refusal", ""}})),
                                 event(chunk({{"refusal", "I can't "}})), event(chunk({{"refusal", "help with that."}})),
                                 event(chunk(json::object(), "stop")), done});
    EXPECT_EQ(outcome.events, (Events{"I can't ", "help with that.", "end"}));
    EXPECT_EQ(outcome.response.content(), "I can't help with that.");
    EXPECT_TRUE(outcome.response.flagged());
    EXPECT_EQ(outcome.response.flaggedReason(), "refusal");

    const auto answer = stream({event(contentChunk("Fine.")), done});
    EXPECT_FALSE(answer.response.flagged());
    EXPECT_FALSE(answer.response.flaggedReason().has_value());
}

// One reply body that holds no readable chunk, with the words its error must contain.
struct UnreadableCase {
    const char* name;
    std::vector<std::string> body;
    std::string said; // part of the error's message
};

void PrintTo(const UnreadableCase& test, std::ostream* out)
{
    *out << test.name;
}

class OpenAIModelUnreadableStreams : public testing::TestWithParam<UnreadableCase> {};

// A 200 reply without a single chunk is not an empty answer: the error says what came instead.
TEST_P(OpenAIModelUnreadableStreams, FailSayingWhatArrived)
{
    try {
        const auto outcome = stream(GetParam().body);
        // Reached only if the call returned, so the text it took for an answer is printed to help
        // find the cause.
        FAIL() << "expected unreadableStream, got \"" << outcome.response.content() << "\"";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::unreadableStream);
        EXPECT_NE(error.message().find(GetParam().said), std::string::npos) << error.message();
        EXPECT_NE(std::string(error.what()).find(GetParam().said), std::string::npos) << error.what();
    }
}

// In "SingleLineFeeds" three data lines come before the only blank line, so they join into one
// event whose data is two JSON objects and "[DONE]": hence the count of 1. Without the closing
// blank line the event is never complete, which gives a different message. In "OnlyDone" the
// marker counts as an event but not as a chunk, so it does not pass for an empty answer.
INSTANTIATE_TEST_SUITE_P(
    Bodies, OpenAIModelUnreadableStreams,
    testing::Values(
        // a server that ignores "stream": true
        UnreadableCase{"PlainJsonReply",
                       {R"({"id":"r","object":"chat.completion","created":1,"model":"m","choices":[{"index":0,)"
                        R"("message":{"role":"assistant","content":"Hello"},"finish_reason":"stop"}]})"},
                       "plain JSON, not an event stream; it begins: {\"id\":\"r\""},
        // data lines that a single line feed separates are one event whose data is not a chunk
        UnreadableCase{"SingleLineFeeds",
                       {"data: " + contentChunk("A") + "\ndata: " + contentChunk("B") + "\ndata: [DONE]\n\n"},
                       "none of the reply's 1 server-sent events holds a chunk; it begins: data: {"},
        UnreadableCase{"SingleLineFeedsWithoutAClosingBlankLine",
                       {"data: " + contentChunk("A") + "\ndata: " + contentChunk("B") + "\n"},
                       "no complete server-sent event"},
        UnreadableCase{"EmptyBody", {""}, "the reply is empty"},
        UnreadableCase{"OnlyDone", {done}, "none of the reply's 1 server-sent events holds a chunk"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

TEST(OpenAIModelStreaming, AStreamOfOnlyAUsageChunkIsAnEmptyAnswerNotAnError)
{
    // The payload has no choices but is a well-formed chunk, and that is enough to make the stream
    // readable. Compare the "OnlyDone" case above, where the lack of any chunk is an error.
    const auto outcome = stream({event(R"({"id":"x","object":"chat.completion.chunk","created":1,"model":"m",)"
                                       R"("choices":[],"usage":{"prompt_tokens":1,"completion_tokens":0,"total_tokens":1}})"),
                                 done});
    EXPECT_EQ(outcome.events, (Events{"end"}));
    EXPECT_EQ(outcome.response.content(), "");
}

// Wraps the inner text in the given number of arrays: nested(2) gives [[1]]. The text is built
// directly, so the test needs no deeply nested JSON value of its own.
std::string nested(std::size_t depth, const std::string& inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Arguments, chunks and error objects nested tens of thousands deep must neither overflow the stack
// nor escape as the JSON library's own errors.
TEST(OpenAIModelStreaming, DeeplyNestedJsonIsRefusedWithTheSdksErrors)
{
    const std::string deep = nested(50000);
    // Valid JSON whose only trouble is its depth, so a refusal cannot come from a syntax error.
    const std::string deepArguments = "{\"a\":" + deep + "}";
    try {
        // The deep text travels as a string inside the chunk. The chunk itself is shallow and
        // parses, and the depth is met only when the joined arguments are parsed.
        stream({event(chunk({{"tool_calls", json::array({toolFragment(0, deepArguments, "c1", "t")})}})), done});
        FAIL() << "expected invalidToolCallArguments";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::invalidToolCallArguments);
    }

    // A deep error object, and a deep chunk, are not chunks: skipped like other payloads.
    const auto outcome = stream({event("{\"error\":" + deep + "}"), event("{\"choices\":" + deep + "}"),
                                 event(contentChunk("still here")), done});
    EXPECT_EQ(outcome.events, (Events{"still here", "end"}));

    try {
        // The event's name already marks it as an error, so the call must fail even though its
        // data is nested too deeply to be read. The same kind of data in an unnamed event was
        // skipped above.
        stream({event(contentChunk("A")), "event: error\ndata: {\"error\":{\"message\":" + deep + "}}\n\n"});
        FAIL() << "expected streamError";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::streamError);
    }
}

// Bytes that are not UTF-8 are replaced, each ill-formed sequence by one U+FFFD, and the rest of
// the answer is kept; the answer says so. A clean answer says nothing of the kind.
TEST(OpenAIModelStreaming, BytesThatAreNotUtf8AreReplacedAndTheRestKept)
{
    // The JSON library refuses by default to dump strings that are not UTF-8, so the chunk is
    // dumped with placeholders and the raw bytes are put in afterwards.
    std::string brokenChunk = contentChunk("B@@C#");
    // Neither 0xFF nor 0xFE can occur in UTF-8, so each is an ill-formed sequence of its own and
    // gives its own replacement character. The two bytes put in for '#' begin one three-byte
    // character and are replaced together, by a single one.
    brokenChunk.replace(brokenChunk.find("@@"), 2, "\xFF\xFE");
    brokenChunk.replace(brokenChunk.find('#'), 1, "\xE2\x82"); // a character cut short
    // The second event holds nothing but broken bytes. After replacement it is still not a chunk,
    // so it is skipped and adds no text.
    const auto outcome = stream({event(contentChunk("A")), "data: \xFF\xFE\n\n", event(brokenChunk),
                                 event(contentChunk("D")), done});
    // U+FFFD written in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(outcome.events, (Events{"A", "B" + replacement + replacement + "C" + replacement, "D", "end"}));
    EXPECT_EQ(outcome.response.content(), "AB" + replacement + replacement + "C" + replacement + "D");
    EXPECT_TRUE(outcome.response.invalidTextReplaced());

    EXPECT_FALSE(stream({event(contentChunk("A")), done}).response.invalidTextReplaced());
}

TEST(OpenAIModelStreaming, ARefusedCallDeliversNothing)
{
    const std::string body = R"({"error":{"message":"Rate limit reached"}})";
    LocalHttpServer server({ScriptedReply::json(body, 429)});
    OpenAIModel model("test-key-0", server.baseUrl());
    Events events;
    try {
        model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"),
                                  [&](const ModelStreamEvent& e) { events.push_back(describe(e)); });
        FAIL() << "expected requestFailed";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::requestFailed);
        EXPECT_EQ(error.statusCode(), 429);
        // For a refused request the message is the reply's body as it came, not the text picked
        // out of its "error" object as for errors inside a stream.
        EXPECT_EQ(error.message(), body);
    }
    EXPECT_TRUE(events.empty());
}

// The quote of an unreadable body is cut after the key is blanked: wherever the key starts, no
// eight of its characters in a row reach the error, also when the cut falls inside it.
TEST(OpenAIModelStreaming, TheQuoteOfAnUnreadableBodyNeverHoldsPartOfTheKey)
{
    const std::string key = "sk-proj-" + std::string("Zq7Rw2Lk9Vb4Nc8Xt1Hy6Jd3Mf5Gs0Pa") + "abcd"; // 44 characters
    ASSERT_EQ(key.size(), 44u);
    // The key covers positions 150 to 193 at the first start and 200 to 243 at the last. The
    // starts between them put position 200 at different places inside the key, near its end as
    // well as near its beginning.
    for (std::size_t start : {150u, 160u, 170u, 180u, 190u, 195u, 199u, 200u}) {
        const std::string body = std::string(start, 'x') + key + " trailing text";
        LocalHttpServer server({ScriptedReply::eventStream({body})});
        OpenAIModel model(key, server.baseUrl());
        try {
            model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"), [](const ModelStreamEvent&) {});
            FAIL() << "expected unreadableStream";
        } catch (const OpenAIModelError& error) {
            EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::unreadableStream);
            // Tries all 37 stretches of eight characters, from i = 0 to i = 36. Adding 8 on the
            // left avoids an unsigned subtraction, which would wrap if the key were shorter than
            // eight characters.
            for (std::size_t i = 0; i + 8 <= key.size(); ++i) {
                EXPECT_EQ(error.message().find(key.substr(i, 8)), std::string::npos)
                    << "key at " << start << ": " << error.message();
                EXPECT_EQ(std::string(error.what()).find(key.substr(i, 8)), std::string::npos);
            }
        }
    }
}

// One oversized reply and the words by which the error must name the limit it broke.
struct FloodCase {
    const char* name;
    ScriptedReply reply;
    std::string limit; // named by the error
};

void PrintTo(const FloodCase& test, std::ostream* out)
{
    *out << test.name;
}

class OpenAIModelFloods : public testing::TestWithParam<FloodCase> {};

// A server that sends without end is cut off at the client's limits: the call fails with
// replyTooLarge naming the limit, and the client stops reading long before the flood is over.
TEST_P(OpenAIModelFloods, StopAtTheLimit)
{
    LocalHttpServer server({GetParam().reply});
    OpenAIModel model("test-key-0", server.baseUrl());
    try {
        model.getStreamedResponse({Message::user("Hi")}, modelNamed("m"), [](const ModelStreamEvent&) {});
        FAIL() << "expected replyTooLarge";
    } catch (const OpenAIModelError& error) {
        EXPECT_EQ(error.errorCase(), OpenAIModelError::Case::replyTooLarge);
        EXPECT_NE(error.message().find(GetParam().limit), std::string::npos) << error.message();
    }
    // The byte count is read only once the server has stopped, so it is final.
    server.stop();
    // The two endless replies would come to 256 MiB. The bound of 96 MiB lies well below that and
    // well above the 32 MiB limit, which leaves room for bytes sent but not yet read.
    EXPECT_LT(server.bodyBytesSent(), std::size_t{96} << 20);
}

// 1048576 characters with no line end, quote or backslash, so the text keeps its size inside a
// JSON string and does not end a line of the event stream.
const std::string mebibyte(std::size_t{1} << 20, 'a');

// In "EndlessAnswer" the opening "A" and 32 pieces of 1 MiB are one byte more than 32 MiB, while
// each single line stays far below the 8 MiB allowed for a line. "EndlessErrorBody" is sent with
// status 500, so a failed request's body is bounded too. "LongDataLine" never ends its line, and
// its 9 MiB break the line limit only.
INSTANTIATE_TEST_SUITE_P(
    Replies, OpenAIModelFloods,
    testing::Values(
        // the answer kept
        FloodCase{"EndlessAnswer", ScriptedReply::flood(event(contentChunk("A")), event(contentChunk(mebibyte)), 256),
                  "the answer is larger than 32 MiB"},
        FloodCase{"EndlessErrorBody", ScriptedReply::flood("{\"error\":", mebibyte, 256, 500), "larger than 32 MiB"},
        // one data line of 9 MiB, inside the body limit
        FloodCase{"LongDataLine", ScriptedReply::flood(event(contentChunk("A")) + "data: ", mebibyte, 9),
                  "a line of the event stream is longer than 8 MiB"}),
    [](const testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

} // namespace
