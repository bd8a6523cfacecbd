#pragma once

#include <QString>

#include <functional>

// Where secrets are kept: the system keyring. Calls answer through their callback, which may
// run at once or later on the main thread, always exactly once and within a bounded time.
// `Unavailable` means there is no keyring service at all (headless sessions, CI), which callers
// treat as "there is no keyring"; `Failed` means a keyring is there but refused, was locked or
// did not answer in time, so asking again later can succeed.
class SecretStore {
public:
    enum class Result { Ok, NotFound, Unavailable, Failed };
    using Callback = std::function<void(Result)>;
    using ReadCallback = std::function<void(Result, const QString &value)>;

    virtual ~SecretStore() = default;
    virtual void read(const QString &key, ReadCallback done) = 0;
    virtual void write(const QString &key, const QString &value, Callback done) = 0;
    virtual void remove(const QString &key, Callback done) = 0;
};
