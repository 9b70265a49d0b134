// The controller on the remote link: its whole state sent to linked clients, and a linked
// server's state mirrored on a client.
//
// Link messages (server to clients), besides those of the refresh and the commands:
//   "albumArtChanged"  {"useDefault": true} for the placeholder (or a picture with no TIFF
//                      form), else {"imageData": the picture as TIFF, fitted into
//                      kMaxSentArtSide pixels, LZW-compressed}
//
// Payload values from a peer are read leniently: a value of another kind counts as missing,
// numbers and Booleans stand in for each other, reals are truncated. What is stored is kept
// to sound ranges: play states 0 or 1, volumes and ratings 0..100, durations and positions
// whole seconds within 0..2^31-1.

#include "playback/PlayerController.h"

#include "model/MusicItem.h"
#include "model/PeerDictionary.h"
#include "model/SettingsKeys.h"
#include "platform/EmbeddedArtwork.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "remote/RemoteActionController.h"
#include "remote/PreparedLinkMessage.h"
#include "remote/RemoteMessageKeys.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <cmath>
#include <limits>

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A number or a Boolean as a whole number within [minimum, maximum] (a real truncated).
std::optional<qint64> wholeNumber(const QVariantMap &payload, const char *name, qint64 minimum, qint64 maximum)
{
    if (const std::optional<bool> flag = PeerDictionary::boolean(payload, key(name)))
        return std::clamp<qint64>(*flag ? 1 : 0, minimum, maximum);
    return PeerDictionary::integer(payload, key(name), minimum, maximum);
}

// A Boolean or a number, true when not zero.
std::optional<bool> flag(const QVariantMap &payload, const char *name)
{
    if (const std::optional<bool> value = PeerDictionary::boolean(payload, key(name)))
        return value;
    const QVariant value = payload.value(key(name));
    if (value.typeId() == QMetaType::Double) {
        const double real = value.toDouble();
        return std::isnan(real) ? std::nullopt : std::optional(real != 0);
    }
    if (const std::optional<qint64> number = PeerDictionary::integer(payload, key(name)))
        return *number != 0;
    return std::nullopt;
}

constexpr qint64 kLargestSeconds = std::numeric_limits<qint32>::max();

// The picture in its link form: TIFF, fitted into kMaxSentArtSide pixels and compressed, so
// that one message stays far below the link's frame limit. Empty when it has no TIFF form.
QByteArray tiffData(const QImage &image, int maxSide)
{
    const QImage fitted = image.width() > maxSide || image.height() > maxSide
        ? image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    if (!writer.write(fitted))
        return {};
    return data;
}

// The framed "albumArtChanged" message of a picture that is not the placeholder. Any thread.
QByteArray albumArtMessage(const QImage &image, int maxSide)
{
    const QByteArray tiff = tiffData(image, maxSide);
    const QVariantMap payload = tiff.isEmpty() ? QVariantMap{{key(RemoteKeys::kUseDefault), true}}
                                               : QVariantMap{{key(RemoteKeys::kImageData), tiff}};
    return SocketConnection::messageBytes(RemoteActions::rawValue(RemoteAction::albumArtChanged), payload);
}

// A picture a server sent: TIFF (what servers send), PNG or JPEG, decoded within the
// system's bounds. Null for anything else.
QImage receivedPicture(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format != "tiff" && format != "png" && format != "jpeg")
        return QImage();
    return EmbeddedArtwork::decode(data);
}

} // namespace

// ---- To linked clients ----------------------------------------------------------------------

void PlayerController::broadcastAllStates(const std::optional<LinkClient> &client)
{
    // The values are read when the block runs. A client that leaves before then gets nothing,
    // and nothing goes to the other clients in its place.
    MainThread::post(this, [this, client] {
        if (m_stopped || (client && client->isGone()))
            return;
        // A volume the player has not told yet goes out when it does (activePlayerAnswered).
        if (m_volumeKnown)
            broadcast(RemoteAction::setVolume, {{key(RemoteKeys::kVolume), qint64(m_currentVolume)}}, client);

        QVariantMap state{{key(RemoteKeys::kState), m_currentPlayState}};
        if (m_activePlayer)
            addPosition(state, *m_activePlayer);
        broadcast(RemoteAction::playBackStateChanged, state);

        const std::shared_ptr<MusicPlayer> player = m_activePlayer;
        broadcast(RemoteAction::trackChanged,
                  trackChangedPayload(player, player ? player->getCurrentTrack() : nullptr, true), client);
        broadcastAlbumArt(client);
    });
}

