#pragma once
// The small HTTP client interface the chat-completions client talks through, so that tests and other
// transports can stand in for the libcurl one (HttpCurlClient).
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agent_sdk {

struct HttpRequest {
    std::string method = "POST";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers; // name, value
    std::string body;
    // The longest the exchange may go without sending or receiving any data.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(600)};
};

struct HttpResponse {
    long statusCode = 0; // 0 when the answer was not an HTTP response
    std::string body;
};

// A transport failure: no connection, a time-out, a refused address. Its text never holds a header
// value, so the API key cannot leak through it.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    using BodySink = std::function<void(std::string_view piece)>;

    virtual ~HttpClient() = default;

    // Sends the request and hands the answer body to onBody piece by piece as it arrives. Returns the
    // status code. Throws HttpError on a transport failure. Safe to call from several threads.
    virtual long send(const HttpRequest& request, const BodySink& onBody) = 0;

    // Sends the request and collects the whole answer body.
    HttpResponse send(const HttpRequest& request);

    // The process-wide client on libcurl.
    static std::shared_ptr<HttpClient> shared();
};

} // namespace agent_sdk
