#pragma once

#include "platform/AvahiAddressChoice.h"
#include "platform/BonjourResolution.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <memory>

class AvahiDaemon;
class QDBusMessage;

// The look-up of a service through two Avahi service resolvers, one asking for an IPv4 and one
// for an IPv6 address of its host; AvahiAddressChoice picks the answer. Each resolver is freed
// after its first answer, both once the outcome is reported. Main thread only.
class AvahiResolution : public BonjourResolution
{
    Q_OBJECT

public:
    AvahiResolution(std::shared_ptr<AvahiDaemon> daemon, const BonjourService &service);
    ~AvahiResolution() override;

    // Asks the daemon and arms the time limit; called once, by the maker, right after
    // construction.
    void start(int timeoutMs);

    BonjourService service() const override { return m_service; }

private:
    using Family = AvahiAddressChoice::Family;

    struct Resolver {
        QString path;
        QString owner; // the unique bus name of the daemon holding it
    };

    void onResolverMade(Family family, const QDBusMessage &reply);
    void onResolverSignal(Family family, const QDBusMessage &message);
    void onDaemonVanished(const QString &owner);
    // Frees the resolver of `family`, once it answered.
    void release(Family family);
    void report(const std::optional<AvahiAddressChoice::Outcome> &outcome);

    std::shared_ptr<AvahiDaemon> m_daemon; // kept alive while this object needs it
    BonjourService m_service;
    QHash<Family, Resolver> m_resolvers;
    AvahiAddressChoice m_choice;
    Timer m_timeLimit;
};
