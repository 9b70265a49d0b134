/*
 * Takes a decoded message from its two fields to the call that carries it out. handleRemoteMessage
 * checks the field types, and takeAction finds the action, announces it, and either hands it to
 * approval or checks the sender's role. carryOut then offers it to the play and search helpers
 * before its own switch. LinkPeerApproval enters again at takeAction once a peer is allowed, so a
 * held request takes the same path as any other.
 */
#include "remote/RemoteActionController.h"

#include "model/PeerDictionary.h"
#include "platform/Alerts.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotification.h"
#include "remote/LinkSearchRequests.h"
#include "remote/RemoteActionDirection.h"
#include "remote/RemoteActionTargets.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/RemotePlayRequests.h"
#include "remote/SocketController.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Both rating actions read their value here, so the bounds 0 and 100 are the same for a request
// and for an update. None means that the caller does nothing.
std::optional<int> rating(const QVariantMap &payload)
{
    if (const auto value = PeerDictionary::integer(payload, key(RemoteKeys::kRating), 0, 100))
        return int(*value);
    return std::nullopt;
}

// Whether `from` may send `action` to this Mac.
bool mayCarryOut(RemoteAction action, const LinkClient &from)
{
    switch (RemoteActions::direction(action)) {
    case RemoteActions::Direction::ClientToServer:
        return from.isApprovedClient();
    case RemoteActions::Direction::ServerToClient:
        return from.isCurrentServer();
    case RemoteActions::Direction::Both:
        return from.isApprovedClient() || from.isCurrentServer();
    }
    // Reached only by a direction value outside the three cases, which is refused.
    return false;
}

} // namespace

std::optional<QString> RemoteActionController::peerName(const QVariantMap &payload, const char *key)
{
    std::optional<QString> value = PeerDictionary::text(payload, QString::fromLatin1(key));
    // The size counts UTF-16 units: 255 pass, 256 do not. An empty name passes too, so a caller
    // that needs a real one must test for it, as LinkPeerApproval::request does.
    if (value && value->size() > kMaxPeerNameLength)
        return std::nullopt;
    return value;
}

RemoteActionController &RemoteActionController::sharedController()
{
    // The static pointer is set once, even if several threads make the first call together, and
    // the object is not destroyed at exit.
    static RemoteActionController *const instance = [] {
        auto *controller = new RemoteActionController;
        // The first call may come from another thread, so the controller is moved to the
        // application's. Without an application object it stays on the thread that made it.
        if (QCoreApplication *app = QCoreApplication::instance())
            controller->moveToThread(app->thread());
        return controller;
    }();
    return *instance;
}

RemoteActionController::RemoteActionController(QObject *parent)
    : QObject(parent)
{
}

QImage RemoteActionController::notificationHeart()
{
    static const QImage heart = [] {
        QImageReader reader(QStringLiteral(":/images/%1.svg").arg(QLatin1String(kNotificationHeartImage)));
        // Set before the read, so the SVG is drawn at 128 by 128 pixels. If the read fails, the
        // null image is kept for the run like a good one.
        reader.setScaledSize(QSize(128, 128));
        return reader.read();
    }();
    return heart;
}

void RemoteActionController::handleRemoteMessage(const QVariantMap &message, const LinkClient &from)
{
    const auto action = message.constFind(key(RemoteKeys::kAction));
    // The type must match exactly: a number is not turned into a text. The casts below rely on
    // this, since they read the stored value in place.
    if (action == message.cend() || action->typeId() != QMetaType::QString)
        return;
    const auto payload = message.constFind(key(RemoteKeys::kPayload));
    if (payload == message.cend() || payload->typeId() != QMetaType::QVariantMap)
        return;
    takeAction(*static_cast<const QString *>(action->constData()),
               *static_cast<const QVariantMap *>(payload->constData()), from);
}

void RemoteActionController::takeAction(const QString &action, const QVariantMap &payload, const LinkClient &from)
{
    const std::optional<RemoteAction> recognised = RemoteActions::fromRawValue(action);
    if (!recognised)
        return;
    emit actionReceived(*recognised, payload, from);
    // This comes before the check for targets, so approval is asked even when none are installed.
    // After approval the same request passes through takeAction again, and actionReceived is
    // therefore emitted a second time for it.
    if (*recognised == RemoteAction::requestBroadcast && from.role() == LinkClient::Role::AcceptedByServer
        && !from.isApproved()) {
        emit approvalRequested(from, payload);
        return;
    }
    if (m_targets && mayCarryOut(*recognised, from))
        carryOut(*recognised, payload, from);
}

