#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A D-Bus session bus of the test's own: a dbus-daemon listening on a socket in a temporary
// folder, with no service activation. Tests that own well-known names ("co.ferrow.Trovine")
// run on one, so that test programs running side by side under ctest never see each other's
// names. The daemon stops when the object goes.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // False when dbus-daemon could not be started; `error()` says why.
    bool isRunning() const;
    QString error() const;
    QString address() const;

    // A new connection to this bus under `name` (each its own unique name on the bus).
    // Disconnected when the bus object goes.
    QDBusConnection connect(const QString &name);

    // The system environment with DBUS_SESSION_BUS_ADDRESS aimed at this bus, for child
    // processes.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_directory;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connectionNames;
};
