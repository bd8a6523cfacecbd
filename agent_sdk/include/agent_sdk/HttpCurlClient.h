#pragma once
// The HTTP client on libcurl. It speaks http and https only (also across redirects, which it does not
// follow), keeps TLS peer and host verification on, and never prints the exchange. An answer that is
// not HTTP at all comes back as it arrived, with status 0. The body reaches the reader as it arrives.
// Besides the request's idle time-out and deadline, it bounds what the reply spends on bytes that
// are not its body (HttpRequest::maximumFramingBytes, framingTimeout): a server that sends endless
// header fields, chunk framing or trailers is cut off with an HttpError that says which.
#include <agent_sdk/HttpClient.h>

namespace agent_sdk {

class HttpCurlClient : public HttpClient {
public:
    HttpCurlClient();
    using HttpClient::send;
    long send(const HttpRequest& request, const BodySink& onBody) override;
    long read(const HttpRequest& request, const BodyReader& reader) override;
};

} // namespace agent_sdk
