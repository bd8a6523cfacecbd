#pragma once

#include "SecretStore.h"

#include <chrono>

// The system keyring through Qt Keychain, under one service name. Nothing waits: each call
// answers when the keyring does, or with `Failed` once `timeout` has passed. A failure is
// `Unavailable` only when no keyring service exists on the session bus (or there is no bus).
class KeychainSecretStore final : public SecretStore {
public:
    static constexpr const char *defaultService = "Tovik";

    explicit KeychainSecretStore(QString service = QString::fromLatin1(defaultService),
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    void read(const QString &key, ReadCallback done) override;
    void write(const QString &key, const QString &value, Callback done) override;
    void remove(const QString &key, Callback done) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