void PlayerController::broadcastAlbumArt(const std::optional<LinkClient> &client)
{
    // The picture is encoded only for someone to receive it.
    SocketController &link = SocketController::sharedController();
    if (!link.hasConnectedClients())
        return;
    if (MusicItem::isPlaceholderImage(m_currentAlbumArt)) {
        broadcast(RemoteAction::albumArtChanged, {{key(RemoteKeys::kUseDefault), true}}, client);
        return;
    }
    // Encoding a large picture as TIFF, and the message around it, takes tens of
    // milliseconds: done once per picture, on a worker, and shared by every message.
    if (!m_sentArt || m_sentArtKey != m_currentAlbumArt.cacheKey()) {
        m_sentArt = std::make_shared<PreparedLinkMessage>(RemoteActions::rawValue(RemoteAction::albumArtChanged));
        m_sentArtKey = m_currentAlbumArt.cacheKey();
        SerialQueue::named(QStringLiteral("trovine.playback.art"))
            .async([image = m_currentAlbumArt, weak = std::weak_ptr<PreparedLinkMessage>(m_sentArt)] {
                // A picture replaced before its turn is wanted by nobody any more.
                if (weak.expired())
                    return;
                const QByteArray bytes = albumArtMessage(image, kMaxSentArtSide);
                MainThread::post([weak, bytes] {
                    if (const std::shared_ptr<PreparedLinkMessage> message = weak.lock()) {
                        message->setBytes(bytes);
                        SocketController::sharedController().preparedMessageReady();
                    }
                });
            });
    }
    link.broadcastPrepared(m_sentArt, client);
}

// ---- From a linked server -------------------------------------------------------------------

std::shared_ptr<RemotePlayer> PlayerController::activeRemotePlayer() const
{
    // The server's state goes to the remote backend in control, which the views read; one
    // made for a newer server name while an older one is in control would reach nothing.
    if (!activeIs(MusicPlayerType::Remote))
        return nullptr;
    return std::static_pointer_cast<RemotePlayer>(m_activePlayer);
}

