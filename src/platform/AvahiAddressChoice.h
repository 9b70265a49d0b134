#pragma once

#include "platform/BonjourService.h"

#include <QHostAddress>
#include <QString>
#include <optional>

// The one answer of a resolution made of two Avahi look-ups, one for an IPv4 and one for an
// IPv6 address of the service's host. IPv4 comes first: its address is the answer as soon as
// it is found. An IPv6 address is the answer only when the IPv4 look-up failed or the time
// limit came first, so that hosts without IPv4 are still reached. When both fail, the IPv4
// look-up's reason stands.
class AvahiAddressChoice
{
public:
    enum class Family { IPv4, IPv6 };

    struct Outcome {
        std::optional<QHostAddress> address; // absent: failed
        quint16 port = 0;
        BonjourError error = BonjourError::Failed;
        QString message;
    };

    // Each gives the outcome once it is decided (then nothing more), else nothing yet.
    std::optional<Outcome> found(Family family, const QHostAddress &address, quint16 port);
    std::optional<Outcome> failed(Family family, BonjourError error, const QString &message);
    std::optional<Outcome> timeLimitPassed(int timeoutMs);
    // Both look-ups ended for a reason of their own (the daemon went away).
    std::optional<Outcome> abandoned(BonjourError error, const QString &message);

    bool isDecided() const { return m_decided; }

    // `text` as Avahi reports an address, found on the interface of index `interfaceIndex`. A
    // link-local IPv6 address is reachable only through that interface, so it carries it as
    // its scope. Null when the text is no address.
    static QHostAddress addressOf(const QString &text, int interfaceIndex);

private:
    std::optional<Outcome> decide(Outcome outcome);

    bool m_decided = false;
    bool m_ipv4Failed = false;
    bool m_ipv6Failed = false;
    Outcome m_ipv4Failure;
    std::optional<Outcome> m_ipv6Answer;
};
