/*
 * Feeds byte streams to an SseParser and checks which events come out, first for the event stream
 * format and then for the size limits. The table streams are replayed at several piece sizes on a
 * fresh parser each time, so a result that depends on where the bytes are cut fails the row.
 * Events reach the tests through the callback given to feed, which copies them into vectors that
 * are compared once the feeding is over. The tests outside the tables place a cut, a finish or a
 * limit at one exact spot.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <agent_sdk/SseParser.h>

using agent_sdk::SseEvent;
using agent_sdk::SseParser;

namespace {

// Holds an event in strings of its own, so it can be kept after the callback returns. The
// defaulted comparison covers all three fields and lets EXPECT_EQ compare whole vectors.
struct Seen {
    std::string type;
    std::string data;
    std::string lastEventId;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this operator through the namespace of Seen. Without it a failed comparison
// would print raw bytes instead of the fields.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{" << seen.type << ", \"" << seen.data << "\", " << seen.lastEventId << "}";
}

// The piece size must not be zero, or the loop would never advance. substr shortens the last piece
// to what is left, and an empty stream leads to no feed at all. As finish takes no callback, the
// result holds just what feed handed on.
std::vector<Seen> parseInPieces(const std::string& stream, std::size_t pieceSize)
{
    SseParser parser;
    std::vector<Seen> seen;
    for (std::size_t offset = 0; offset < stream.size(); offset += pieceSize) {
        parser.feed(std::string_view(stream).substr(offset, pieceSize), [&seen](const SseEvent& event) {
            seen.push_back({event.type, std::string(event.data), event.lastEventId});
        });
    }
    parser.finish();
    return seen;
}

struct StreamCase {
    const char* name;
    std::string stream;
    std::vector<Seen> expected;
};

void PrintTo(const StreamCase& test, std::ostream* out)
{
    *out << test.name;
}

class SseParserCases : public testing::TestWithParam<StreamCase> {};

// Every case must give the same events whether the bytes come at once or cut at any size.
TEST_P(SseParserCases, GivesTheSameEventsHoweverTheBytesAreCut)
{
    const StreamCase& test = GetParam();
    // The first size hands the stream over in one feed. The small sizes move the cuts about: at
    // size 2, "data: a\r\n\r\n" ends in the pieces "a\r", "\n\r" and "\n", so both line ends are
    // split.
    for (std::size_t pieceSize : {test.stream.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}})
        EXPECT_EQ(parseInPieces(test.stream, pieceSize), test.expected) << "piece size " << pieceSize;
}

// The rows also fix what lasts from one event to the next: the id 7 is still there for the second
// event, while the type falls back to "message". A data field with no value still makes an event,
// but a type without data does not. Just one space after the colon is dropped. The byte order mark
// is a literal of its own because "\xBF" followed directly by "da" would read those letters as
// more hex digits.
INSTANTIATE_TEST_SUITE_P(
    EventStreamFormat, SseParserCases,
    testing::Values(
        StreamCase{"LineFeeds", "data: a\n\ndata: b\n\n", {{"message", "a", ""}, {"message", "b", ""}}},
        StreamCase{"CarriageReturnLineFeeds", "data: a\r\n\r\ndata: b\r\n\r\n", {{"message", "a", ""}, {"message", "b", ""}}},
        StreamCase{"CarriageReturns", "data: a\r\rdata: b\r\r", {{"message", "a", ""}, {"message", "b", ""}}},
        StreamCase{"MixedLineEnds", "data: a\r\n\ndata: b\r\rdata: c\n\r\n", {{"message", "a", ""}, {"message", "b", ""}, {"message", "c", ""}}},
        StreamCase{"DataWithoutSpace", "data:a\n\ndata:  two spaces\n\n", {{"message", "a", ""}, {"message", " two spaces", ""}}},
        StreamCase{"MultiLineDataJoined", "data: {\"a\":\ndata: 1}\n\n", {{"message", "{\"a\":\n1}", ""}}},
        StreamCase{"EmptyDataLineGivesEmptyEvent", "data\n\ndata:\n\n", {{"message", "", ""}, {"message", "", ""}}},
        StreamCase{"CommentsAndRetryIgnored", ": keep-alive\nretry: 10\ndata: x\n\n:\n\n", {{"message", "x", ""}}},
        StreamCase{"EventTypeAndIdCarried", "event: error\nid: 7\ndata: x\n\ndata: y\n\n", {{"error", "x", "7"}, {"message", "y", "7"}}},
        StreamCase{"EmptyEventNameIsMessage", "event:\ndata: x\n\nevent: error\nevent: \ndata: y\n\nevent\ndata: z\n\n",
                   {{"message", "x", ""}, {"message", "y", ""}, {"message", "z", ""}}},
        StreamCase{"BlankLinesWithoutDataDispatchNothing", "\n\n\nevent: ping\n\n", {}},
        StreamCase{"UnfinishedEventDropped", "data: a\n\ndata: b\n", {{"message", "a", ""}}},
        StreamCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF" "data: a\n\n", {{"message", "a", ""}}},
        StreamCase{"UnknownFieldIgnored", "foo: bar\ndata: a\n\n", {{"message", "a", ""}}},
        StreamCase{"ColonInValueKept", "data: a: b\n\n", {{"message", "a: b", ""}}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(SseParser, ACarriageReturnAtTheEndOfAPieceAndTheLineFeedInTheNextAreOneLineEnd)
{
    // The four pieces hold the lines "data: a", "data: b" and a blank one, which gives one event,
    // "a\nb". If the line feed that opens the second piece counted as a line end of its own, it
    // would be a blank line and send "a" off too early.
    SseParser parser;
    std::vector<std::string> data;
    const auto collect = [&data](const SseEvent& event) { data.emplace_back(event.data); };
    parser.feed("data: a\r", collect);
    parser.feed("\ndata: b\r", collect);
    parser.feed("\n\r", collect);
    parser.feed("\n", collect);
    EXPECT_EQ(data, (std::vector<std::string>{"a\nb"}));
}

TEST(SseParser, FinishStartsAFreshStream)
{
    SseParser parser;
    std::vector<std::string> data;
    const auto collect = [&data](const SseEvent& event) { data.emplace_back(event.data); };
    // The stream stops inside a line. If finish kept those bytes, the next feed would complete the
    // line as "data: lostdata: b" and the event would carry both.
    parser.feed("id: 1\ndata: lost", collect);
    parser.finish();
    parser.feed("data: b\n\n", collect);
    EXPECT_EQ(data, (std::vector<std::string>{"b"}));
}

// limitNamed is a part of the expected error text and is searched for in what(), so a row may give
// the whole sentence or just its end.
struct LimitCase {
    const char* name;
    std::string stream;
    std::vector<std::string> dataBefore; // the events handed on before the limit stops the parse
    std::string limitNamed;
};

void PrintTo(const LimitCase& test, std::ostream* out)
{
    *out << test.name;
}

class SseParserLimits : public testing::TestWithParam<LimitCase> {};

// A server cannot grow the parser without end: past a limit the parse stops with an error that
// names it, however the bytes are cut, and events that were whole before it are still handed on.
TEST_P(SseParserLimits, StopTheParseAtTheLimit)
{
    const LimitCase& test = GetParam();
    // The first size is the stream length, so a row must not have an empty stream: a size of zero
    // would loop for ever.
    for (std::size_t pieceSize : {test.stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
        // The first number limits the bytes of a line and the second those of an event. Each piece
        // size gets a new parser, so nothing left from the previous error carries over.
        SseParser parser(agent_sdk::SseLimits{32, 48});
        std::vector<std::string> data;
        try {
            for (std::size_t offset = 0; offset < test.stream.size(); offset += pieceSize)
                parser.feed(std::string_view(test.stream).substr(offset, pieceSize),
                            [&data](const SseEvent& event) { data.emplace_back(event.data); });
            // Reached when every feed returned without an error. An exception of another type is
            // not caught here and fails the test as well.
            ADD_FAILURE() << "no limit hit at piece size " << pieceSize;
        } catch (const agent_sdk::SseLimitError& error) {
            EXPECT_NE(std::string(error.what()).find(test.limitNamed), std::string::npos) << error.what();
        }
        // The vector lives outside the try block, so the events collected before the throw can
        // still be compared.
        EXPECT_EQ(data, test.dataBefore) << "piece size " << pieceSize;
    }
}

// The endless line has no line end, so the limit has to act on a line still being gathered. The
// comment line is 41 bytes and counts although its content would be ignored. The finished line is
// 6 + 30 = 36 bytes. In the last row each line has only 16 bytes, but four values joined by line
// feeds take 43 bytes and five take 54, which is past 48.
INSTANTIATE_TEST_SUITE_P(
    Bounds, SseParserLimits,
    testing::Values(
        LimitCase{"EndlessDataLine", "data: ok\n\ndata: " + std::string(200, 'x'), {"ok"}, "line of the event stream is longer than 32 bytes"},
        LimitCase{"LongCommentLine", ":" + std::string(40, ' ') + "\n", {}, "longer than 32 bytes"},
        LimitCase{"LongFinishedLine", "data: " + std::string(30, 'y') + "\n\n", {}, "longer than 32 bytes"},
        LimitCase{"EventOfManyShortLines", "data: 0123456789\ndata: 0123456789\ndata: 0123456789\ndata: 0123456789\ndata: 0123456789\n\n",
                  {}, "an event of the event stream is larger than 48 bytes"}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(SseParser, LinesAndEventsUpToTheLimitsAreRead)
{
    // Both limits are inclusive: a line of exactly 32 bytes passes, and so does an event of 26 + 1
    // + 26 = 53 bytes.
    SseParser parser(agent_sdk::SseLimits{32, 53}); // the two values and the line feed joining them
    std::vector<std::string> data;
    const std::string line = "data: " + std::string(26, 'z'); // 32 bytes
    parser.feed(line + "\n" + line + "\n\n", [&data](const SseEvent& event) { data.emplace_back(event.data); });
    EXPECT_EQ(data, (std::vector<std::string>{std::string(26, 'z') + "\n" + std::string(26, 'z')}));
    EXPECT_EQ(agent_sdk::describeByteCount(8u << 20), "8 MiB");
    EXPECT_EQ(agent_sdk::describeByteCount(64u << 10), "64 KiB");
}

} // namespace
