#include "support/PrivateSessionBus.h"

#include <QDeadlineTimer>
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

constexpr int kStartTimeoutMs = 10000;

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
    config.write(QString::fromLatin1(kConfiguration).arg(m_directory.filePath(QStringLiteral("bus"))).toUtf8());
    config.close();

    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    if (!m_daemon->waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon->errorString();
        return;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_daemon->canReadLine() && !deadline.hasExpired() && m_daemon->state() == QProcess::Running)
        m_daemon->waitForReadyRead(int(deadline.remainingTime()));
    if (!m_daemon->canReadLine()) {
        m_error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(m_daemon->readAllStandardError());
        return;
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon && m_daemon->state() != QProcess::NotRunning) {
        m_daemon->terminate();
        if (!m_daemon->waitForFinished(5000)) {
            m_daemon->kill();
            m_daemon->waitForFinished(5000);
        }
    }
}

bool PrivateSessionBus::isRunning() const
{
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
    m_connectionNames.append(uniqueName);
    return QDBusConnection::connectToBus(m_address, uniqueName);
}

QProcessEnvironment PrivateSessionBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}
