/*
 * Runs each read, write or removal as an asynchronous keyring job and turns its outcome into one
 * callback. The three methods first check that a session bus can be expected, then hand a job to
 * runJob, which sets the job's end against a timeout. An unclear error leads to a question on the
 * bus, which tells a keyring that refused (Failed) from one that does not exist (Unavailable).
 */
#include "KeychainSecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// The bus names under which a keyring service answers or can be started.
const QStringList keyringServiceNames{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                      QStringLiteral("org.kde.kwalletd5")};

// On Linux the keyring is reached over the session bus; without one no backend can answer.
bool sessionBusExpected()
{
#if defined(Q_OS_LINUX)
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
#else
    return true;
#endif
}

// Asks the session bus, without waiting, whether a keyring service runs or can be started.
void findKeyringService(std::function<void(bool found)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus connection the answer comes at once, before this function returns.
    if (!bus.isConnected() || !bus.interface()) {
        done(false);
        return;
    }
    // Running services are looked for first, and those that could be started only if none runs.
    // The watchers have no parent, so each deletes itself once it has finished.
    auto *watcher = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("ListNames")));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [done, bus](QDBusPendingCallWatcher *running) {
        running->deleteLater();
        const QDBusPendingReply<QStringList> names = *running;
        for (const QString &name : keyringServiceNames) {
            if (names.isValid() && names.value().contains(name)) {
                done(true);
                return;
            }
        }
        auto *activatable = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("ListActivatableNames")));
        QObject::connect(activatable, &QDBusPendingCallWatcher::finished, [done](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QStringList> startable = *call;
            bool found = false;
            // A call that failed counts as an empty list, so errors on both calls end as not
            // found.
            for (const QString &name : keyringServiceNames)
                found = found || (startable.isValid() && startable.value().contains(name));
            done(found);
        });
    });
}

SecretStore::Result resultOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return SecretStore::Result::Ok;
    case QKeychain::EntryNotFound: return SecretStore::Result::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecretStore::Result::Unavailable;
    // Any other error is only provisionally Failed; runJob asks the bus before it reports it.
    default: return SecretStore::Result::Failed;
    }
}

// Starts a heap-allocated job and reports its result once: when it finishes or, if that takes
// longer than `timeout`, as `Failed` (the job then deletes itself whenever it ends). A failure
// counts as `Unavailable` only when the bus has no keyring service.
template <typename Job, typename OnFinished>
void runJob(Job *job, std::chrono::milliseconds timeout, OnFinished onFinished)
{
    struct Pending {
        bool answered = false;
    };
    // Shared because the callbacks outlive this function, and the bus question may outlive the job
    // as well.
    auto pending = std::make_shared<Pending>();
    auto answer = [pending, onFinished](Job *finished, SecretStore::Result result) {
        // exchange sets the flag and returns its old value: the first answer sees false and goes
        // on, a later one sees true and stops.
        if (std::exchange(pending->answered, true))
            return;
        onFinished(finished, result);
    };
    QObject::connect(job, &QKeychain::Job::finished, job, [job, answer] {
        const SecretStore::Result result = resultOf(job->error());
        if (result != SecretStore::Result::Failed) {
            answer(job, result);
            return;
        }
        // The job deletes itself after finishing and may be gone when the bus answers, so null is
        // passed in its place and `onFinished` must accept that.
        findKeyringService([answer](bool found) {
            answer(nullptr, found ? SecretStore::Result::Failed : SecretStore::Result::Unavailable);
        });
    });
    // The job is the timer's context, so a job deleted earlier takes its timeout with it. The
    // timeout does not stop a slow job; it only makes its later result ignored.
    QTimer::singleShot(timeout, job, [answer] { answer(nullptr, SecretStore::Result::Failed); });
    job->setAutoDelete(true);
    job->start();
}

// Answers after the caller has returned, as the keyring does.
void answerLater(std::function<void()> answer)
{
    // Without an application object there is no event loop to queue on, so the answer is given
    // directly.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(answer), Qt::QueuedConnection);
    else
        answer();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

void KeychainSecretStore::read(const QString &key, ReadCallback done)
{
    // No job is made here, yet the caller still gets its answer through the same callback.
    if (!sessionBusExpected()) {
        answerLater([done] { done(Result::Unavailable, QString()); });
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    runJob(job, m_timeout, [done](QKeychain::ReadPasswordJob *finished, Result result) {
        // The text is taken while the job still exists. After a timeout or a bus question
        // `finished` is null, and the value is then empty.
        done(result, result == Result::Ok && finished ? finished->textData() : QString());
    });
}

void KeychainSecretStore::write(const QString &key, const QString &value, Callback done)
{
    if (!sessionBusExpected()) {
        answerLater([done] { done(Result::Unavailable); });
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    runJob(job, m_timeout, [done](auto *, Result result) { done(result); });
}

void KeychainSecretStore::remove(const QString &key, Callback done)
{
    if (!sessionBusExpected()) {
        answerLater([done] { done(Result::Unavailable); });
        return;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    // Removing an entry that is not there counts as success, since the wanted state is reached:
    // NotFound becomes Ok, while Unavailable and Failed pass through unchanged.
    runJob(job, m_timeout, [done](auto *, Result result) { done(result == Result::NotFound ? Result::Ok : result); });
}
