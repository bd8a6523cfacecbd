#pragma once

// A local server on 127.0.0.1 that answers every connection with `opening` and then `piece`
// again and again, as raw bytes, until the client closes the connection or the server is
// stopped: an HTTP head, a status line, a chunk-size line or trailers that never end. It runs on
// its own thread, so it keeps sending while the client's main loop is busy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

class RawFloodServer {
public:
    RawFloodServer(std::string opening, std::string piece) : m_opening(std::move(opening)), m_piece(std::move(piece))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~RawFloodServer() { stop(); }

    void stop()
    {
        if (m_stopping.exchange(true))
            return;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::size_t bytesSent() const { return m_sent.load(); }

private:
    void serve()
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        // The request is read in one go (it is small) and not looked at.
        char request[65536];
        [[maybe_unused]] const ssize_t received = ::recv(connection, request, sizeof request, 0);
        if (sendAll(connection, m_opening)) {
            while (!m_stopping && sendAll(connection, m_piece)) {
            }
        }
        ::close(connection);
    }

    bool sendAll(int connection, const std::string &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || m_stopping)
                return false;
            done += std::size_t(n);
            m_sent += std::size_t(n);
        }
        return true;
    }

    std::string m_opening;
    std::string m_piece;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_sent{0};
    std::thread m_thread;
};
