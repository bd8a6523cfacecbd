#include <gtest/gtest.h>
#include <gmock/gmock.h>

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
