#include "app/SingleInstance.h"

#include "app/AppLogging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

SingleInstance::SingleInstance(const QString &identifier, const QDBusConnection &bus,
                               const QString &lockDirectory, QObject *parent)
    : QObject(parent)
    , m_identifier(identifier)
    , m_bus(bus)
    , m_lockDirectory(lockDirectory)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_bus.isConnected() && m_bus.interface())
        return claimBusName();
    return claimLockFile();
}

SingleInstance::Claim SingleInstance::claimBusName()
{
    // The object goes up before the name, so a copy that sees the name can always call it.
    m_objectRegistered = m_bus.registerObject(QString::fromLatin1(kObjectPath), this,
                                              QDBusConnection::ExportScriptableSlots);
    if (!m_objectRegistered)
        qCWarning(lcApp) << "Cannot export" << kObjectPath << "on the session bus:" << m_bus.lastError().message();

    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        m_identifier, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_ownsBusName = true;
        return Claim::First;
    }
    if (m_objectRegistered) {
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
        m_objectRegistered = false;
    }
    if (!reply.isValid()) {
        // The bus refused the request itself (a policy, a broken daemon): keep the single copy
        // by the lock file rather than not at all.
        qCWarning(lcApp) << "Cannot own" << m_identifier << "on the session bus:" << reply.error().message();
        return claimLockFile();
    }

    QDBusMessage activate = QDBusMessage::createMethodCall(m_identifier, QString::fromLatin1(kObjectPath),
                                                           QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    // BlockWithGui keeps this thread's events flowing while it waits, so a first copy living
    // in the same process (as in tests) can answer.
    const QDBusMessage answer = m_bus.call(activate, QDBus::BlockWithGui, kHandOverTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage)
        qCInfo(lcApp) << "Trovine is already running; it did not answer:" << answer.errorMessage();
    else
        qCInfo(lcApp) << "Trovine is already running; it was asked to come forward.";
    return Claim::HandedOver;
}

SingleInstance::Claim SingleInstance::claimLockFile()
{
    if (!m_lockFile) {
        m_lockFile = std::make_unique<InstanceLockFile>(
            m_identifier, m_lockDirectory.isEmpty() ? InstanceLockFile::defaultDirectory() : m_lockDirectory);
        qCInfo(lcApp) << "No session bus; keeping a single copy through" << m_lockFile->path();
    }
    if (m_lockFile->tryHold(kLockWaitMs))
        return Claim::First;
    if (m_lockFile->isHeldElsewhere()) {
        qCInfo(lcApp) << "Trovine is already running.";
        return Claim::AlreadyRunning;
    }
    // The lock folder is not writable: run anyway rather than not at all.
    qCWarning(lcApp) << "Cannot create" << m_lockFile->path() << "; a second copy will not be noticed.";
    return Claim::First;
}

void SingleInstance::release()
{
    if (m_ownsBusName && m_bus.isConnected() && m_bus.interface())
        m_bus.interface()->unregisterService(m_identifier);
    m_ownsBusName = false;
    if (m_objectRegistered)
        m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    m_objectRegistered = false;
    if (m_lockFile)
        m_lockFile->release();
}

bool SingleInstance::ownsBusName() const
{
    return m_ownsBusName;
}

bool SingleInstance::holdsLockFile() const
{
    return m_lockFile && m_lockFile->isHeld();
}

void SingleInstance::Activate()
{
    emit activationRequested();
}
