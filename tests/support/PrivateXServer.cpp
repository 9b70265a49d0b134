#include "support/PrivateXServer.h"

#include <QDeadlineTimer>

namespace {

constexpr int kStartTimeoutMs = 10000;

} // namespace

PrivateXServer::PrivateXServer()
{
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server takes the first free display number and writes it to the given
    // descriptor (here its standard output) once it accepts connections.
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                             QStringLiteral("-noreset"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("640x480x24")});
    if (!m_server->waitForStarted(kStartTimeoutMs)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        return;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_server->canReadLine() && !deadline.hasExpired() && m_server->state() == QProcess::Running)
        m_server->waitForReadyRead(int(deadline.remainingTime()));
    if (!m_server->canReadLine()) {
        m_error = QStringLiteral("Xvfb gave no display number: ")
                  + QString::fromLocal8Bit(m_server->readAllStandardError());
        return;
    }
    m_displayName = ':' + m_server->readLine().trimmed();
}

PrivateXServer::~PrivateXServer()
{
    if (m_server->state() != QProcess::NotRunning) {
        m_server->terminate();
        if (!m_server->waitForFinished(5000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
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
