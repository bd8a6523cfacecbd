#pragma once
// The small HTTP client interface the chat-completions client talks through, so that tests and other
// transports can stand in for the libcurl one (HttpCurlClient).
#include <chrono>
#include <cstddef>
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
    // The longest the whole exchange may take, however steadily data moves.
    std::chrono::milliseconds deadline{std::chrono::minutes(10)};
    // What the reply may spend on bytes that are not its body, at a stretch: its head (status line
    // and header fields), the chunk framing (size lines and their extensions) between two pieces of
    // the body, or its trailers. Past either bound the exchange fails with an HttpError. Time counts
    // while such bytes keep coming; a silence is the idle time-out's.
    std::size_t maximumFramingBytes = std::size_t{64} << 10;
    std::chrono::milliseconds framingTimeout{std::chrono::seconds(30)};
};

struct HttpResponse {
    long statusCode = 0; // 0 when the answer was not an HTTP response
    std::string body;
};

// A transport failure: no connection, a time-out, a refused address, a reply whose head or framing
// goes past its bounds. Its text never holds a header value, so the API key cannot leak through it.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    using BodySink = std::function<void(std::string_view piece)>;
    // Whether a reader wants more of the body.
    enum class Reading { more, enough };
    // Takes each piece of the body with the reply's status (0 when the answer is not HTTP).
    using BodyReader = std::function<Reading(long status, std::string_view piece)>;

    virtual ~HttpClient() = default;

    // Sends the request and hands the answer body to onBody piece by piece as it arrives. Returns the
    // status code. Throws HttpError on a transport failure; an exception thrown by onBody ends the
    // exchange and reaches the caller. Safe to call from several threads.
    virtual long send(const HttpRequest& request, const BodySink& onBody) = 0;

    // As send(), with the status known to the reader from the first piece on; when the reader says
    // it has had enough, the exchange ends there without error and the rest of the answer is not
    // read. This default collects the whole body through send() and hands it on in one piece (a
    // transport that cannot say the status early); HttpCurlClient hands pieces on as they arrive.
    virtual long read(const HttpRequest& request, const BodyReader& reader);

    // Sends the request and collects the whole answer body.
    HttpResponse send(const HttpRequest& request);

    // The process-wide client on libcurl.
    static std::shared_ptr<HttpClient> shared();
};

} // namespace agent_sdk
