#pragma once

#include <QString>

// Where secrets are kept: the system keyring. Every call answers within a bounded time;
// `Unavailable` means no keyring answered (headless sessions, CI), which callers treat as
// "there is no keyring" rather than as an error to show.
class SecretStore {
public:
    enum class Result { Ok, NotFound, Unavailable, Failed };

    virtual ~SecretStore() = default;
    virtual Result read(const QString &key, QString *value) = 0;
    virtual Result write(const QString &key, const QString &value) = 0;
    virtual Result remove(const QString &key) = 0;
};
