#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "LocalHttpServer.h"

#include <agent_sdk/HttpCurlClient.h>

using namespace agent_sdk;
using agent_sdk_test::LocalHttpServer;
using agent_sdk_test::ScriptedReply;

namespace {

const std::string secretKey = "sk-test-SECRET-0123456789";

HttpRequest postTo(const std::string& url, std::string body = "{\"a\":1}")
{
    HttpRequest request;
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + secretKey}, {"Content-Type", "application/json"}};
    request.body = std::move(body);
    request.idleTimeout = std::chrono::seconds(5);
    return request;
}

TEST(HttpCurlClient, SendsMethodPathHeadersAndBodyAndReturnsTheReply)
{
    LocalHttpServer server({ScriptedReply::json("{\"ok\":true}", 201)});
    HttpCurlClient client;
    const HttpResponse response = client.send(postTo(server.origin() + "/v1/chat/completions", "{\"model\":\"m\"}"));
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.body, "{\"ok\":true}");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + secretKey);
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].header("expect"), "");
    EXPECT_EQ(requests[0].body, "{\"model\":\"m\"}");
}

TEST(HttpCurlClient, DeliversAStreamedBodyThroughTheSinkInOrder)
{
    LocalHttpServer server({ScriptedReply::eventStream({"data: 1\n\n", "data: 2\n\n", "data: [DONE]\n\n"})});
    HttpCurlClient client;
    std::string received;
    int pieces = 0;
    const long status = client.send(postTo(server.origin() + "/s"), [&](std::string_view piece) {
        received.append(piece);
        ++pieces;
    });
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, "data: 1\n\ndata: 2\n\ndata: [DONE]\n\n");
    EXPECT_GE(pieces, 1);
}

TEST(HttpCurlClient, ALargeBodyIsSentWhole)
{
    LocalHttpServer server({ScriptedReply::json("{}")});
    HttpCurlClient client;
    const std::string body(3 * 1024 * 1024, 'x');
    EXPECT_EQ(client.send(postTo(server.origin() + "/big", body)).statusCode, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body.size(), body.size());
}

TEST(HttpCurlClient, AnErrorThrownByTheSinkStopsTheTransferAndReachesTheCaller)
{
    LocalHttpServer server({ScriptedReply::eventStream({"a", "b", "c"})});
    HttpCurlClient client;
    EXPECT_THROW(client.send(postTo(server.origin() + "/s"), [](std::string_view) { throw std::logic_error("stop"); }),
                 std::logic_error);
}

// Transport failures and addresses of other protocols fail with HttpError, whose text never holds
// the key, and nothing reaches a non-HTTP destination.
class HttpCurlClientRefusals : public testing::TestWithParam<std::string> {};

TEST_P(HttpCurlClientRefusals, FailWithoutShowingTheKey)
{
    HttpCurlClient client;
    try {
        client.send(postTo(GetParam()));
        FAIL() << "expected an HttpError";
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what()).find(secretKey), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, HttpCurlClientRefusals,
                         testing::Values("http://127.0.0.1:1/v1/chat/completions", // nothing listens
                                         "file:///etc/hostname", "ftp://127.0.0.1:1/", "dict://127.0.0.1:1/",
                                         "gopher://127.0.0.1:1/", "not an address", "/v1/chat/completions"));

TEST(HttpCurlClient, DoesNotFollowRedirects)
{
    LocalHttpServer server({ScriptedReply::raw("HTTP/1.1 307 Moved\r\nLocation: http://127.0.0.1:1/elsewhere\r\n"
                                               "Content-Length: 0\r\nConnection: close\r\n\r\n")});
    HttpCurlClient client;
    EXPECT_EQ(client.send(postTo(server.origin() + "/r")).statusCode, 307);
}

TEST(HttpCurlClient, GivesUpWhenNoDataArrivesForTheIdleTimeOut)
{
    LocalHttpServer server({ScriptedReply::silent(std::chrono::seconds(10))});
    HttpCurlClient client;
    HttpRequest request = postTo(server.origin() + "/slow");
    request.idleTimeout = std::chrono::milliseconds(300);
    // The idle watch gives up, long before the server's silence ends (which would end the
    // transfer with another error).
    try {
        client.send(request);
        ADD_FAILURE() << "a silent server was waited for";
    } catch (const HttpError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("no data for 300 ms"));
    }
}

TEST(HttpCurlClient, AnAnswerThatIsNotHttpComesBackWithStatusZeroAndItsBytes)
{
    LocalHttpServer server({ScriptedReply::raw("SSH-2.0-nothing-like-http\r\n")});
    HttpCurlClient client;
    const HttpResponse response = client.send(postTo(server.origin() + "/x"));
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_EQ(response.body, "SSH-2.0-nothing-like-http\r\n");
}

} // namespace

