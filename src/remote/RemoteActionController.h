#pragma once

#include "model/RemoteAction.h"
#include "platform/LinkClient.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class RemoteActionTargets;

// Carries out the action messages that arrive over the remote link. The read path of the
// link's sockets (SocketConnection) hands it every decoded message, one at a time, on the
// main thread, with the handle of the connection it came from.
//
// A message is carried out only when "action" holds a text and "payload" a dictionary, and
// the text is exactly the raw value of a RemoteAction; anything else is dropped without a
// trace: no console line, no answer to the sender. Each recognised action is announced by
// actionReceived() before anything else happens to it.
//
// Who may ask for what (RemoteAction.h gives each action's direction):
//   - client-to-server actions are carried out only from a connection our server accepted
//     and whose peer the user approved;
//   - server-to-client actions only from our current connection to a server (not one that
//     closed or was replaced: messages it still delivers are dropped);
//   - "setVolume" from either, told to the playback controller with the role it came in.
// Anything else is dropped like an unknown action, except the first "requestBroadcast" of a
// client not allowed yet, which is handed to the server's approval (approvalRequested).
//
// Peer values are checked before use: texts that name a peer ("userName",
// "pandoraStationName") count as missing past 255 characters; ratings are clamped to 0-100;
// answers and alerts go to the connection a request came in on, whatever "ClientAddress"
// says (its presence still counts where the action reads it).
//
// "showAlert" opens a non-blocking alert; its connection hands on no further message until
// the alert was closed, so a second alert opens only after the first, and the messages
// between them wait.
class RemoteActionController : public QObject
{
    Q_OBJECT

public:
    // The longest peer name taken (characters); a longer one counts as missing.
    static constexpr int kMaxPeerNameLength = 255;
    // The text under `key` of a peer's payload as a peer name: none when missing, not a text
    // or longer than kMaxPeerNameLength.
    static std::optional<QString> peerName(const QVariantMap &payload, const char *key);
    // The user notification of a favourite added on a linked Mac.
    static constexpr char kFavoriteNotificationTitle[] = "Favorite";
    static constexpr char kFavoriteNotificationText[] = " just added this track as a favorite.";
    static constexpr char kFavoriteNotificationType[] = "Favorite Notification";
    static constexpr char kNotificationHeartImage[] = "NotificationHeart";
    // Posted (default centre, no object) for a server's thumbs and rating.
    static constexpr char kPandoraThumbsUpdatedNotification[] = "PandoraThumbsUpdated";
    static constexpr char kThumbTypeKey[] = "thumbType";
    static constexpr char kITunesRatingUpdatedNotification[] = "iTunesRatingUpdated";
    static constexpr char kRatingKey[] = "rating";

    // Created on first use, kept for the whole run; lives on the main thread.
    static RemoteActionController &sharedController();

    // Where the actions go: installed by the application (and by tests); not owned. With
    // none installed every recognised action is dropped. Main thread.
    void setTargets(RemoteActionTargets *targets) { m_targets = targets; }
    RemoteActionTargets *targets() const { return m_targets; }

    // One decoded message from the connection `from`. Main thread.
    void handleRemoteMessage(const QVariantMap &message, const LinkClient &from);

    // The action named `action` with its payload; an unknown name is ignored. Main thread.
    void takeAction(const QString &action, const QVariantMap &payload, const LinkClient &from);

    // The heart picture of the favourite notification, made once.
    static QImage notificationHeart();

signals:
    // A recognised action, announced synchronously before its checks and its case.
    void actionReceived(RemoteAction action, const QVariantMap &payload, const LinkClient &from);
    // A "requestBroadcast" from a connection our server accepted and whose peer is not allowed
    // (yet): the server's approval decides; the request is carried out only once allowed.
    void approvalRequested(const LinkClient &from, const QVariantMap &payload);

private:
    explicit RemoteActionController(QObject *parent = nullptr);

    void carryOut(RemoteAction action, const QVariantMap &payload, const LinkClient &from);
    void answerBroadcastRequest(const QVariantMap &payload, const LinkClient &from);
    void notifyFavorite(const QVariantMap &payload);
    void showAlert(const QVariantMap &payload, const LinkClient &from);

    RemoteActionTargets *m_targets = nullptr;
};
