#pragma once

#include "SecretStore.h"

#include <chrono>

// The system keyring through Qt Keychain, under one service name. Each call waits for the
// keyring at most `timeout`; no session bus, no backend or no answer in time is `Unavailable`.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Tovik"),
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    Result read(const QString &key, QString *value) override;
    Result write(const QString &key, const QString &value) override;
    Result remove(const QString &key) override;

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