void PlayerController::remoteStateChange(const QVariantMap &payload)
{
    const std::shared_ptr<RemotePlayer> remote = activeRemotePlayer();
    if (!remote)
        return;
    const std::optional<QVariantMap> track = PeerDictionary::dictionary(payload, key(RemoteKeys::kTrackDictionary));
    if (!track)
        return;
    const std::optional<QString> trackName = PeerDictionary::text(*track, QStringLiteral("trackName"));
    const std::optional<QString> albumName = PeerDictionary::text(*track, QStringLiteral("albumName"));
    const std::optional<QString> artistName = PeerDictionary::text(*track, QStringLiteral("artistName"));
    const std::optional<QString> source = PeerDictionary::text(payload, key(RemoteKeys::kSource));
    const std::optional<bool> iTunes = flag(payload, RemoteKeys::kITunesAvailable);
    const std::optional<bool> spotify = flag(payload, RemoteKeys::kSpotifyAvailable);
    const std::optional<bool> rdio = flag(payload, RemoteKeys::kRdioAvailable);
    if (!trackName || !albumName || !artistName || !source || !iTunes || !spotify || !rdio)
        return;
    const bool pandora = flag(payload, RemoteKeys::kPandoraAvailable).value_or(false);

    // The server's song-by-song "trackChanged" carries no station: a Pandora song without one
    // keeps the station its whole-state message or "pandoraStationNameUpdated" named.
    const std::optional<QString> station = PeerDictionary::text(payload, key(RemoteKeys::kPandoraStationName));
    const bool pandoraSource = *source == MusicItemSource::rawValue(MusicItemSourceType::Pandora);
    if (station)
        setPandoraStationName(*station);
    else if (!pandoraSource)
        setPandoraStationName(QString());

    // "Remote" and anything unknown keep the source.
    if (const std::optional<MusicItemSourceType> service = MusicItemSource::fromRawValue(*source))
        remote->setRemoteSource(*service);

    remote->setRemoteTrackName(*trackName);
    remote->setRemoteAlbumName(*albumName);
    remote->setRemoteArtistName(*artistName);
    remote->setRemoteTrackiTunesPlayKey(PeerDictionary::text(*track, QStringLiteral("iTunesPlayKey")));
    remote->setRemoteTrackRdioPlayKey(PeerDictionary::text(*track, QStringLiteral("rdioPlayKey")));
    remote->setRemoteTrackSpotifyPlayKey(PeerDictionary::text(*track, QStringLiteral("spotifyPlayKey")));

    // Pandora alone changes no play button.
    const bool sourcesChanged =
        remote->iTunesAvailable() != *iTunes || remote->spotifyAvailable() != *spotify || remote->rdioAvailable() != *rdio;
    remote->setITunesAvailable(*iTunes);
    remote->setSpotifyAvailable(*spotify);
    remote->setRdioAvailable(*rdio);
    remote->setPandoraAvailable(pandora);
    if (sourcesChanged)
        post(kAvailableSourcesChangedNotification);

    // Before the track is announced, so that its notification names who asked for it.
    std::optional<QString> clientName = PeerDictionary::text(payload, key(RemoteKeys::kClientName));
    if (clientName && clientName->size() > RemoteActionController::kMaxPeerNameLength)
        clientName.reset();
    setRemoteClientName(clientName.value_or(QString()));

    updateTrackInfo();
    adoptRemotePosition(payload);

    if (const std::optional<qint64> rating = wholeNumber(payload, RemoteKeys::kITunesRating, 0, 100)) {
        NotificationCenter::defaultCenter().post(QLatin1String(RemoteActionController::kITunesRatingUpdatedNotification),
                                                 {{key(RemoteKeys::kRating), int(*rating)}});
    }
}

void PlayerController::remotePlayBackStateChanged(const QVariantMap &payload)
{
    const std::shared_ptr<RemotePlayer> remote = activeRemotePlayer();
    if (!remote)
        return;
    if (const std::optional<qint64> state = wholeNumber(payload, RemoteKeys::kState, std::numeric_limits<qint64>::min(),
                                                        std::numeric_limits<qint64>::max())) {
        remote->setRemotePlayBackState(*state == 0 ? 0 : 1);
        updatePlayState(false);
    }
    adoptRemotePosition(payload);
}

void PlayerController::adoptRemotePosition(const QVariantMap &payload)
{
    const std::optional<qint64> duration = wholeNumber(payload, RemoteKeys::kTrackDuration, 0, kLargestSeconds);
    const std::optional<qint64> position = wholeNumber(payload, RemoteKeys::kPlayerPosition, 0, kLargestSeconds);
    if (!duration || !position)
        return;
    m_currentTrackDuration = double(*duration);
    setCurrentPlayerPosition(double(*position));
    // The server's position was read a moment ago.
    localUpdatePlayerPosition();
}

void PlayerController::remotePlayerPositionUpdate(const QVariantMap &payload)
{
    if (!activeRemotePlayer())
        return;
    const std::optional<qint64> duration = wholeNumber(payload, RemoteKeys::kTrackDuration, 0, kLargestSeconds);
    const std::optional<qint64> position = wholeNumber(payload, RemoteKeys::kPlayerPosition, 0, kLargestSeconds);
    if (!duration || !position)
        return;
    if (double(*duration) != m_currentTrackDuration) {
        m_currentTrackDuration = double(*duration);
        setCurrentPlayerPosition(double(*position));
        return;
    }
    // Small drift keeps the position stepped here.
    const qint64 kept = std::isfinite(m_currentPlayerPosition)
        ? qint64(std::clamp(m_currentPlayerPosition, -double(kLargestSeconds), double(kLargestSeconds)))
        : 0;
    if (std::llabs(*position - kept) > kMinPositionOverlay)
        setCurrentPlayerPosition(double(*position));
}

