#pragma once

#include "platform/Bonjour.h"

#include <QDBusConnection>
#include <memory>

class AvahiDaemon;

// DNS-SD through the Avahi daemon, reached over D-Bus on the system bus (Qt DBus, so the main
// thread never waits for the daemon and no second D-Bus library runs in the process). When no
// daemon runs, publications fail and searches are refused with BonjourError::Unavailable; a
// daemon that starts later serves the next call. Main thread only.
//
// Avahi takes types and domains without their final dot; the objects made here report them as
// they were asked for.
class AvahiBonjour : public Bonjour
{
public:
    explicit AvahiBonjour(const QDBusConnection &bus = QDBusConnection::systemBus());
    ~AvahiBonjour() override;

    std::unique_ptr<BonjourPublication> publish(const QString &name, const QString &type, const QString &domain,
                                                quint16 port) override;
    std::unique_ptr<BonjourBrowser> browse(const QString &type, const QString &domain) override;
    std::unique_ptr<BonjourResolution> resolve(const BonjourService &service, int timeoutMs) override;

private:
    std::shared_ptr<AvahiDaemon> m_daemon;
};
