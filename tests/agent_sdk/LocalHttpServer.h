#pragma once
// A small HTTP server on 127.0.0.1 for the agent SDK tests: it plays scripted replies in order (plain
// JSON, server-sent events sent in chunks, or raw bytes) and records every request it receives
// (method, path, headers, body). It serves one connection at a time on its own thread, answers a
// request beyond the script with status 500, and stops by itself when its lifetime is over. A reply
// may also be written by the test itself (ScriptedReply::written), byte by byte if it likes: the
// hostile servers that pad, flood, drip or hold the connection open.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LocalListener.h"

namespace agent_sdk_test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::string header(const std::string& lowerCaseName) const
    {
        const auto found = headers.find(lowerCaseName);
        return found == headers.end() ? std::string() : found->second;
    }
};

// The connection as a written reply sees it.
class Wire {
public:
    Wire(int connection, const LocalListener& listener, std::atomic<std::size_t>& bytesSent)
        : connection_(connection), listener_(listener), bytesSent_(bytesSent)
    {
    }

    // Sends all of `bytes`; false once the client has gone or the server is stopping.
    bool send(std::string_view bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            if (listener_.stopping())
                return false;
            const ssize_t count = ::send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<std::size_t>(count);
            bytesSent_ += static_cast<std::size_t>(count);
        }
        return true;
    }

    // Keeps the connection open, sending nothing, until the client closes it or the server stops.
    void holdOpen()
    {
        while (!listener_.stopping()) {
            pollfd waiting{connection_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            char bytes[256];
            if (::recv(connection_, bytes, sizeof(bytes), 0) <= 0)
                return; // closed by the client
        }
    }

    // Waits, unless the server is stopping; false when it is.
    bool pause(std::chrono::milliseconds length)
    {
        const auto until = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < until) {
            if (listener_.stopping())
                return false;
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(length, std::chrono::milliseconds(10)));
        }
        return !listener_.stopping();
    }

private:
    int connection_;
    const LocalListener& listener_;
    std::atomic<std::size_t>& bytesSent_;
};

// "5\r\nhello\r\n": a piece of a body in the chunked transfer coding.
inline std::string chunked(const std::string& piece)
{
    char size[32];
    std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
    return size + piece + "\r\n";
}

struct ScriptedReply {
    int status = 200;
    std::string contentType = "application/json";
    // Sent one after another; more than one piece goes out with chunked transfer encoding.
    std::vector<std::string> bodyPieces;
    // When set, these bytes are sent instead of an HTTP response.
    std::string rawBytes;
    // How long the server stays silent before it answers (or until it is stopped).
    std::chrono::milliseconds silence{0};
    // A flood: after the body pieces, this piece is sent floodCount times more (chunked), for as
    // long as the client reads.
    std::string floodPiece;
    std::size_t floodCount = 0;
    // When set, the test writes the whole answer (head included) itself.
    std::function<void(Wire&)> writer;

    static ScriptedReply json(std::string body, int status = 200)
    {
        ScriptedReply reply;
        reply.status = status;
        reply.bodyPieces = {std::move(body)};
        return reply;
    }
    static ScriptedReply eventStream(std::vector<std::string> pieces, int status = 200)
    {
        ScriptedReply reply;
        reply.status = status;
        reply.contentType = "text/event-stream";
        reply.bodyPieces = std::move(pieces);
        return reply;
    }
    static ScriptedReply silent(std::chrono::milliseconds silence, std::string body = "{}")
    {
        ScriptedReply reply = json(std::move(body));
        reply.silence = silence;
        return reply;
    }
    static ScriptedReply flood(std::string first, std::string piece, std::size_t count, int status = 200)
    {
        ScriptedReply reply = eventStream({std::move(first)}, status);
        reply.floodPiece = std::move(piece);
        reply.floodCount = count;
        return reply;
    }
    static ScriptedReply raw(std::string bytes)
    {
        ScriptedReply reply;
        reply.rawBytes = std::move(bytes);
        return reply;
    }
    static ScriptedReply written(std::function<void(Wire&)> writer)
    {
        ScriptedReply reply;
        reply.writer = std::move(writer);
        return reply;
    }
};

