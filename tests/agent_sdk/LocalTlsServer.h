/*
 * The constructor builds a TLS context around a throwaway key and certificate, then starts a
 * LocalListener whose thread runs handle for each connection. That thread writes the two flags and
 * the received text while the test reads them, hence the atomics and the mutex. Results add up
 * over the server's life and are never reset.
 */
#pragma once
// A TLS server on 127.0.0.1 with a freshly made self-signed certificate, which no client that checks
// certificates may trust. It accepts one connection, tries the handshake and records whether it
// completed and what bytes arrived after it. It stops by itself when its lifetime is over.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "LocalListener.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace agent_sdk_test {

class LocalTlsServer {
public:
    explicit LocalTlsServer(std::chrono::milliseconds lifetime = std::chrono::seconds(10))
    {
        // The context comes first: the listener's thread may call handle as soon as it exists, and
        // handle needs context_.
        makeContext();
        listener_.emplace(lifetime, std::chrono::seconds(3), [this](int connection) { handle(connection); });
    }

    ~LocalTlsServer()
    {
        // Joins the thread before the context is freed, so no handshake can still be using it.
        listener_.reset();
        SSL_CTX_free(context_);
    }
    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(listener_->port()); }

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
        // X.509 versions count from zero, so 2 means version 3.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from a minute ago until an hour from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name and the certificate is signed with its own key, so
        // it chains to no authority a client knows.
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());

        context_ = SSL_CTX_new(TLS_server_method());
        if (!context_ || SSL_CTX_use_certificate(context_, certificate) != 1 || SSL_CTX_use_PrivateKey(context_, key) != 1)
            throw std::runtime_error("cannot set up TLS");
        // The context holds its own references to both, so the local ones can go.
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    void handle(int connection)
    {
        sawConnection_ = true;
        SSL* session = SSL_new(context_);
        // The session does not take over the descriptor; the listener closes it after handle
        // returns.
        SSL_set_fd(session, connection);
        if (SSL_accept(session) == 1) {
            handshakeCompleted_ = true;
            char bytes[4096];
            int count = 0;
            // Ends when the client closes, on an error, or when the listener's 3-second socket
            // timeout expires.
            while ((count = SSL_read(session, bytes, sizeof(bytes))) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(bytes, static_cast<std::size_t>(count));
            }
        }
        // OpenSSL's error queue belongs to the thread, so a refused handshake must not leave
        // entries for the next connection.
        ERR_clear_error();
        SSL_free(session);
    }

    SSL_CTX* context_ = nullptr;
    std::atomic<bool> handshakeCompleted_{false};
    std::atomic<bool> sawConnection_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::optional<LocalListener> listener_; // last: its thread stops before the rest goes
};

} // namespace agent_sdk_test
