#include <agent_sdk/HttpCurlClient.h>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace agent_sdk {

namespace {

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

// What the write callback needs: the caller's sink, and an exception it threw, carried past libcurl.
struct BodyDelivery {
    const HttpClient::BodySink* sink = nullptr;
    std::exception_ptr failure;
};

size_t deliverBody(char* data, size_t size, size_t count, void* userData)
{
    auto* delivery = static_cast<BodyDelivery*>(userData);
    const size_t length = size * count;
    try {
        if (*delivery->sink)
            (*delivery->sink)(std::string_view(data, length));
    } catch (...) {
        delivery->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR; // stops the transfer
    }
    return length;
}

// Tracks when data last moved, so that an exchange can be given up after a silence of its own length.
struct IdleWatch {
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t received = 0;
    curl_off_t sent = 0;
    bool expired = false;
};

int watchIdleTime(void* userData, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto* watch = static_cast<IdleWatch*>(userData);
    const auto now = std::chrono::steady_clock::now();
    if (received != watch->received || sent != watch->sent) {
        watch->received = received;
        watch->sent = sent;
        watch->lastActivity = now;
        return 0;
    }
    if (now - watch->lastActivity > watch->limit) {
        watch->expired = true;
        return 1; // aborts the transfer
    }
    return 0;
}

template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw HttpError(std::string("HTTP client set-up failed: ") + curl_easy_strerror(code));
}

} // namespace

HttpCurlClient::HttpCurlClient()
{
    initialiseCurlOnce();
}

long HttpCurlClient::send(const HttpRequest& request, const BodySink& onBody)
{
    std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    if (!handle)
        throw HttpError("HTTP client set-up failed");
    CURL* easy = handle.get();

    // The bearer key travels in a header: allow plain and secure HTTP only, so that no other
    // protocol named by a base address ever receives it.
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(easy, CURLOPT_VERBOSE, 0L);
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
    IdleWatch idleWatch{request.idleTimeout};
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout.count()));
    setOption(easy, CURLOPT_NOPROGRESS, 0L);
    setOption(easy, CURLOPT_XFERINFOFUNCTION, &watchIdleTime);
    setOption(easy, CURLOPT_XFERINFODATA, &idleWatch);

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended)
            throw HttpError("HTTP client set-up failed");
        headers.release();
        headers.reset(appended);
    }
    // No "Expect: 100-continue" round trip for large bodies.
    curl_slist* appended = curl_slist_append(headers.get(), "Expect:");
    if (!appended)
        throw HttpError("HTTP client set-up failed");
    headers.release();
    headers.reset(appended);
    setOption(easy, CURLOPT_HTTPHEADER, headers.get());

    char errorText[CURL_ERROR_SIZE] = {};
    setOption(easy, CURLOPT_ERRORBUFFER, errorText);

    BodyDelivery delivery{&onBody, nullptr};
    setOption(easy, CURLOPT_WRITEFUNCTION, &deliverBody);
    setOption(easy, CURLOPT_WRITEDATA, &delivery);

    const CURLcode result = curl_easy_perform(easy);
    if (delivery.failure)
        std::rethrow_exception(delivery.failure);
    if (idleWatch.expired)
        throw HttpError("HTTP request timed out: no data for " + std::to_string(request.idleTimeout.count()) + " ms");
    if (result != CURLE_OK)
        // libcurl's texts name the host and the failure, never a header.
        throw HttpError(std::string("HTTP request failed: ")
                        + (errorText[0] != '\0' ? errorText : curl_easy_strerror(result)));

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace agent_sdk
