#include "platform/KeychainSecretService.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>

namespace {

// Whether a secret store answers, or can be started, on the session bus: the freedesktop
// Secret Service (GNOME Keyring, KeePassXC, ...) or KWallet.
bool secretStoreReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                            QStringLiteral("org.kde.kwalletd5")};
    for (const QString &name : names) {
        if (bus.interface()->isServiceRegistered(name))
            return true;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (!activatable.isValid())
        return false;
    for (const QString &name : names) {
        if (activatable.value().contains(name))
            return true;
    }
    return false;
}

Keychain::Status statusOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return Keychain::Status::Ok;
    case QKeychain::EntryNotFound:
        return Keychain::Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Keychain::Status::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    // Without any secret store on the bus the libsecret back-end reports only "Unknown error".
    return secretStoreReachable() ? Keychain::Status::Failed : Keychain::Status::Unavailable;
}

void logFailure(const char *what, const QKeychain::Job &job)
{
    // The service is named, never the account or the secret.
    qCInfo(lcPlatform).noquote() << "Keychain" << what << "for" << job.service() << "failed:" << job.errorString();
}

// Starts a job that writes or deletes one password and answers its completion. A delete that
// finds nothing to remove has done what was asked.
enum class Change { Write, Delete };

void runChange(QKeychain::Job *job, const QString &account, Change change, Keychain::WriteCompletion completion)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [change, completion = std::move(completion)](QKeychain::Job *finished) {
                         Keychain::Status status = statusOf(*finished);
                         if (change == Change::Delete && status == Keychain::Status::NotFound)
                             status = Keychain::Status::Ok;
                         if (status != Keychain::Status::Ok)
                             logFailure(change == Change::Write ? "write" : "delete", *finished);
                         if (completion)
                             MainThread::post([completion, status] { completion(status); });
                     });
    job->start();
}

} // namespace

void KeychainSecretService::readPassword(const QString &service, const QString &account, ReadCompletion completion)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, job, [completion = std::move(completion)](QKeychain::Job *finished) {
        const Status status = statusOf(*finished);
        if (status != Status::Ok && status != Status::NotFound)
            logFailure("read", *finished);
        std::optional<QString> password;
        if (status == Status::Ok)
            password = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        // Some back-ends finish inside start(); the caller is promised an answer after it.
        if (completion)
            MainThread::post([completion, password, status] { completion(password, status); });
    });
    job->start();
}

void KeychainSecretService::writePassword(const QString &service, const QString &account, const QString &password,
                                          WriteCompletion completion)
{
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setTextData(password);
    runChange(job, account, Change::Write, std::move(completion));
}

void KeychainSecretService::deletePassword(const QString &service, const QString &account, WriteCompletion completion)
{
    runChange(new QKeychain::DeletePasswordJob(service), account, Change::Delete, std::move(completion));
}
