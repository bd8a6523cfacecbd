#include "KeychainSecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// On Linux the keyring is reached over the session bus; without one no backend can answer.
bool sessionBusExpected()
{
#if defined(Q_OS_LINUX)
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
#else
    return true;
#endif
}

SecretStore::Result resultOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return SecretStore::Result::Ok;
    case QKeychain::EntryNotFound: return SecretStore::Result::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: return SecretStore::Result::Unavailable;
    default: return SecretStore::Result::Failed;
    }
}

// Runs a heap-allocated job to its end or until the timeout, whichever comes first. A job
// that did not finish in time deletes itself whenever it ends; a finished one is deleted here
// after `onFinished` has read its result.
template <typename Job, typename OnFinished>
SecretStore::Result runJob(Job *job, std::chrono::milliseconds timeout, OnFinished onFinished)
{
    job->setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        return SecretStore::Result::Unavailable;
    }
    const SecretStore::Result result = resultOf(job->error());
    onFinished(*job, result);
    delete job;
    return result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service)), m_timeout(timeout)
{
}

SecretStore::Result KeychainSecretStore::read(const QString &key, QString *value)
{
    if (!sessionBusExpected())
        return Result::Unavailable;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    return runJob(job, m_timeout, [value](QKeychain::ReadPasswordJob &finished, Result result) {
        if (result == Result::Ok && value)
            *value = finished.textData();
    });
}

SecretStore::Result KeychainSecretStore::write(const QString &key, const QString &value)
{
    if (!sessionBusExpected())
        return Result::Unavailable;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    return runJob(job, m_timeout, [](auto &, Result) {});
}

SecretStore::Result KeychainSecretStore::remove(const QString &key)
{
    if (!sessionBusExpected())
        return Result::Unavailable;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const Result result = runJob(job, m_timeout, [](auto &, Result) {});
    return result == Result::NotFound ? Result::Ok : result;
}
