#pragma once

#include "platform/BonjourResolution.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <memory>

class AvahiDaemon;
class QDBusMessage;

// The look-up of a service through two Avahi service resolvers, one asking for an IPv4 and one
// for an IPv6 address of its host. An IPv4 answer is reported at once; an IPv6 answer when the
// IPv4 resolver has failed, or when the time limit comes first. Both resolvers are freed after
// the one report. Main thread only.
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
    struct Lookup {
        QString path;
        QString owner; // the unique bus name of the daemon holding the resolver
        bool ended = false;
        BonjourError error = BonjourError::Failed;
        QString message;
    };

    void onResolverMade(qint32 protocol, const QDBusMessage &reply);
    void onResolverSignal(qint32 protocol, const QDBusMessage &message);
    void lookupFailed(qint32 protocol, BonjourError error, const QString &message);
    void onTimeLimit();
    void finish();

    std::shared_ptr<AvahiDaemon> m_daemon; // kept alive while this object needs it
    BonjourService m_service;
    int m_timeoutMs = 0;
    QHash<qint32, Lookup> m_lookups; // by address protocol
    std::optional<std::pair<QHostAddress, quint16>> m_ipv6Answer;
    Timer m_timeLimit;
    bool m_done = false;
};