class LocalHttpServer {
public:
    explicit LocalHttpServer(std::vector<ScriptedReply> replies,
                             std::chrono::milliseconds lifetime = std::chrono::seconds(20))
        : replies_(std::move(replies)),
          listener_(lifetime, std::chrono::seconds(5), [this](int connection) { handle(connection); })
    {
    }

    ~LocalHttpServer() { stop(); }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return listener_.port(); }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
    // A base address in the form the chat-completions client takes.
    std::string baseUrl() const { return origin() + "/v1"; }

    // The body bytes sent so far (without heads and chunk framing).
    std::size_t bodyBytesSent() const { return bodyBytesSent_; }
    // The bytes written replies sent so far, framing included.
    std::size_t writtenBytesSent() const { return writtenBytesSent_; }

    std::vector<RecordedRequest> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    void stop() { listener_.stop(); }

private:
    void handle(int connection)
    {
        RecordedRequest request;
        if (!readRequest(connection, request))
            return;
        ScriptedReply reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            if (nextReply_ < replies_.size())
                reply = replies_[nextReply_++];
            else
                reply = ScriptedReply::json("{\"error\":\"no scripted reply left\"}", 500);
        }
        Wire wire(connection, listener_, writtenBytesSent_);
        if (reply.writer) {
            reply.writer(wire);
            return;
        }
        if (!wire.pause(reply.silence))
            return;
        if (!reply.rawBytes.empty()) {
            sendAll(connection, reply.rawBytes);
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
        head += "Content-Type: " + reply.contentType + "\r\nConnection: close\r\n";
        if (reply.bodyPieces.size() == 1 && reply.floodCount == 0) {
            head += "Content-Length: " + std::to_string(reply.bodyPieces.front().size()) + "\r\n\r\n";
            sendAll(connection, head + reply.bodyPieces.front());
            return;
        }
        sendAll(connection, head + "Transfer-Encoding: chunked\r\n\r\n");
        const auto sendChunk = [this, connection](const std::string& piece) {
            if (piece.empty())
                return true;
            if (!sendAll(connection, chunked(piece)))
                return false;
            bodyBytesSent_ += piece.size();
            return true;
        };
        for (const auto& piece : reply.bodyPieces) {
            if (!sendChunk(piece))
                return;
        }
        for (std::size_t i = 0; i < reply.floodCount && !listener_.stopping(); ++i) {
            if (!sendChunk(reply.floodPiece))
                return; // the client stopped reading
        }
        sendAll(connection, "0\r\n\r\n");
    }

    static bool readRequest(int connection, RecordedRequest& request)
    {
        std::string received;
        std::size_t headerEnd = std::string::npos;
        while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
            if (!receiveMore(connection, received))
                return false;
        }
        const std::string head = received.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t firstSpace = requestLine.find(' ');
        const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        request.path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        const std::size_t contentLength = request.headers.count("content-length")
            ? std::stoul(request.headers["content-length"]) : 0;
        std::string body = received.substr(headerEnd + 4);
        while (body.size() < contentLength) {
            if (!receiveMore(connection, body))
                return false;
        }
        request.body = body.substr(0, contentLength);
        return true;
    }

    static bool receiveMore(int connection, std::string& buffer)
    {
        char bytes[16384];
        const ssize_t count = ::recv(connection, bytes, sizeof(bytes), 0);
        if (count <= 0)
            return false;
        buffer.append(bytes, static_cast<std::size_t>(count));
        return true;
    }

    static bool sendAll(int connection, const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    std::vector<ScriptedReply> replies_;
    std::size_t nextReply_ = 0;
    std::vector<RecordedRequest> requests_;
    mutable std::mutex mutex_;
    std::atomic<std::size_t> bodyBytesSent_{0};
    std::atomic<std::size_t> writtenBytesSent_{0};
    LocalListener listener_; // last: its thread stops before the rest goes
};

} // namespace agent_sdk_test
