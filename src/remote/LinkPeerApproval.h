#pragma once

#include "platform/LinkClient.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

// Decides which peers may control this Mac through our link server. A connection our server
// accepted is carried out nothing for, and sent nothing, until its peer was allowed:
//   - its first "requestBroadcast" names the peer ("ClientName", plain text of at most 255
//     characters); a peer allowed before (remembered by name and address in the user default
//     kApprovedPeersKey) is allowed at once; otherwise a non-modal prompt shows the name and
//     the address with "Allow" and "Don't Allow";
//   - allowed: remembered, and the held request is carried out (it is answered); refused: the
//     connection closes, and the peer is refused without a prompt for the rest of the run;
//   - one prompt per peer at a time: another connection of the same peer waits for its answer;
//   - at most kMaxWaitingConnections connections wait for approval at once (later ones are
//     closed as they come), and one that has not named its peer kIdentifyTimeMs after it
//     was accepted is closed (on the scheduler's clock).
// Main thread only.
class LinkPeerApproval : public QObject
{
    Q_OBJECT

public:
    static constexpr char kApprovedPeersKey[] = "Approved Remote Peers"; // array of {"name", "address"}
    static constexpr int kIdentifyTimeMs = 30000;
    static constexpr int kMaxWaitingConnections = 4;
    static constexpr char kAllowButton[] = "Allow";
    static constexpr char kRefuseButton[] = "Don't Allow";

    explicit LinkPeerApproval(QObject *parent = nullptr);
    ~LinkPeerApproval() override;

    // A connection was accepted: false when too many wait already (the caller closes it).
    bool admit(const LinkClient &client);
    // The first "requestBroadcast" of a connection waiting for approval.
    void request(const LinkClient &client, const QVariantMap &payload);

    static bool isRemembered(const QString &name, const QString &address);
    static void remember(const QString &name, const QString &address);

    // Prompts open now.
    int openPrompts() const { return int(m_prompts.size()); }

private:
    struct Prompt;

    void answer(const std::shared_ptr<Prompt> &prompt, bool allowed);
    static void allow(const LinkClient &client, const QVariantMap &payload);
    static void close(const LinkClient &client);
    int waitingCount() const;

    QList<LinkClient> m_admitted;        // accepted, not approved (gone ones are skipped)
    QList<LinkClient> m_identified;      // named their peer
    QList<std::pair<LinkClient, quint64>> m_limits; // the identification time limit of each waiting one
    QSet<QString> m_refused;             // peer keys refused in this run
    QList<std::shared_ptr<Prompt>> m_prompts;
};
