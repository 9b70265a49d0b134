#include "platform/AvahiResolution.h"

#include "platform/AvahiDaemon.h"
#include "platform/Logging.h"

#include <QDBusObjectPath>
#include <QNetworkInterface>

AvahiResolution::AvahiResolution(std::shared_ptr<AvahiDaemon> daemon, const BonjourService &service)
    : m_daemon(std::move(daemon))
    , m_service(service)
{
    connect(m_daemon.get(), &AvahiDaemon::vanished, this, [this](const QString &owner) {
        // Resolvers still being made are answered by their calls.
        bool lost = false;
        for (Lookup &lookup : m_lookups) {
            if (lookup.path.isEmpty() || lookup.owner != owner)
                continue;
            m_daemon->unroute(std::exchange(lookup.path, QString())); // gone with the daemon
            lost = true;
        }
        if (!lost || m_done)
            return;
        finish();
        emit failed(BonjourError::DaemonGone, QStringLiteral("the Avahi daemon went away"));
    });
}

AvahiResolution::~AvahiResolution()
{
    for (const Lookup &lookup : std::as_const(m_lookups))
        m_daemon->release(lookup.path, AvahiDaemon::kServiceResolverInterface);
}

void AvahiResolution::start(int timeoutMs)
{
    m_timeoutMs = timeoutMs;
    m_timeLimit.start(timeoutMs, false, this, [this] { onTimeLimit(); });
    for (const qint32 protocol : {AvahiDaemon::kIPv4, AvahiDaemon::kIPv6}) {
        m_lookups.insert(protocol, Lookup{});
        const QVariantList arguments{
            AvahiDaemon::kAnyInterface,
            AvahiDaemon::kAnyProtocol,
            m_service.name,
            AvahiDaemon::withoutFinalDot(m_service.type),
            AvahiDaemon::withoutFinalDot(m_service.domain),
            protocol,
            quint32(0), // no flags
        };
        m_daemon->call(this, AvahiDaemon::kServerPath, AvahiDaemon::kServer2Interface,
                       QStringLiteral("ServiceResolverPrepare"), arguments,
                       [this, protocol](const QDBusMessage &reply) { onResolverMade(protocol, reply); });
    }
}

void AvahiResolution::onResolverMade(qint32 protocol, const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lookupFailed(protocol, AvahiDaemon::errorOf(reply), reply.errorMessage());
        return;
    }
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    if (m_done) {
        m_daemon->release(path, AvahiDaemon::kServiceResolverInterface);
        return;
    }
    m_lookups[protocol].path = path;
    m_lookups[protocol].owner = reply.service();
    m_daemon->route(path, this, [this, protocol](const QDBusMessage &message) { onResolverSignal(protocol, message); });
    m_daemon->call(this, path, AvahiDaemon::kServiceResolverInterface, QStringLiteral("Start"), {},
                   [this, protocol](const QDBusMessage &started) {
                       if (started.type() != QDBusMessage::ReplyMessage)
                           lookupFailed(protocol, AvahiDaemon::errorOf(started), started.errorMessage());
                   });
}

void AvahiResolution::onResolverSignal(qint32 protocol, const QDBusMessage &message)
{
    if (m_done)
        return;
    const QVariantList arguments = message.arguments();
    if (message.member() == QLatin1String("Failure")) {
        const QString text = arguments.value(0).toString();
        lookupFailed(protocol, AvahiDaemon::errorOfText(text), text);
        return;
    }
    if (message.member() != QLatin1String("Found"))
        return;
    // Found: interface, protocol, name, type, domain, host, address protocol, address, port, TXT,
    // flags.
    QHostAddress address(arguments.value(7).toString());
    const quint16 port = quint16(arguments.value(8).toUInt());
    if (address.isNull()) {
        lookupFailed(protocol, BonjourError::Failed, QStringLiteral("unreadable address"));
        return;
    }
    // A link-local IPv6 address is reachable only through the interface it was found on.
    if (address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal())
        address.setScopeId(QNetworkInterface::interfaceNameFromIndex(arguments.value(0).toInt()));
    if (protocol == AvahiDaemon::kIPv6 && !m_lookups.value(AvahiDaemon::kIPv4).ended) {
        m_ipv6Answer = {address, port};
        m_daemon->release(std::exchange(m_lookups[protocol].path, QString()), AvahiDaemon::kServiceResolverInterface);
        return;
    }
    finish();
    emit resolved(address, port);
}

void AvahiResolution::lookupFailed(qint32 protocol, BonjourError error, const QString &message)
{
    if (m_done)
        return;
    Lookup &lookup = m_lookups[protocol];
    lookup.ended = true;
    lookup.error = error;
    lookup.message = message;
    m_daemon->release(std::exchange(lookup.path, QString()), AvahiDaemon::kServiceResolverInterface);
    if (protocol == AvahiDaemon::kIPv4 && m_ipv6Answer) {
        const auto [address, port] = *m_ipv6Answer;
        finish();
        emit resolved(address, port);
        return;
    }
    for (const Lookup &each : std::as_const(m_lookups)) {
        if (!each.ended)
            return;
    }
    // Both failed: the IPv4 resolver's reason stands for both.
    const Lookup first = m_lookups.value(AvahiDaemon::kIPv4);
    qCInfo(lcPlatform) << "Resolving" << m_service.name << "failed:" << bonjourErrorName(first.error) << first.message;
    finish();
    emit failed(first.error, first.message);
}

void AvahiResolution::onTimeLimit()
{
    if (m_done)
        return;
    if (m_ipv6Answer) {
        const auto [address, port] = *m_ipv6Answer;
        finish();
        emit resolved(address, port);
        return;
    }
    qCInfo(lcPlatform) << "Resolving" << m_service.name << "timed out";
    finish();
    emit failed(BonjourError::TimedOut, QStringLiteral("no address within %1 ms").arg(m_timeoutMs));
}

void AvahiResolution::finish()
{
    m_done = true;
    m_timeLimit.stop();
    for (Lookup &lookup : m_lookups)
        m_daemon->release(std::exchange(lookup.path, QString()), AvahiDaemon::kServiceResolverInterface);
}
