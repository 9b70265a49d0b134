/*
 * Each request makes an object on the one shared AvahiDaemon, starts it and hands its ownership to
 * the caller.
 */
#include "platform/AvahiBonjour.h"

#include "platform/AvahiBrowser.h"
#include "platform/AvahiDaemon.h"
#include "platform/AvahiPublication.h"
#include "platform/AvahiResolution.h"

AvahiBonjour::AvahiBonjour(const QDBusConnection &bus)
    : m_daemon(std::make_shared<AvahiDaemon>(bus))
{
}

AvahiBonjour::~AvahiBonjour() = default;

std::unique_ptr<BonjourPublication> AvahiBonjour::publish(const QString &name, const QString &type,
                                                          const QString &domain, quint16 port)
{
    auto publication = std::make_unique<AvahiPublication>(m_daemon, BonjourService{name, type, domain}, port);
    publication->start();
    return publication;
}

std::unique_ptr<BonjourBrowser> AvahiBonjour::browse(const QString &type, const QString &domain)
{
    auto browser = std::make_unique<AvahiBrowser>(m_daemon, type, domain);
    // Started only when fully built, because the daemon's answer comes back to this object. Its
    // results arrive later as signals, which leaves the caller time to connect to them after
    // browse() returns.
    browser->start();
    return browser;
}

std::unique_ptr<BonjourResolution> AvahiBonjour::resolve(const BonjourService &service, int timeoutMs)
{
    auto resolution = std::make_unique<AvahiResolution>(m_daemon, service);
    resolution->start(timeoutMs);
    return resolution;
}
