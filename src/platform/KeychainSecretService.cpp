#include "platform/KeychainSecretService.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <qt6keychain/keychain.h>
#include <utility>

namespace {

const QStringList &secretStoreNames()
{
    // The freedesktop Secret Service (GNOME Keyring, KeePassXC, ...) and KWallet.
    static const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                   QStringLiteral("org.kde.kwalletd5")};
    return names;
}

// Why no secret store answers, or can be started, on the session bus; empty when one can.
QString whyNoSecretStore()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return QStringLiteral("no session bus (%1)").arg(bus.lastError().message());
    for (const QString &name : secretStoreNames()) {
        if (bus.interface()->isServiceRegistered(name))
            return QString();
    }
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (activatable.isValid()) {
        for (const QString &name : secretStoreNames()) {
            if (activatable.value().contains(name))
                return QString();
        }
    }
    return QStringLiteral("no Secret Service or KWallet on the session bus");
}

// What a finished job means: its status and, when no store is there, why.
struct Outcome {
    Keychain::Status status;
    QString missing;
};

Outcome outcomeOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {Keychain::Status::Ok, {}};
    case QKeychain::EntryNotFound:
        return {Keychain::Status::NotFound, {}};
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        // A store that is there refused us.
        return {Keychain::Status::Unavailable, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: {
        const QString missing = whyNoSecretStore();
        return {Keychain::Status::Unavailable, missing.isEmpty() ? job.errorString() : missing};
    }
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    // Without any secret store on the bus QtKeychain reports only "Unknown error".
    const QString missing = whyNoSecretStore();
    return {missing.isEmpty() ? Keychain::Status::Failed : Keychain::Status::Unavailable, missing};
}

// The console line of a finished job, if any; `status` is what the caller is told.
void logOutcome(KeychainSecretService::Presence &presence, const char *what, const QKeychain::Job &job,
                const Outcome &outcome, Keychain::Status status)
{
    if (!outcome.missing.isEmpty()) {
        if (std::exchange(presence.missing, true))
            qCDebug(lcPlatform).noquote() << "Keychain" << what << "for" << job.service() << "skipped:" << outcome.missing;
        else
            qCWarning(lcPlatform).noquote() << "Passwords are not remembered this session:" << outcome.missing;
        return;
    }
    if (status == Keychain::Status::Ok || status == Keychain::Status::NotFound) {
        if (std::exchange(presence.missing, false))
            qCInfo(lcPlatform) << "The secret store answers again: passwords are remembered";
        return;
    }
    // A fault of a store that is there. The service is named, never the account or the secret.
    qCInfo(lcPlatform).noquote() << "Keychain" << what << "for" << job.service() << "failed:" << job.errorString();
}

// Starts a job that writes or deletes one password and answers its completion. A delete that
// finds nothing to remove has done what was asked.
enum class Change { Write, Delete };

void runChange(QKeychain::Job *job, const QString &account, Change change,
               std::shared_ptr<KeychainSecretService::Presence> presence, Keychain::WriteCompletion completion)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [change, presence = std::move(presence), completion = std::move(completion)](QKeychain::Job *finished) {
                         const Outcome outcome = outcomeOf(*finished);
                         Keychain::Status status = outcome.status;
                         if (change == Change::Delete && status == Keychain::Status::NotFound)
                             status = Keychain::Status::Ok;
                         logOutcome(*presence, change == Change::Write ? "write" : "delete", *finished, outcome, status);
                         if (completion)
                             MainThread::post([completion, status] { completion(status); });
                     });
    job->start();
}

} // namespace

KeychainSecretService::KeychainSecretService()
    : m_presence(std::make_shared<Presence>())
{
}

void KeychainSecretService::readPassword(const QString &service, const QString &account, ReadCompletion completion)
{
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [presence = m_presence, completion = std::move(completion)](QKeychain::Job *finished) {
        const Outcome outcome = outcomeOf(*finished);
        const Status status = outcome.status;
        logOutcome(*presence, "read", *finished, outcome, status);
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
    runChange(job, account, Change::Write, m_presence, std::move(completion));
}

void KeychainSecretService::deletePassword(const QString &service, const QString &account, WriteCompletion completion)
{
    runChange(new QKeychain::DeletePasswordJob(service), account, Change::Delete, m_presence,
              std::move(completion));
}
