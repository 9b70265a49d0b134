#include "platform/KeychainSecretService.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <qt6keychain/keychain.h>

namespace {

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
    return Keychain::Status::Failed;
}

void logFailure(const char *what, const QKeychain::Job &job)
{
    // The service is named, never the account or the secret.
    qCInfo(lcPlatform).noquote() << "Keychain" << what << "for" << job.service() << "failed:" << job.errorString();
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
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished, job, [completion = std::move(completion)](QKeychain::Job *finished) {
        const Status status = statusOf(*finished);
        if (status != Status::Ok)
            logFailure("write", *finished);
        if (completion)
            MainThread::post([completion, status] { completion(status); });
    });
    job->start();
}