void PlayerController::remoteVolumeChanged(const QVariantMap &payload)
{
    remoteVolumeChanged(payload, activeIs(MusicPlayerType::Remote));
}

void PlayerController::remoteVolumeChanged(const QVariantMap &payload, bool fromServer)
{
    const std::optional<qint64> volume = wholeNumber(payload, RemoteKeys::kVolume, 0, 100);
    if (!volume)
        return;
    if (!fromServer) {
        // A client asks: the change is announced to every client, the asking one included.
        // Its value is the user's choice, set also where the volume shown is not known.
        if (*volume != m_currentVolume || !m_volumeKnown)
            setVolume(int(*volume));
        return;
    }
    // The server's volume, only while it is the player in control (a late message from a
    // former server never reaches this Mac's own player).
    const std::shared_ptr<RemotePlayer> remote = activeRemotePlayer();
    if (!remote || *volume == remote->remoteVolume())
        return;
    remote->setRemoteVolume(int(*volume));
    setCurrentVolume(int(*volume));
    if (m_currentVolume == 0 && m_oldVolume == 0)
        m_oldVolume = kDefaultPlayerVolume;
    updateVolume();
}

void PlayerController::remoteAlbumArtChanged(const QVariantMap &payload)
{
    if (!activeRemotePlayer())
        return;
    // Whatever its value.
    if (flag(payload, RemoteKeys::kUseDefault)) {
        setCurrentAlbumArt(MusicItem::sharedAlbumArtworkImage());
        return;
    }
    const QVariant data = payload.value(key(RemoteKeys::kImageData));
    if (data.typeId() != QMetaType::QByteArray)
        return;
    if (const QImage image = receivedPicture(data.toByteArray()); !image.isNull())
        setCurrentAlbumArt(image);
}

void PlayerController::remoteSourceChanged(const QVariantMap &payload)
{
    const std::shared_ptr<RemotePlayer> remote = activeRemotePlayer();
    if (!remote)
        return;
    const std::optional<bool> iTunes = flag(payload, RemoteKeys::kITunesAvailable);
    const std::optional<bool> spotify = flag(payload, RemoteKeys::kSpotifyAvailable);
    const std::optional<bool> rdio = flag(payload, RemoteKeys::kRdioAvailable);
    if (!iTunes || !spotify || !rdio)
        return;
    const bool pandora = flag(payload, RemoteKeys::kPandoraAvailable).value_or(false);
    const bool changed = remote->iTunesAvailable() != *iTunes || remote->spotifyAvailable() != *spotify
        || remote->rdioAvailable() != *rdio || remote->pandoraAvailable() != pandora;
    remote->setITunesAvailable(*iTunes);
    remote->setSpotifyAvailable(*spotify);
    remote->setRdioAvailable(*rdio);
    remote->setPandoraAvailable(pandora);
    if (!changed)
        return;
    post(kAvailableSourcesChangedNotification);
    // Results found for services the server no longer offers would offer them still.
    SearchController::sharedController().cancelSearch();
}

ItemSourceType PlayerController::availableSources() const
{
    ItemSourceType sources = ItemSourceType::None;
    if (const std::shared_ptr<RemotePlayer> remote = activeRemotePlayer()) {
        if (remote->iTunesAvailable())
            sources |= ItemSourceType::iTunes;
        if (remote->spotifyAvailable())
            sources |= ItemSourceType::Spotify;
        if (remote->rdioAvailable())
            sources |= ItemSourceType::Rdio;
        return sources;
    }
    const UserDefaults &defaults = UserDefaults::standard();
    if (defaults.boolForKey(QLatin1String(SettingsKeys::kEnableITunesKey)))
        sources |= ItemSourceType::iTunes;
    if (defaults.boolForKey(QLatin1String(SettingsKeys::kEnableSpotifyKey)))
        sources |= ItemSourceType::Spotify;
    if (defaults.boolForKey(QLatin1String(SettingsKeys::kEnableRdioKey)))
        sources |= ItemSourceType::Rdio;
    return sources;
}
