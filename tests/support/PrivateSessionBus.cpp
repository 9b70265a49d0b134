/*
 * Writes a bus configuration into a temporary folder, starts dbus-daemon on it and keeps the
 * address the daemon prints. Connections and child environments are then aimed at that address. A
 * failure in the constructor leaves the address empty, which isRunning() reports as not running.
 */
#include "support/PrivateSessionBus.h"

#include "support/DaemonProcess.h"

#include <QFile>
#include <QUuid>

namespace {

// A session bus that lets everyone own and call anything, and starts no services.
constexpr char kConfiguration[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    if (!m_directory.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString configPath = m_directory.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write ") + configPath;
        return;
    }
    // The socket goes into the same temporary folder, so each object has a path of its own and
    // buses do not collide.
    config.write(QString::fromLatin1(kConfiguration).arg(m_directory.filePath(QStringLiteral("bus"))).toUtf8());
    // Closing flushes the text to disk before the daemon is started and reads it.
    config.close();

    m_daemon = std::make_unique<QProcess>();
    const std::optional<QByteArray> address = DaemonProcess::startAndReadFirstLine(
        *m_daemon, QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
        &m_error);
    if (address)
        m_address = QString::fromUtf8(*address);
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Our connections are closed while the daemon still runs. The temporary folder is a member, so
    // it is removed only after this body, once the daemon has been stopped.
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    // There is no process when the constructor returned early for want of a folder or a
    // configuration file.
    if (m_daemon)
        DaemonProcess::stop(*m_daemon);
}

bool PrivateSessionBus::isRunning() const
{
    // The address stays set if the daemon dies later, so the process state is asked as well.
    return !m_address.isEmpty() && m_daemon && m_daemon->state() == QProcess::Running;
}

QString PrivateSessionBus::error() const
{
    return m_error;
}

QString PrivateSessionBus::address() const
{
    return m_address;
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    // Connection names are process-wide; keep them apart from other buses' connections.
    const QString uniqueName = name + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Remembered so that the destructor can disconnect it by this name.
    m_connectionNames.append(uniqueName);
    return QDBusConnection::connectToBus(m_address, uniqueName);
}

QProcessEnvironment PrivateSessionBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}
