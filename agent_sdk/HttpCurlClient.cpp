#include <agent_sdk/HttpCurlClient.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <curl/curl.h>

#include <agent_sdk/SseParser.h>

namespace agent_sdk {

namespace {

using Clock = std::chrono::steady_clock;

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// "30 s" or "250 ms".
std::string describeDuration(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    return count > 0 && count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// Watches the bytes of the reply that are not its body: the head, the chunk framing between two
// pieces of the body, the trailers. libcurl reports every byte it reads, framing included, to its
// debug callback, and keeps the trailers in memory without a bound; a run of such bytes is cut off
// once it goes past the request's size or time bound.
class FramingWatch {
public:
    explicit FramingWatch(const HttpRequest& request) : request_(request) {}

    void noteHeadLine(std::string_view line)
    {
        if (line.rfind("HTTP/", 0) == 0) {
            // An interim (1xx) head is followed by another one, and counts with it.
            headComplete_ = false;
            const std::size_t space = line.find(' ');
            interimHead_ = space != std::string_view::npos && line.substr(space + 1, 1) == "1";
        } else if (headComplete_) {
            inTrailers_ = true;
        }
        if ((line == "\r\n" || line == "\n") && !interimHead_) {
            // A whole head is within its bounds; what comes after it (a wait for the first piece of
            // the body included) is another stretch.
            headComplete_ = true;
            startStretch();
        }
    }
    void noteBytesRead(std::size_t count) { bytesRead_ += count; }
    void noteBody(std::size_t count)
    {
        bodyBytes_ += count;
        startStretch();
    }

    // Why the reply must be cut off, or nothing while it stays within its bounds.
    std::optional<std::string> pastBounds(Clock::time_point now)
    {
        const std::size_t run = framingBytes() - framingAtLastBody_;
        if (run == 0)
            return std::nullopt;
        if (run != runBytes_) {
            if (!runStart_)
                runStart_ = now;
            runBytes_ = run;
            lastGrowth_ = now;
        }
        if (run > request_.maximumFramingBytes)
            return part() + " went past " + describeByteCount(request_.maximumFramingBytes);
        if (runStart_ && lastGrowth_ - *runStart_ > request_.framingTimeout)
            return part() + " went past " + describeDuration(request_.framingTimeout);
        return std::nullopt;
    }

    bool headComplete() const { return headComplete_; }

private:
    std::size_t framingBytes() const { return bytesRead_ > bodyBytes_ ? bytesRead_ - bodyBytes_ : 0; }
    void startStretch()
    {
        framingAtLastBody_ = framingBytes();
        runBytes_ = 0;
        runStart_.reset();
    }
    std::string part() const
    {
        if (!headComplete_)
            return "its head (status line and header fields)";
        return inTrailers_ ? "its trailers" : "its chunk framing (size lines and extensions)";
    }

    const HttpRequest& request_;
    std::size_t bytesRead_ = 0; // head, framing, body and trailers as they came
    std::size_t bodyBytes_ = 0;
    std::size_t framingAtLastBody_ = 0;
    std::size_t runBytes_ = 0;
    std::optional<Clock::time_point> runStart_;
    Clock::time_point lastGrowth_;
    bool headComplete_ = false;
    bool interimHead_ = false;
    bool inTrailers_ = false;
};

// Tracks when data last moved, so that an exchange can be given up after a silence of its own length.
struct IdleWatch {
    std::chrono::milliseconds limit;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t received = 0;
    curl_off_t sent = 0;

    bool expired(Clock::time_point now, curl_off_t nowReceived, curl_off_t nowSent)
    {
        if (nowReceived != received || nowSent != sent) {
            received = nowReceived;
            sent = nowSent;
            lastActivity = now;
            return false;
        }
        return now - lastActivity > limit;
    }
};

// What the callbacks of one exchange share: the caller's reader, an exception it threw, the
// watches, and why the exchange was cut off.
struct Exchange {
    Exchange(CURL* handle, const HttpRequest& request, const HttpClient::BodyReader& bodyReader)
        : easy(handle), reader(bodyReader), idle{request.idleTimeout}, framing(request)
    {
    }

    CURL* easy;
    const HttpClient::BodyReader& reader;
    std::exception_ptr failure;
    bool readerHadEnough = false;
    IdleWatch idle;
    bool idleExpired = false;
    FramingWatch framing;
    std::optional<std::string> cutOff; // why the framing watch ended the exchange
};

long responseStatus(CURL* easy)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t deliverBody(char* data, size_t size, size_t count, void* userData)
{
    auto* exchange = static_cast<Exchange*>(userData);
    const size_t length = size * count;
    exchange->framing.noteBody(length);
    try {
        if (exchange->reader(responseStatus(exchange->easy), std::string_view(data, length))
            == HttpClient::Reading::enough) {
            exchange->readerHadEnough = true;
            return CURL_WRITEFUNC_ERROR; // stops the transfer
        }
    } catch (...) {
        exchange->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

size_t noteHeadLine(char* data, size_t size, size_t count, void* userData)
{
    auto* exchange = static_cast<Exchange*>(userData);
    const size_t length = size * count;
    exchange->framing.noteHeadLine(std::string_view(data, length));
    exchange->cutOff = exchange->framing.pastBounds(Clock::now());
    return exchange->cutOff ? 0 : length; // 0 stops the transfer
}

// Sees every byte libcurl reads, framing included; it prints nothing.
int countBytesRead(CURL*, curl_infotype type, char*, size_t size, void* userData)
{
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN)
        static_cast<Exchange*>(userData)->framing.noteBytesRead(size);
    return 0;
}

int watchProgress(void* userData, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto* exchange = static_cast<Exchange*>(userData);
    const auto now = Clock::now();
    if (exchange->idle.expired(now, received, sent)) {
        exchange->idleExpired = true;
        return 1; // aborts the transfer
    }
    exchange->cutOff = exchange->framing.pastBounds(now);
    return exchange->cutOff ? 1 : 0;
}

template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw HttpError(std::string("HTTP client set-up failed: ") + curl_easy_strerror(code));
}

std::unique_ptr<curl_slist, HeaderListDeleter> headerList(const HttpRequest& request)
{
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    const auto append = [&headers](const std::string& line) {
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended)
            throw HttpError("HTTP client set-up failed");
        headers.release();
        headers.reset(appended);
    };
    for (const auto& [name, value] : request.headers)
        append(name + ": " + value);
    append("Expect:"); // no "Expect: 100-continue" round trip for large bodies
    return headers;
}

// Whether a time-out libcurl reports was the deadline's rather than the connection's, which has the
// length of the idle time-out.
bool pastDeadline(CURL* easy, const HttpRequest& request)
{
    curl_off_t connectTime = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    return connectTime > 0 || request.deadline <= request.idleTimeout;
}

// The error of an exchange libcurl ended with `result`.
HttpError failureOf(CURLcode result, const Exchange& exchange, const HttpRequest& request, const char* errorText)
{
    if (exchange.idleExpired)
        return HttpError("HTTP request timed out: no data for " + describeDuration(request.idleTimeout));
    if (exchange.cutOff)
        return HttpError("HTTP reply cut off: " + *exchange.cutOff);
    if (result == CURLE_OPERATION_TIMEDOUT && pastDeadline(exchange.easy, request))
        return HttpError("HTTP request went past its deadline of " + describeDuration(request.deadline));
    // libcurl runs out of its own line buffer on a head line without end.
    if (result == CURLE_OUT_OF_MEMORY && !exchange.framing.headComplete())
        return HttpError("HTTP reply cut off: a line of its head is longer than the client takes");
    // libcurl's texts name the host and the failure, never a header.
    return HttpError(std::string("HTTP request failed: ")
                     + (errorText[0] != '\0' ? errorText : curl_easy_strerror(result)));
}

} // namespace

HttpCurlClient::HttpCurlClient()
{
    initialiseCurlOnce();
}

long HttpCurlClient::send(const HttpRequest& request, const BodySink& onBody)
{
    return read(request, [&onBody](long, std::string_view piece) {
        if (onBody)
            onBody(piece);
        return Reading::more;
    });
}

long HttpCurlClient::read(const HttpRequest& request, const BodyReader& reader)
{
    std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    if (!handle)
        throw HttpError("HTTP client set-up failed");
    CURL* easy = handle.get();
    Exchange exchange(easy, request, reader);

    // The bearer key travels in a header: allow plain and secure HTTP only, so that no other
    // protocol named by a base address ever receives it.
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    // An answer that is not HTTP is handed on as it came, with status 0, rather than as a transport
    // failure: the caller then reports what the server said.
    setOption(easy, CURLOPT_HTTP09_ALLOWED, 1L);
    setOption(easy, CURLOPT_URL, request.url.c_str());
    setOption(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST" || !request.body.empty()) {
        setOption(easy, CURLOPT_POSTFIELDS, request.body.data());
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // libcurl's own low-speed check averages over several seconds; watch the silence directly.
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
    setOption(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline.count()));
    setOption(easy, CURLOPT_NOPROGRESS, 0L);
    setOption(easy, CURLOPT_XFERINFOFUNCTION, &watchProgress);
    setOption(easy, CURLOPT_XFERINFODATA, &exchange);
    // The debug callback is how libcurl tells of the framing bytes it reads; it only counts them, so
    // the exchange is still never printed.
    setOption(easy, CURLOPT_DEBUGFUNCTION, &countBytesRead);
    setOption(easy, CURLOPT_DEBUGDATA, &exchange);
    setOption(easy, CURLOPT_VERBOSE, 1L);
    setOption(easy, CURLOPT_HEADERFUNCTION, &noteHeadLine);
    setOption(easy, CURLOPT_HEADERDATA, &exchange);

    const auto headers = headerList(request);
    setOption(easy, CURLOPT_HTTPHEADER, headers.get());

    char errorText[CURL_ERROR_SIZE] = {};
    setOption(easy, CURLOPT_ERRORBUFFER, errorText);

    setOption(easy, CURLOPT_WRITEFUNCTION, &deliverBody);
    setOption(easy, CURLOPT_WRITEDATA, &exchange);

    const CURLcode result = curl_easy_perform(easy);
    if (exchange.failure)
        std::rethrow_exception(exchange.failure);
    if (result != CURLE_OK && !exchange.readerHadEnough)
        throw failureOf(result, exchange, request, errorText);
    return responseStatus(easy);
}

} // namespace agent_sdk