namespace {

using agent_sdk_test::Wire;
using agent_sdk_test::chunked;
using namespace std::chrono_literals;

const std::string chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";

// Sends `piece` again and again, `gap` apart, for as long as the client reads.
void repeat(Wire& wire, const std::string& piece, std::chrono::milliseconds gap = 0ms)
{
    while (wire.send(piece) && wire.pause(gap)) {
    }
}

// A request with short bounds, so that a server that breaks them is caught within a test's time;
// its idle time-out and deadline are far beyond them.
HttpRequest boundedRequest(const std::string& url)
{
    HttpRequest request = postTo(url);
    request.idleTimeout = 10s;
    request.deadline = 20s;
    request.framingTimeout = 300ms;
    return request;
}

// A hostile reply: a start, then one piece again and again, `gap` apart, for as long as the client
// reads.
struct HostileCase {
    const char* name;
    std::string start;
    std::string repeated;
    std::chrono::milliseconds gap;
    std::string error; // what the HttpError says
    std::chrono::milliseconds deadline = 20s;
};

void PrintTo(const HostileCase& test, std::ostream* out)
{
    *out << test.name;
}

class HttpCurlClientHostileReplies : public testing::TestWithParam<HostileCase> {};

// A reply that never finishes its head, its chunk framing or its trailers, fast or dripped, ends
// with an error that says which part went past which bound, and the client stops reading long
// before the server stops writing.
TEST_P(HttpCurlClientHostileReplies, EndWithAnErrorThatNamesTheBound)
{
    const HostileCase& hostile = GetParam();
    LocalHttpServer server({ScriptedReply::written([&hostile](Wire& wire) {
        if (wire.send(hostile.start))
            repeat(wire, hostile.repeated, hostile.gap);
    })});
    HttpCurlClient client;
    try {
        HttpRequest request = boundedRequest(server.origin() + "/h");
        request.deadline = hostile.deadline;
        // A flood is to meet the size bound however loaded the machine; a drip the time bound.
        if (hostile.gap == 0ms)
            request.framingTimeout = 10s;
        client.send(request);
        ADD_FAILURE() << "the reply was taken";
    } catch (const HttpError& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr(hostile.error));
        EXPECT_EQ(std::string(error.what()).find(secretKey), std::string::npos) << error.what();
    }
    server.stop();
    EXPECT_LT(server.writtenBytesSent(), std::size_t{8} << 20);
}

const std::string answered = chunkedHead + chunked("data: 1\n\n");
const std::string trailerLine = "X-Trailer: " + std::string(1000, 't') + "\r\n";
const std::string headerLine = "X-Header: " + std::string(1000, 'h') + "\r\n";
const std::string trailersCut = "HTTP reply cut off: its trailers went past ";
const std::string headCut = "HTTP reply cut off: its head (status line and header fields) went past ";
const std::string framingCut = "HTTP reply cut off: its chunk framing (size lines and extensions) went past ";
const std::string longHeadLine = "HTTP reply cut off: a line of its head is longer than the client takes";

INSTANTIATE_TEST_SUITE_P(
    Servers, HttpCurlClientHostileReplies,
    testing::Values(
        HostileCase{"EndlessTrailers", answered + "0\r\n", trailerLine, 0ms, trailersCut + "64 KiB"},
        HostileCase{"DrippedTrailers", answered + "0\r\n", "X-T: 1\r\n", 20ms, trailersCut + "300 ms"},
        HostileCase{"EndlessHeaderFields", "HTTP/1.1 200 OK\r\n", headerLine, 0ms, headCut + "64 KiB"},
        HostileCase{"EndlessInterimHeads", "", "HTTP/1.1 100 Continue\r\n\r\n", 0ms, headCut + "64 KiB"},
        HostileCase{"DrippedHeaderFields", "HTTP/1.1 200 OK\r\n", "X-H: 1\r\n", 20ms, headCut + "300 ms"},
        HostileCase{"EndlessHeaderLine", "HTTP/1.1 200 OK\r\nX-Header: ", std::string(4096, 'h'), 0ms, longHeadLine},
        HostileCase{"EndlessStatusLine", "HTTP/1.1 200 ", std::string(4096, 's'), 0ms, longHeadLine},
        // libcurl's own bound
        HostileCase{"EndlessChunkSizeLine", chunkedHead, std::string(4096, '0'), 0ms,
                    "HTTP request failed: Too long hexadecimal number in chunked-encoding"},
        HostileCase{"EndlessChunkExtension", answered + "5;name=", std::string(4096, 'e'), 0ms, framingCut + "64 KiB"},
        HostileCase{"DrippedChunkExtension", answered + "5;name=", "e", 20ms, framingCut + "300 ms"},
        // framing and body within their bounds, but without end
        HostileCase{"DrippedBody", chunkedHead, chunked(":\n"), 50ms, "HTTP request went past its deadline of 1200 ms",
                    1200ms}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// Slow replies that keep to the bounds are read whole: a wait after the head longer than the
// framing time-out, body pieces that come over longer than it, and trailers of a fair size.
TEST(HttpCurlClient, SlowRepliesWithinTheBoundsAreReadWhole)
{
    LocalHttpServer server({ScriptedReply::written([](Wire& wire) {
        wire.send(chunkedHead);
        wire.pause(500ms);
        for (int i = 0; i < 8; ++i) {
            wire.send(chunked("data: " + std::to_string(i) + "\n\n"));
            wire.pause(60ms);
        }
        wire.send("0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n");
    })});
    HttpCurlClient client;
    std::string body;
    const long status = client.send(boundedRequest(server.origin() + "/slow"),
                                    [&](std::string_view piece) { body.append(piece); });
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "data: 0\n\ndata: 1\n\ndata: 2\n\ndata: 3\n\ndata: 4\n\ndata: 5\n\ndata: 6\n\ndata: 7\n\n");
}

// A reader that has had enough ends the exchange at once, without error, while the server holds
// the connection open; the status reaches it with the first piece.
TEST(HttpCurlClient, AReaderThatHasHadEnoughEndsTheExchange)
{
    LocalHttpServer server({ScriptedReply::written([](Wire& wire) {
        wire.send(chunkedHead + chunked("data: 1\n\n"));
        wire.holdOpen();
    })});
    HttpCurlClient client;
    std::vector<long> statuses;
    const long status = client.read(boundedRequest(server.origin() + "/r"), [&](long pieceStatus, std::string_view) {
        statuses.push_back(pieceStatus);
        return HttpClient::Reading::enough;
    });
    EXPECT_EQ(status, 200);
    EXPECT_EQ(statuses, (std::vector<long>{200}));
}

} // namespace
