#include "support/PrivateXServer.h"

#include "support/DaemonProcess.h"

PrivateXServer::PrivateXServer()
{
    m_server = std::make_unique<QProcess>();
    // -displayfd: the server takes the first free display number and writes it to the given
    // descriptor (here its standard output) once it accepts connections.
    const std::optional<QByteArray> number = DaemonProcess::startAndReadFirstLine(
        *m_server, QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
         QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")},
        &m_error);
    if (number)
        m_displayName = ':' + *number;
}

PrivateXServer::~PrivateXServer()
{
    DaemonProcess::stop(*m_server);
}

bool PrivateXServer::isRunning() const
{
    return m_displayName.size() > 1 && m_server->state() == QProcess::Running;
}

QProcessEnvironment PrivateXServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_displayName));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    return environment;
}
