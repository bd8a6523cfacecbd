#include <gtest/gtest.h>

#include <string>

#include "LocalTlsServer.h"

#include <agent_sdk/HttpCurlClient.h>

using namespace agent_sdk;
using agent_sdk_test::LocalTlsServer;

namespace {

// The client checks the server's certificate: against a server whose certificate nobody vouches for,
// the exchange fails before any request is sent, so the key never reaches it.
TEST(HttpCurlClientTls, RefusesAnUntrustedCertificateAndSendsNothing)
{
    const std::string key = "sk-tls-test-key-4242";
    LocalTlsServer server;
    HttpRequest request;
    request.url = server.origin() + "/v1/chat/completions";
    request.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", "application/json"}};
    request.body = "{}";
    request.idleTimeout = std::chrono::seconds(5);

    HttpCurlClient client;
    try {
        client.send(request);
        FAIL() << "expected an HttpError";
    } catch (const HttpError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("certificate"), std::string::npos) << text;
        EXPECT_EQ(text.find(key), std::string::npos) << text;
    }
    EXPECT_TRUE(server.sawConnection());
    EXPECT_FALSE(server.handshakeCompleted());
    EXPECT_EQ(server.received().find("Bearer"), std::string::npos);
}

} // namespace