void RemoteActionController::carryOut(RemoteAction action, const QVariantMap &payload, const LinkClient &from)
{
    // takeAction has checked that targets are installed. answerBroadcastRequest and notifyFavorite
    // use m_targets without a check of their own, so they may be called only from here.
    RemoteActionTargets &targets = *m_targets;
    // The first helper that answers true ends the work. An action that neither takes and that has
    // no case below is dropped without a trace.
    if (RemotePlayRequests::carryOut(action, payload, from, targets)
        || LinkSearchRequests::handle(action, payload, from, targets))
        return;
    switch (action) {
    case RemoteAction::trackChanged:
        targets.remoteStateChange(payload);
        return;
    case RemoteAction::albumArtChanged:
        targets.remoteAlbumArtChanged(payload);
        return;
    case RemoteAction::playBackStateChanged:
        targets.remotePlayBackStateChanged(payload);
        return;
    case RemoteAction::setVolume:
        // Both sides may send this action, so the role goes along: true from the current server,
        // false from an approved client.
        targets.remoteVolumeChanged(payload, from.isCurrentServer());
        return;
    case RemoteAction::playPause:
        targets.playPause();
        return;
    case RemoteAction::previousTrack:
        targets.previousTrack();
        return;
    case RemoteAction::nextTrack:
        targets.nextTrack();
        return;
    case RemoteAction::showAlert:
        showAlert(payload, from);
        return;
    case RemoteAction::requestBroadcast:
        answerBroadcastRequest(payload, from);
        return;
    case RemoteAction::notifyAddedToFavorites:
        notifyFavorite(payload);
        return;
    case RemoteAction::reportAddedToFavorites: {
        notifyFavorite(payload);
        // Passed on to every client with the name alone: nothing else the peer put in the
        // payload travels further.
        QVariantMap report;
        // Without a usable name the report stays empty, but it is still broadcast.
        if (const std::optional<QString> userName = peerName(payload, RemoteKeys::kUserName))
            report.insert(key(RemoteKeys::kUserName), *userName);
        targets.broadcastToClients(RemoteActions::rawValue(RemoteAction::notifyAddedToFavorites), report);
        return;
    }
    case RemoteAction::playerPosition:
        targets.remotePlayerPositionUpdate(payload);
        return;
    case RemoteAction::remoteSourceChanged:
        targets.remoteSourceChanged(payload);
        return;
    case RemoteAction::pandoraStationsChanged: {
        const std::optional<QVariantList> stations = PeerDictionary::list(payload, key(RemoteKeys::kStations));
        if (!stations)
            return;
        // One entry that is not a dictionary drops the whole list, so the targets do not get part
        // of it. An empty list is passed on.
        for (const QVariant &station : *stations) {
            if (station.typeId() != QMetaType::QVariantMap)
                return;
        }
        targets.updateRemoteStations(*stations);
        return;
    }
    case RemoteAction::remoteThumbsPandora: {
        const std::optional<qint64> thumb = PeerDictionary::integer(payload, key(RemoteKeys::kThumb));
        // An empty optional equals no number, so a missing thumb does nothing, and neither does a
        // value other than 1 or 2.
        if (thumb == 2)
            targets.setPandoraThumbsUp();
        else if (thumb == 1)
            targets.setPandoraThumbsDown();
        return;
    }
    case RemoteAction::remoteiTunesRating:
        if (const std::optional<int> value = rating(payload))
            targets.setiTunesRating(*value);
        return;
    case RemoteAction::pandoraThumbsUpdated:
        if (const std::optional<qint64> thumb = PeerDictionary::integer(payload, key(RemoteKeys::kThumb))) {
            NotificationCenter::defaultCenter().post(key(kPandoraThumbsUpdatedNotification),
                                                     {{key(kThumbTypeKey), *thumb}});
        }
        return;
    case RemoteAction::itunesRatingUpdated:
        if (const std::optional<int> value = rating(payload)) {
            // Widened to qint64, which gives the posted rating the same number type as the thumb
            // above.
            NotificationCenter::defaultCenter().post(key(kITunesRatingUpdatedNotification),
                                                     {{key(kRatingKey), qint64(*value)}});
        }
        return;
    case RemoteAction::pandoraStationNameUpdated:
        // A missing or overlong name is passed on as an empty text; the call is made either way.
        targets.setPandoraStationName(peerName(payload, RemoteKeys::kPandoraStationName).value_or(QString()));
        return;
    default:
        return;
    }
}

void RemoteActionController::answerBroadcastRequest(const QVariantMap &payload, const LinkClient &from)
{
    // The address only has to be there; the answer goes to the connection that asked.
    if (!PeerDictionary::text(payload, key(RemoteKeys::kClientAddress)))
        return;
    m_targets->broadcastAllStates(from);
    m_targets->broadcastPandoraStations(from);
}

void RemoteActionController::notifyFavorite(const QVariantMap &payload)
{
    const std::optional<QString> userName = peerName(payload, RemoteKeys::kUserName);
    if (!userName)
        return;
    const QVariant hostName = UserDefaults::standard().object(key(SocketController::kHostNameKey));
    // Without a stored host name nothing is shown. A report under this Mac's own name is dropped
    // as well, as when one sent from here comes back in the server's broadcast to its clients.
    if (hostName.typeId() != QMetaType::QString || hostName.toString() == *userName)
        return;
    UserNotification notification;
    notification.title = key(kFavoriteNotificationTitle);
    notification.informativeText = *userName + key(kFavoriteNotificationText);
    notification.contentImage = notificationHeart();
    notification.userInfo.insert(key(UserNotification::kTypeKey), key(kFavoriteNotificationType));
    m_targets->processUserNotification(notification);
}

void RemoteActionController::showAlert(const QVariantMap &payload, const LinkClient &from)
{
    const std::optional<QString> title = PeerDictionary::text(payload, key(RemoteKeys::kTitle));
    const std::optional<QString> message = PeerDictionary::text(payload, key(RemoteKeys::kMessage));
    // Both texts must be present, though either may be empty. Returning before holdReading
    // matters, since no alert would follow to release the connection.
    if (!title || !message)
        return;
    Alert alert;
    alert.title = *title;
    alert.message = *message;
    // Nothing more of this connection is carried out until the alert was closed.
    from.holdReading();
    // The callback keeps its own copy of the handle, so the release reaches the connection that
    // was held. It ignores which button was pressed, because any way of closing the alert must let
    // reading go on.
    Alerts::showAsync(alert, this, [from](int) { from.releaseReading(); });
}
