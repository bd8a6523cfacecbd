#pragma once
// A TLS server on 127.0.0.1 with a freshly made self-signed certificate, which no client that checks
// certificates may trust. It accepts one connection, tries the handshake and records whether it
// completed and what bytes arrived after it. It stops by itself when its lifetime is over.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace agent_sdk_test {

class LocalTlsServer {
public:
    explicit LocalTlsServer(std::chrono::milliseconds lifetime = std::chrono::seconds(10))
        : deadline_(std::chrono::steady_clock::now() + lifetime)
    {
        makeContext();
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(listener_, 4) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~LocalTlsServer()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
        SSL_CTX_free(context_);
    }
    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

    bool handshakeCompleted() const { return handshakeCompleted_; }
    bool sawConnection() const { return sawConnection_; }
    std::string received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void makeContext()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (!key || !certificate)
            throw std::runtime_error("cannot make a certificate");
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());

        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate(context_, certificate) != 1 || SSL_CTX_use_PrivateKey(context_, key) != 1)
            throw std::runtime_error("cannot set up TLS");
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    void serve()
    {
        while (!stopping_ && std::chrono::steady_clock::now() < deadline_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                continue;
            sawConnection_ = true;
            timeval timeout{3, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            SSL* session = SSL_new(context_);
            SSL_set_fd(session, connection);
            if (SSL_accept(session) == 1) {
                handshakeCompleted_ = true;
                char bytes[4096];
                int count = 0;
                while ((count = SSL_read(session, bytes, sizeof(bytes))) > 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.append(bytes, static_cast<std::size_t>(count));
                }
            }
            ERR_clear_error();
            SSL_free(session);
            ::close(connection);
        }
    }

    const std::chrono::steady_clock::time_point deadline_;
    SSL_CTX* context_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> handshakeCompleted_{false};
    std::atomic<bool> sawConnection_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

} // namespace agent_sdk_test
