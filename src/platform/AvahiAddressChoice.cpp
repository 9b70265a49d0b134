/*
 * Every event of the two look-ups either settles the answer through decide() or is stored until a
 * later event settles it. Once m_decided is set, each further event returns nothing, so a caller
 * acts on the first non-empty result alone.
 */
#include "platform/AvahiAddressChoice.h"

#include <QNetworkInterface>

std::optional<AvahiAddressChoice::Outcome> AvahiAddressChoice::decide(Outcome outcome)
{
    m_decided = true;
    return outcome;
}

std::optional<AvahiAddressChoice::Outcome> AvahiAddressChoice::found(Family family, const QHostAddress &address,
                                                                     quint16 port)
{
    if (m_decided)
        return {};
    const Outcome answer{address, port, BonjourError::Failed, QString()};
    // An IPv6 address that comes after the IPv4 failure is the answer at once; one that comes
    // before it waits in m_ipv6Answer.
    if (family == Family::IPv4 || m_ipv4Failed)
        return decide(answer);
    m_ipv6Answer = answer;
    return {};
}

std::optional<AvahiAddressChoice::Outcome> AvahiAddressChoice::failed(Family family, BonjourError error,
                                                                      const QString &message)
{
    if (m_decided)
        return {};
    if (family == Family::IPv6) {
        m_ipv6Failed = true;
    } else {
        m_ipv4Failed = true;
        m_ipv4Failure = Outcome{std::nullopt, 0, error, message};
        if (m_ipv6Answer)
            return decide(*m_ipv6Answer);
    }
    // True only when no IPv6 address is stored, so the second failure, in whichever order, ends
    // the wait.
    if (m_ipv4Failed && m_ipv6Failed)
        return decide(m_ipv4Failure);
    return {};
}

std::optional<AvahiAddressChoice::Outcome> AvahiAddressChoice::timeLimitPassed(int timeoutMs)
{
    if (m_decided)
        return {};
    if (m_ipv6Answer)
        return decide(*m_ipv6Answer);
    return decide(Outcome{std::nullopt, 0, BonjourError::TimedOut, QStringLiteral("no address within %1 ms").arg(timeoutMs)});
}

std::optional<AvahiAddressChoice::Outcome> AvahiAddressChoice::abandoned(BonjourError error, const QString &message)
{
    if (m_decided)
        return {};
    return decide(Outcome{std::nullopt, 0, error, message});
}

QHostAddress AvahiAddressChoice::addressOf(const QString &text, int interfaceIndex)
{
    QHostAddress address(text);
    // For example, fe80::1 seen on an interface named eth0 becomes fe80::1%eth0; other addresses
    // keep no scope from here.
    if (address.protocol() == QAbstractSocket::IPv6Protocol && address.isLinkLocal())
        address.setScopeId(QNetworkInterface::interfaceNameFromIndex(interfaceIndex));
    return address;
}
