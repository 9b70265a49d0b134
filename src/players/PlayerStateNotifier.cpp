#include "players/PlayerStateNotifier.h"

#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/NotificationCenter.h"
#include "players/PlayerApplications.h"
#include "players/SpotifyApp.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

const QString PlayerStateNotifier::kITunesPlayerInfoNotification = QStringLiteral("com.apple.iTunes.playerInfo");
const QString PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification =
    QStringLiteral("com.spotify.client.PlaybackStateChanged");
const QString PlayerStateNotifier::kNameKey = QStringLiteral("Name");
const QString PlayerStateNotifier::kAlbumKey = QStringLiteral("Album");
const QString PlayerStateNotifier::kArtistKey = QStringLiteral("Artist");
const QString PlayerStateNotifier::kPlayerStateKey = QStringLiteral("Player State");
const QString PlayerStateNotifier::kTrackIDKey = QStringLiteral("Track ID");

namespace {
const QString kStoppedState = QStringLiteral("Stopped");
} // namespace

struct PlayerStateNotifier::Watched {
    MusicPlayerBundleID identifier;
    QString serviceName;
    std::unique_ptr<MprisPlayer> player;
    std::unique_ptr<QDBusServiceWatcher> watcher;
};

PlayerStateNotifier::PlayerStateNotifier(QObject *parent)
    : QObject(parent)
{
}

PlayerStateNotifier::~PlayerStateNotifier() = default;

void PlayerStateNotifier::start()
{
    stop();
    for (const MusicPlayerBundleID identifier : {MusicPlayerBundleID::iTunes, MusicPlayerBundleID::Spotify}) {
        const QString service = PlayerApplications::serviceName(identifier);
        if (service.isEmpty())
            continue;
        auto watched = std::make_unique<Watched>();
        watched->identifier = identifier;
        watched->serviceName = service;
        // "<name>*" watches the name and every name below it (the bus matches it as a name
        // space); of those, only the player's own instance names count.
        watched->watcher = std::make_unique<QDBusServiceWatcher>(service + QLatin1Char('*'),
                                                                 QDBusConnection::sessionBus(),
                                                                 QDBusServiceWatcher::WatchForOwnerChange);
        Watched *raw = watched.get();
        connect(watched->watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, raw](const QString &name, const QString &, const QString &) {
                    if (Mpris::isInstanceName(name, raw->serviceName))
                        choose(*raw);
                });
        bind(*watched, std::make_unique<MprisPlayer>(service, PlayerApplications::callTimeoutMs()));
        m_watched.push_back(std::move(watched));
    }
}

void PlayerStateNotifier::stop()
{
    m_watched.clear();
}

void PlayerStateNotifier::choose(Watched &watched)
{
    auto chosen = std::make_unique<MprisPlayer>(watched.serviceName, PlayerApplications::callTimeoutMs());
    // Another instance came or went, and the one followed stays: its proxy and what it
    // knows stay too.
    if (chosen->ownerName() == watched.player->ownerName())
        return;
    const bool wasBound = watched.player->isBound();
    bind(watched, std::move(chosen));
    // A player just chosen has not signalled to us yet (nobody listened), so its state at
    // this moment is announced once; when none is left, the player has quit.
    if (watched.player->isBound())
        announce(watched, false);
    else if (wasBound)
        announce(watched, true);
}

void PlayerStateNotifier::bind(Watched &watched, std::unique_ptr<MprisPlayer> player)
{
    watched.player = std::move(player);
    Watched *raw = &watched;
    connect(watched.player.get(), &MprisPlayer::propertiesChanged, this,
            [this, raw](const QString &interface, const QVariantMap &changed, const QStringList &) {
                if (interface != Mpris::kPlayerInterface)
                    return;
                if (changed.contains(Mpris::kPlaybackStatusProperty) || changed.contains(Mpris::kMetadataProperty))
                    announce(*raw, false);
            });
}

QVariantMap PlayerStateNotifier::playerInfo(const QVariantMap &metadata, const QVariant &status)
{
    QVariantMap info;
    if (metadata.contains(Mpris::kTitleKey))
        info.insert(kNameKey, metadata.value(Mpris::kTitleKey));
    if (metadata.contains(Mpris::kAlbumKey))
        info.insert(kAlbumKey, metadata.value(Mpris::kAlbumKey));
    if (metadata.contains(Mpris::kArtistKey)) {
        const std::optional<QString> artists = Mpris::artists(metadata);
        info.insert(kArtistKey, artists ? QVariant(*artists) : metadata.value(Mpris::kArtistKey));
    }
    if (status.isValid())
        info.insert(kPlayerStateKey, status);
    return info;
}

void PlayerStateNotifier::announce(Watched &watched, bool quit)
{
    const bool iTunes = watched.identifier == MusicPlayerBundleID::iTunes;
    const QString name = iTunes ? kITunesPlayerInfoNotification : kSpotifyPlaybackStateChangedNotification;
    if (quit) {
        NotificationCenter::defaultCenter().post(name, {{kPlayerStateKey, kStoppedState}});
        return;
    }
    // The signal carried what changed; the rest comes from what the proxy knows, asked for
    // when it knows nothing yet.
    MprisPlayer &player = *watched.player;
    QVariant metadata = player.cachedProperty(Mpris::kPlayerInterface, Mpris::kMetadataProperty);
    if (!metadata.isValid())
        metadata = player.readProperty(Mpris::kPlayerInterface, Mpris::kMetadataProperty);
    QVariant status = player.cachedProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty);
    if (!status.isValid())
        status = player.readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty);
    if (iTunes) {
        NotificationCenter::defaultCenter().post(name, playerInfo(metadata.toMap(), status));
        return;
    }
    QVariantMap info;
    if (status.isValid())
        info.insert(kPlayerStateKey, status);
    if (const std::optional<QString> uri = SpotifyApp::spotifyUri(metadata.toMap()))
        info.insert(kTrackIDKey, *uri);
    NotificationCenter::defaultCenter().post(name, info);
}
