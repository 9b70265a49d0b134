/*
 * The bus's answer is final whenever the bus is connected: a failed call counts as not running,
 * and the lock file is asked only without a bus.
 */
#include "platform/BusRunningApplications.h"

#include "platform/InstanceLockFile.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

BusRunningApplications::BusRunningApplications(const QDBusConnection &bus, const QString &lockDirectory)
    : m_bus(bus)
    , m_lockDirectory(lockDirectory)
{
}

bool BusRunningApplications::isRunning(const QString &identifier) const
{
    // An empty identifier names no application, so neither source is asked.
    if (identifier.isEmpty())
        return false;
    if (m_bus.isConnected() && m_bus.interface()) {
        // An identifier that is no valid bus name is refused by the bus: no owner.
        const QDBusReply<bool> reply = m_bus.interface()->isServiceRegistered(identifier);
        return reply.isValid() && reply.value();
    }
    const QString directory = m_lockDirectory.isEmpty() ? InstanceLockFile::defaultDirectory() : m_lockDirectory;
    return InstanceLockFile(identifier, directory).isHeldElsewhere();
}
