#pragma once

#include "platform/SleepMonitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

// Sleep and wake from systemd-logind on the system bus (org.freedesktop.login1). The monitor
// holds a "sleep" delay lock (Manager.Inhibit with mode "delay"), so logind waits for it
// before suspending: PrepareForSleep(true) emits willSleep() and then releases the lock (the
// descriptor is closed); PrepareForSleep(false) emits didWake() and takes a new lock. Every
// bus call is asynchronous. Without a system bus or without logind, one console line and
// nothing is followed. Main thread.
class LogindSleepMonitor : public SleepMonitor
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.login1";
    static constexpr char kObjectPath[] = "/org/freedesktop/login1";
    static constexpr char kInterface[] = "org.freedesktop.login1.Manager";

    explicit LogindSleepMonitor(const QDBusConnection &bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

    // Whether a delay lock is held now.
    bool holdsLock() const { return m_lock.isValid(); }

private slots:
    void prepareForSleep(bool start);

private:
    void takeLock();

    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_warned = false;
};
