#include "players/PlayerStateNotifier.h"

#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "players/LocalPlayerChoice.h"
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

// What decides whether a change is announced: the play state and the song.
struct PlayerStateNotifier::State {
    QVariant status;
    QVariantMap metadata;

    // Track id, title, album, artist and the address of its picture; all invalid without
    // metadata. The picture's address counts: Strawberry 1.0 gives mpris:artUrl in a second
    // Metadata change once it has loaded the cover, which may be after the settle time.
    QVariantList song() const
    {
        const std::optional<QString> trackId = Mpris::trackId(metadata);
        return {trackId ? QVariant(*trackId) : QVariant(), metadata.value(Mpris::kTitleKey),
                metadata.value(Mpris::kAlbumKey), metadata.value(Mpris::kArtistKey),
                metadata.value(Mpris::kArtUrlKey)};
    }
};

struct PlayerStateNotifier::Watched {
    MusicPlayerBundleID identifier;
    QString serviceName;
    std::unique_ptr<MprisPlayer> player;
    std::unique_ptr<QDBusServiceWatcher> watcher;
    // Following the local player in use instead of a bus name.
    QMetaObject::Connection choice;
    // The player instance (unique bus name) the announcements below are of.
    QString announcedOwner;
    QVariant announcedStatus;
    QVariantList announcedSong = State().song();
    // Running while a new song (`settlingSong`) settles.
    std::unique_ptr<Timer> settle;
    QVariantList settlingSong;

    ~Watched() { QObject::disconnect(choice); }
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
        const bool followsChoice = PlayerApplications::followsLocalPlayerChoice(identifier);
        if (service.isEmpty() && !followsChoice)
            continue;
        auto watched = std::make_unique<Watched>();
        watched->identifier = identifier;
        watched->serviceName = service;
        Watched *raw = watched.get();
        if (followsChoice) {
            watched->choice = connect(&LocalPlayerChoice::shared(), &LocalPlayerChoice::choiceChanged, this,
                                      [this, raw] { choose(*raw); });
        } else {
            // "<name>*" watches the name and every name below it (the bus matches it as a
            // name space); of those, only the player's own instance names count.
            watched->watcher = std::make_unique<QDBusServiceWatcher>(service + QLatin1Char('*'),
                                                                     QDBusConnection::sessionBus(),
                                                                     QDBusServiceWatcher::WatchForOwnerChange);
            connect(watched->watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                    [this, raw](const QString &name, const QString &, const QString &) {
                        if (Mpris::isInstanceName(name, raw->serviceName))
                            choose(*raw);
                    });
        }
        bind(*watched, PlayerApplications::bindPlayer(identifier));
        m_watched.push_back(std::move(watched));
    }
}

void PlayerStateNotifier::stop()
{
    m_watched.clear();
}

QString PlayerStateNotifier::followedOwner(MusicPlayerBundleID identifier) const
{
    for (const std::unique_ptr<Watched> &watched : m_watched) {
        if (watched->identifier == identifier)
            return watched->player->ownerName();
    }
    return {};
}

void PlayerStateNotifier::choose(Watched &watched)
{
    std::unique_ptr<MprisPlayer> chosen = PlayerApplications::bindPlayer(watched.identifier);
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
    // A player that answered late: what it says now is announced as it would have been then.
    connect(watched.player.get(), &MprisPlayer::stateAnswered, this, [this, raw] { announce(*raw, false); });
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
    if (quit) {
        forget(watched, QString());
        const QString name = watched.identifier == MusicPlayerBundleID::iTunes
            ? kITunesPlayerInfoNotification
            : kSpotifyPlaybackStateChangedNotification;
        NotificationCenter::defaultCenter().post(name, {{kPlayerStateKey, kStoppedState}});
        return;
    }
    // Another instance of the player: nothing of it has been announced yet.
    if (watched.player->ownerName() != watched.announcedOwner)
        forget(watched, watched.player->ownerName());
    // A player that has not answered yet is announced once it does: its answer comes as a
    // change, never as a song or a state made of nothing.
    if (!watched.player->keepPlayerState())
        return;
    const State now = currentState(watched);
    const QVariantList song = now.song();
    if (song != watched.announcedSong) {
        // A new song: announced once it has stood for the settle time.
        if (watched.settle && song == watched.settlingSong)
            return;
        Watched *raw = &watched;
        watched.settlingSong = song;
        if (!watched.settle)
            watched.settle = std::make_unique<Timer>();
        watched.settle->start(kMetadataSettleMs, false, this, [this, raw] {
            raw->settle.reset();
            post(*raw, currentState(*raw));
        });
        return;
    }
    // The song is the one announced (again: a new one that went back is forgotten).
    watched.settle.reset();
    if (now.status != watched.announcedStatus)
        post(watched, now);
}

void PlayerStateNotifier::forget(Watched &watched, const QString &owner)
{
    watched.settle.reset();
    watched.announcedOwner = owner;
    watched.announcedStatus = QVariant();
    watched.announcedSong = State().song();
}

PlayerStateNotifier::State PlayerStateNotifier::currentState(Watched &watched)
{
    // The proxy keeps the player's state (from its answer and its signals): read without a call.
    const MprisPlayer &player = *watched.player;
    return {player.cachedProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty),
            player.cachedProperty(Mpris::kPlayerInterface, Mpris::kMetadataProperty).toMap()};
}

void PlayerStateNotifier::post(Watched &watched, const State &state)
{
    watched.announcedStatus = state.status;
    watched.announcedSong = state.song();
    if (watched.identifier == MusicPlayerBundleID::iTunes) {
        NotificationCenter::defaultCenter().post(kITunesPlayerInfoNotification, playerInfo(state.metadata, state.status));
        return;
    }
    QVariantMap info;
    if (state.status.isValid())
        info.insert(kPlayerStateKey, state.status);
    if (const std::optional<QString> uri = SpotifyApp::spotifyUri(state.metadata))
        info.insert(kTrackIDKey, *uri);
    NotificationCenter::defaultCenter().post(kSpotifyPlaybackStateChangedNotification, info);
}
