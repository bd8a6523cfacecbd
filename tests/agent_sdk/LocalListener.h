#pragma once
// The accept loop the local test servers share: a listening socket on 127.0.0.1 (any free port)
// whose connections are handed, one at a time and on a thread of its own, to the server's handler
// and closed after it. It stops when stop() is called or its lifetime is over.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace agent_sdk_test {

class LocalListener {
public:
    using ConnectionHandler = std::function<void(int connection)>;

    // socketTimeout: how long a read or a write on a connection may block.
    LocalListener(std::chrono::milliseconds lifetime, std::chrono::seconds socketTimeout, ConnectionHandler handler)
        : deadline_(std::chrono::steady_clock::now() + lifetime), socketTimeout_(socketTimeout),
          handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0)
            throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(listener_, 8) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(listener_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { acceptLoop(); });
    }

    ~LocalListener() { stop(); }
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    int port() const { return port_; }
    // Whether the server is being stopped or its lifetime is over: a handler that writes for long
    // checks it.
    bool stopping() const { return stopping_ || std::chrono::steady_clock::now() >= deadline_; }

    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
        }
    }

private:
    void acceptLoop()
    {
        while (!stopping()) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            timeval timeout{static_cast<time_t>(socketTimeout_.count()), 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            handler_(connection);
            ::close(connection);
        }
    }

    const std::chrono::steady_clock::time_point deadline_;
    const std::chrono::seconds socketTimeout_;
    ConnectionHandler handler_;
    std::atomic<bool> stopping_{false};
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace agent_sdk_test
