#pragma once
// The HTTP client on libcurl. It speaks http and https only (also across redirects, which it does not
// follow), keeps TLS peer and host verification on, and never prints the exchange. An answer that is
// not HTTP at all comes back as it arrived, with status 0.
#include <agent_sdk/HttpClient.h>

namespace agent_sdk {

class HttpCurlClient : public HttpClient {
public:
    HttpCurlClient();
    using HttpClient::send;
    long send(const HttpRequest& request, const BodySink& onBody) override;
};

} // namespace agent_sdk
