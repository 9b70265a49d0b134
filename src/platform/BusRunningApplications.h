#pragma once

#include "platform/RunningApplications.h"

#include <QDBusConnection>

// RunningApplications of a Linux desktop session: an application runs when its identifier is
// owned as a name on the session bus. Where the process has no session bus, the application
// holds an InstanceLockFile instead, and that is what is checked. Blocking; main thread.
class BusRunningApplications : public RunningApplications
{
public:
    explicit BusRunningApplications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                    const QString &lockDirectory = QString());

    bool isRunning(const QString &identifier) const override;

private:
    QDBusConnection m_bus;
    QString m_lockDirectory;
};
