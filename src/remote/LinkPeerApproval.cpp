/*
 * Keeps an accepted connection waiting until its peer is allowed, then marks it approved and sends
 * its held request back through RemoteActionController. admit comes first and starts a time limit;
 * request ends that limit and settles the peer from the refused set, the stored list or a prompt.
 * A prompt's answer settles all connections that joined it, through allow or close.
 */
#include "remote/LinkPeerApproval.h"

#include "model/PeerDictionary.h"
#include "model/RemoteAction.h"
#include "platform/Alerts.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "remote/RemoteActionController.h"
#include "remote/RemoteLogging.h"
#include "remote/RemoteMessageKeys.h"

#include <QAbstractSocket>

namespace {

// The line feed keeps the two parts apart: "ab" with "c" and "a" with "bc" give different keys.
QString peerKey(const QString &name, const QString &address)
{
    return name + QLatin1Char('\n') + address;
}

const QString kNameKey = QStringLiteral("name");
const QString kAddressKey = QStringLiteral("address");

} // namespace

// Shared by m_prompts and the alert's callback, so a connection that joins while the alert is open
// is settled by the same answer. Each one keeps its own payload, because each request is carried
// out separately.
struct LinkPeerApproval::Prompt {
    QString key;
    QList<std::pair<LinkClient, QVariantMap>> waiting;
};

LinkPeerApproval::LinkPeerApproval(QObject *parent)
    : QObject(parent)
{
}

LinkPeerApproval::~LinkPeerApproval() = default;

int LinkPeerApproval::waitingCount() const
{
    int count = 0;
    for (const LinkClient &client : m_admitted) {
        if (!client.isGone() && !client.isApproved())
            ++count;
    }
    return count;
}

bool LinkPeerApproval::admit(const LinkClient &client)
{
    m_admitted.removeIf([](const LinkClient &c) { return c.isGone() || c.isApproved(); });
    m_identified.removeIf([](const LinkClient &c) { return c.isGone(); });
    // The newcomer is not in the list yet: with three waiting it becomes the fourth and is taken,
    // with four waiting it is turned away.
    if (waitingCount() >= kMaxWaitingConnections) {
        qCInfo(lcRemoteLink).noquote() << "Too many connections wait for approval; closing the one from"
                                       << client.peerAddress();
        return false;
    }
    m_admitted.append(client);
    const quint64 limit = Scheduler::current().schedule(kIdentifyTimeMs, this, [this, client] {
        m_limits.removeIf([&](const auto &entry) { return entry.first == client; });
        if (client.isGone() || client.isApproved() || m_identified.contains(client))
            return;
        qCInfo(lcRemoteLink).noquote() << "The connection from" << client.peerAddress()
                                       << "did not name its peer in time and is closed";
        close(client);
    });
    m_limits.append({client, limit});
    return true;
}

bool LinkPeerApproval::isRemembered(const QString &name, const QString &address)
{
    // A missing value or one that is not a list means that no peer is remembered. The list is read
    // anew on each call, so a change to the stored value counts at once.
    const QVariant stored = UserDefaults::standard().object(QLatin1String(kApprovedPeersKey));
    if (stored.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant &entry : stored.toList()) {
        const QVariantMap peer = entry.toMap();
        if (PeerDictionary::text(peer, kNameKey) == name && PeerDictionary::text(peer, kAddressKey) == address)
            return true;
    }
    return false;
}

void LinkPeerApproval::remember(const QString &name, const QString &address)
{
    if (isRemembered(name, address))
        return;
    UserDefaults &defaults = UserDefaults::standard();
    QVariantList peers;
    // An existing list keeps its entries and gains one at the end; a value of another type is
    // replaced by a new list.
    if (const QVariant stored = defaults.object(QLatin1String(kApprovedPeersKey)); stored.typeId() == QMetaType::QVariantList)
        peers = stored.toList();
    peers.append(QVariantMap{{kNameKey, name}, {kAddressKey, address}});
    defaults.setValue(QLatin1String(kApprovedPeersKey), peers);
}

void LinkPeerApproval::request(const LinkClient &client, const QVariantMap &payload)
{
    if (client.isGone() || client.isApproved())
        return;
    const std::optional<QString> name = RemoteActionController::peerName(payload, RemoteKeys::kClientName);
    if (!name || name->isEmpty())
        return; // not identified: the time limit closes it
    if (!m_identified.contains(client))
        m_identified.append(client);
    // Named in time: its limit has nothing left to do.
    for (qsizetype i = 0; i < m_limits.size(); ++i) {
        if (m_limits[i].first == client) {
            Scheduler::current().cancel(m_limits[i].second);
            m_limits.removeAt(i);
            break;
        }
    }
    const QString address = client.peerAddress();
    const QString key = peerKey(*name, address);
    // The refused set is asked before the stored list, so a refusal holds for this run even if the
    // peer is also remembered.
    if (m_refused.contains(key)) {
        close(client);
        return;
    }
    if (isRemembered(*name, address)) {
        allow(client, payload);
        return;
    }
    for (const std::shared_ptr<Prompt> &prompt : std::as_const(m_prompts)) {
        if (prompt->key == key) {
            prompt->waiting.append({client, payload});
            return;
        }
    }
    auto prompt = std::make_shared<Prompt>();
    prompt->key = key;
    prompt->waiting.append({client, payload});
    m_prompts.append(prompt);

    Alert alert;
    alert.title = QStringLiteral("Allow “%1” to control the music on this computer?").arg(*name);
    alert.message = QStringLiteral("A computer named “%1” at %2 wants to link to Trovine here. "
                                   "Allow it only if you know it.")
                        .arg(*name, address);
    alert.buttons = {QLatin1String(kAllowButton), QLatin1String(kRefuseButton)};
    alert.style = Alert::Style::Informational;
    const QString peerName = *name;
    Alerts::showAsync(alert, this, [this, prompt, peerName, address](int answer) {
        // Only 0 allows, the place of kAllowButton in alert.buttons, so the order of the buttons
        // must not change. Any other number counts as a refusal.
        if (answer == 0)
            remember(peerName, address);
        this->answer(prompt, answer == 0);
    });
}

void LinkPeerApproval::answer(const std::shared_ptr<Prompt> &prompt, bool allowed)
{
    // Taken off the list before its clients are settled, so a later request of this peer cannot
    // join a prompt that was already answered.
    m_prompts.removeAll(prompt);
    if (!allowed)
        m_refused.insert(prompt->key);
    for (const auto &[client, payload] : std::as_const(prompt->waiting)) {
        if (allowed)
            allow(client, payload);
        else
            close(client);
    }
}

void LinkPeerApproval::allow(const LinkClient &client, const QVariantMap &payload)
{
    if (client.isGone())
        return;
    // Approval must be set before takeAction runs: for an unapproved client it would announce the
    // request for approval again instead of carrying it out.
    client.setApproved(true);
    qCInfo(lcRemoteLink).noquote() << "The peer at" << client.peerAddress() << "may control this computer";
    RemoteActionController::sharedController().takeAction(RemoteActions::rawValue(RemoteAction::requestBroadcast),
                                                           payload, client);
}

void LinkPeerApproval::close(const LinkClient &client)
{
    if (QAbstractSocket *socket = client.socket())
        socket->abort();
    // Done with or without a socket, so the isGone checks here skip this client from now on, and a
    // prompt answered later does not allow it.
    client.markGone();
}
