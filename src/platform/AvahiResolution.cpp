/*
 * Turns two resolver requests, one per address family, into a single resolved() or failed()
 * signal. start() arms the time limit and asks the daemon for both; replies, resolver signals,
 * expiry and loss of the daemon are handed to m_choice. What it returns goes through report(),
 * which does nothing while there is no outcome yet. m_resolvers holds the resolvers that were
 * made, and a freed one stays there with an empty path.
 */
#include "platform/AvahiResolution.h"

#include "platform/AvahiDaemon.h"

#include <QDBusObjectPath>

AvahiResolution::AvahiResolution(std::shared_ptr<AvahiDaemon> daemon, const BonjourService &service)
    : m_daemon(std::move(daemon))
    , m_service(service)
{
    connect(m_daemon.get(), &AvahiDaemon::vanished, this, &AvahiResolution::onDaemonVanished);
}

AvahiResolution::~AvahiResolution()
{
    for (const Family family : m_resolvers.keys())
        release(family);
}

void AvahiResolution::start(int timeoutMs)
{
    // Armed before the requests go out, so the limit also covers the time the daemon takes to make
    // the resolvers.
    m_timeLimit.start(timeoutMs, false, this, [this, timeoutMs] { report(m_choice.timeLimitPassed(timeoutMs)); });
    for (const Family family : {Family::IPv4, Family::IPv6}) {
        const QVariantList arguments{
            AvahiDaemon::kAnyInterface,
            AvahiDaemon::kAnyProtocol,
            m_service.name,
            AvahiDaemon::withoutFinalDot(m_service.type),
            AvahiDaemon::withoutFinalDot(m_service.domain),
            family == Family::IPv4 ? AvahiDaemon::kIPv4 : AvahiDaemon::kIPv6,
            quint32(0), // no flags
        };
        m_daemon->make(this, AvahiDaemon::kServer2Interface,
                       QStringLiteral("ServiceResolverPrepare"), arguments, AvahiDaemon::kServiceResolverInterface,
                       [this, family](const QDBusMessage &reply) { onResolverMade(family, reply); });
    }
}

void AvahiResolution::onResolverMade(Family family, const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        report(m_choice.failed(family, AvahiDaemon::errorOf(reply), reply.errorMessage()));
        return;
    }
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // The other family or the time limit can settle the outcome while this resolver is being made.
    // report() then freed just what m_resolvers held, so this late one has to be freed here.
    if (m_choice.isDecided()) {
        m_daemon->release(path, AvahiDaemon::kServiceResolverInterface);
        return;
    }
    m_resolvers.insert(family, Resolver{path, reply.service()});
    // Routed before Start is sent, so that an answer following it finds its handler.
    m_daemon->route(path, this, [this, family](const QDBusMessage &message) { onResolverSignal(family, message); });
    m_daemon->call(this, path, AvahiDaemon::kServiceResolverInterface, QStringLiteral("Start"), {},
                   [this, family](const QDBusMessage &started) {
                       if (started.type() != QDBusMessage::ReplyMessage)
                           report(m_choice.failed(family, AvahiDaemon::errorOf(started), started.errorMessage()));
                   });
}

void AvahiResolution::onResolverSignal(Family family, const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (message.member() == QLatin1String("Failure")) {
        release(family);
        const QString text = arguments.value(0).toString();
        report(m_choice.failed(family, AvahiDaemon::errorOfText(text), text));
        return;
    }
    if (message.member() != QLatin1String("Found"))
        return;
    release(family);
    // Found: interface, protocol, name, type, domain, host, address protocol, address, port, TXT,
    // flags.
    const QHostAddress address = AvahiAddressChoice::addressOf(arguments.value(7).toString(), arguments.value(0).toInt());
    // An unreadable address counts as a failure of this family alone; m_choice decides whether
    // that ends the look-up.
    if (address.isNull()) {
        report(m_choice.failed(family, BonjourError::Failed, QStringLiteral("unreadable address")));
        return;
    }
    report(m_choice.found(family, address, quint16(arguments.value(8).toUInt())));
}

void AvahiResolution::onDaemonVanished(const QString &owner)
{
    // Resolvers still being made are answered by their calls.
    bool lost = false;
    for (Resolver &resolver : m_resolvers) {
        if (resolver.path.isEmpty() || resolver.owner != owner)
            continue;
        // The emptied path also marks the entry as done, so a later vanished() passes over it.
        m_daemon->unroute(std::exchange(resolver.path, QString())); // gone with the daemon
        lost = true;
    }
    // Reported after the loop, because report() walks m_resolvers too: if both resolvers were
    // lost, both paths are cleared first and one report covers them.
    if (lost)
        report(m_choice.abandoned(BonjourError::DaemonGone, QStringLiteral("the Avahi daemon went away")));
}

void AvahiResolution::release(Family family)
{
    // Takes the path but keeps the entry, so callers can go on walking the families. A family
    // whose resolver was never made has no entry and is skipped.
    const auto it = m_resolvers.find(family);
    if (it != m_resolvers.end())
        m_daemon->release(std::exchange(it->path, QString()), AvahiDaemon::kServiceResolverInterface);
}

void AvahiResolution::report(const std::optional<AvahiAddressChoice::Outcome> &outcome)
{
    if (!outcome)
        return;
    // The timer and both resolvers end before the signal goes out; no member is touched after the
    // emit, as a slot may drop this object.
    m_timeLimit.stop();
    for (const Family family : m_resolvers.keys())
        release(family);
    if (outcome->address) {
        emit resolved(*outcome->address, outcome->port);
        return;
    }
    AvahiDaemon::logFailure(QStringLiteral("Resolving \"%1\"").arg(m_service.name), outcome->error, outcome->message);
    emit failed(outcome->error, outcome->message);
}
