#include "PlayItemsFixture.h"

#include "model/MusicItem.h"
#include "players/PlayerStateNotifier.h"
#include "players/iTunesPlayer.h"
#include "search/SearchController.h"
#include "support/HeldLibraryLoader.h"
#include "support/InstalledLibrary.h"
#include "support/LibraryAnswers.h"
#include "support/LibrarySong.h"

#include <QFile>
#include <QUrl>

#include <functional>

namespace {

// One of the six requests, with the item kind and service it stands for.
struct Request {
    const char *name;
    Service service;
    bool album;
    std::function<void(PlayerController &, const std::shared_ptr<MusicItem> &, const LinkClient &, const QString &)> call;
};

template<class Item, void (PlayerController::*Operation)(const std::shared_ptr<Item> &, const LinkClient &,
                                                         const QString &)>
auto requestOf()
{
    return [](PlayerController &controller, const std::shared_ptr<MusicItem> &item, const LinkClient &requester,
              const QString &clientName) {
        (controller.*Operation)(std::static_pointer_cast<Item>(item), requester, clientName);
    };
}

const Request kRequests[] = {
    {"playiTunesTrack", Service::iTunes, false, requestOf<Track, &PlayerController::playiTunesTrack>()},
    {"playSpotifyTrack", Service::Spotify, false, requestOf<Track, &PlayerController::playSpotifyTrack>()},
    {"playRdioTrack", Service::Rdio, false, requestOf<Track, &PlayerController::playRdioTrack>()},
    {"playiTunesAlbum", Service::iTunes, true, requestOf<Album, &PlayerController::playiTunesAlbum>()},
    {"playSpotifyAlbum", Service::Spotify, true, requestOf<Album, &PlayerController::playSpotifyAlbum>()},
    {"playRdioAlbum", Service::Rdio, true, requestOf<Album, &PlayerController::playRdioAlbum>()},
};

Kind kindOf(Service service)
{
    return service == Service::iTunes ? Kind::iTunes : service == Service::Spotify ? Kind::Spotify : Kind::Rdio;
}

std::optional<Service> preferredSourceOf(const MusicItem &item)
{
    if (const auto *track = dynamic_cast<const Track *>(&item))
        return track->preferredSource();
    return static_cast<const Album &>(item).preferredSource();
}

class PlayInServiceTest : public PlayItemsFixture
{
protected:
    std::shared_ptr<MusicItem> itemFor(const Request &request, ItemSourceType sources)
    {
        if (request.album)
            return album(sources);
        return track(sources);
    }
    // An item that waits for Rdio, to see whether a request drops it.
    void makeAnItemWait()
    {
        controller().setPendingMusicItemAndPlayer(
            PlayerController::PendingMusicItem{track(ItemSourceType::Rdio), Service::Rdio, QString()});
    }
};

TEST_F(PlayInServiceTest, AnItemWithoutTheServiceChangesNothingAnywhere)
{
    for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
        startPlayer(kind);
    makeController();
    for (const bool remote : {false, true}) {
        if (remote) {
            ASSERT_NO_FATAL_FAILURE(controlAServer());
        }
        for (const Request &request : kRequests) {
            SCOPED_TRACE(std::string(request.name) + (remote ? " while controlling a server" : ""));
            const ItemSourceType others = ItemSourceType(7).subtracted(MusicItemSource::toSourceSet(request.service));
            const std::shared_ptr<MusicItem> item = itemFor(request, others);
            makeAnItemWait();
            const std::optional<Kind> before = activeKind();
            m_clock.advance(0);
            forget();

            request.call(controller(), item, linkClient(), QLatin1String(kClientName));
            EventWait::drainPosted();

            EXPECT_EQ(activeKind(), before);
            EXPECT_EQ(preferredSourceOf(*item), std::nullopt);
            EXPECT_TRUE(m_log.isEmpty()) << m_log.join(u',').toStdString();
            EXPECT_TRUE(linkMessages().isEmpty());
            EXPECT_EQ(m_alerts.count(), 0);
            EXPECT_TRUE(m_launcher.launches.isEmpty());
            EXPECT_TRUE(controller().remoteClientName().isNull());
            EXPECT_TRUE(controller().pendingMusicItemAndPlayer().has_value());
            for (const auto &[kind, calls] : playerCalls())
                EXPECT_TRUE(calls.isEmpty()) << qPrintable(calls.join(u','));
        }
    }
}

TEST_F(PlayInServiceTest, WhileControllingAServerTheRequestGoesThereAndNothingChangesHere)
{
    makeController();
    ASSERT_NO_FATAL_FAILURE(controlAServer());
    for (const Request &request : kRequests) {
        SCOPED_TRACE(request.name);
        // Not installed here: the server decides, so nothing is said or started here.
        setInstalled(kindOf(request.service), false);
        const std::shared_ptr<MusicItem> item = itemFor(request, ItemSourceType(7));
        makeAnItemWait();
        forget();

        request.call(controller(), item, linkClient(), QLatin1String(kClientName));
        EventWait::drainPosted();

        const QList<QVariantMap> messages = linkMessages();
        ASSERT_EQ(messages.size(), 1);
        const QVariantMap payload = messages.at(0).value(QLatin1String(RemoteKeys::kPayload)).toMap();
        if (request.album) {
            EXPECT_EQ(messages.at(0).value(QLatin1String(RemoteKeys::kAction)), QStringLiteral("playAlbum"));
            const QVariantMap dictionary = payload.value(QLatin1String(RemoteKeys::kAlbumDictionary)).toMap();
            EXPECT_EQ(dictionary.value(QStringLiteral("albumName")), QStringLiteral("Harvest Moon"));
            EXPECT_FALSE(dictionary.contains(QLatin1String(RemoteKeys::kTracks)));
        } else {
            EXPECT_EQ(messages.at(0).value(QLatin1String(RemoteKeys::kAction)), QStringLiteral("playTrack"));
            EXPECT_EQ(payload.value(QLatin1String(RemoteKeys::kTrackDictionary)).toMap().value(QStringLiteral("trackName")),
                      QStringLiteral("Harvest Moon"));
        }
        EXPECT_EQ(payload.value(QLatin1String(RemoteKeys::kSource)), MusicItemSource::rawValue(request.service));
        EXPECT_FALSE(payload.contains(QLatin1String(RemoteKeys::kClientName)));
        EXPECT_EQ(activeKind(), Kind::Remote);
        EXPECT_EQ(preferredSourceOf(*item), std::nullopt);
        EXPECT_TRUE(m_log.isEmpty()) << m_log.join(u',').toStdString();
        EXPECT_EQ(m_alerts.count(), 0);
        EXPECT_TRUE(m_launcher.launches.isEmpty());
        EXPECT_TRUE(controller().remoteClientName().isNull());
        EXPECT_TRUE(controller().pendingMusicItemAndPlayer().has_value());
    }
}

TEST_F(PlayInServiceTest, ARunningServiceTakesControlAndPlaysTheItemForItsRequester)
{
    // Each player at the volume shown, which is the player's own.
    for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
        ASSERT_TRUE(startPlayer(kind).setVolume(0.35));
    makeController();
    for (const Request &request : kRequests) {
        SCOPED_TRACE(request.name);
        const Kind kind = kindOf(request.service);
        const std::shared_ptr<MusicItem> item = itemFor(request, ItemSourceType(7));
        makeAnItemWait();
        controller().setCurrentVolume(35);
        m_clock.advance(0);
        forget();
        m_alerts.clear();
        const QStringList openedBefore = opened(kind);

        request.call(controller(), item, linkClient(), QLatin1String(kClientName));

        EXPECT_EQ(activeKind(), kind);
        EXPECT_EQ(preferredSourceOf(*item), request.service);
        EXPECT_TRUE(MusicItem::isPlaceholderImage(controller().currentAlbumArt()));
        EXPECT_GE(logged(PlayerController::kNewAlbumArtAvailableNotification), 1);
        EXPECT_EQ(controller().remoteClientName(), QLatin1String(kClientName));
        EXPECT_EQ(controller().currentVolume(), 35);
        EXPECT_EQ(logged(PlayerController::kNewVolumeInfoAvailableNotification), 1);
        // The volume announced again (and with a change of player also the whole state), but
        // not written to the player, which has it.
        const QList<QVariantMap> volumes = payloads(QStringLiteral("setVolume"));
        EXPECT_FALSE(volumes.isEmpty());
        for (const QVariantMap &volume : volumes)
            EXPECT_EQ(volume, (QVariantMap{{QLatin1String(RemoteKeys::kVolume), 35}}));
        EXPECT_EQ(player(kind).calls(QStringLiteral("Properties.Set(Player, Volume")), QStringList());
        EXPECT_FALSE(controller().pendingMusicItemAndPlayer().has_value());
        EXPECT_EQ(controller().currentAlbum(), request.album ? std::static_pointer_cast<Album>(item) : nullptr);
        // The player's own play request.
        const QStringList newlyOpened = opened(kind).mid(openedBefore.size());
        switch (kind) {
        case Kind::Spotify:
            EXPECT_EQ(newlyOpened, QStringList{QLatin1String(request.album ? kSpotifyAlbumKey : kSpotifyTrackKey)});
            break;
        case Kind::Rdio:
            EXPECT_EQ(newlyOpened, QStringList{QLatin1String(kRdioKey)});
            break;
        default:
            // The local library holds nothing: once it has answered, the track is reported
            // missing on this Mac, also for a linked client's request; a missing album is not
            // reported.
            ASSERT_TRUE(awaitLibraryAnswers());
            EXPECT_TRUE(opened(kind).mid(openedBefore.size()).isEmpty());
            EXPECT_EQ(m_alerts.count(), request.album ? 0 : 1);
            if (!request.album) {
                EXPECT_EQ(m_alerts.last().title, QStringLiteral("Track not found"));
            }
            break;
        }
        EXPECT_TRUE(m_launcher.launches.isEmpty());
        controller().setCurrentAlbum(nullptr);
    }
}

TEST_F(PlayInServiceTest, ALaterRequestMadeHereForgetsTheClientAndAGoneServiceStillDropsTheWaitingItem)
{
    startPlayer(Kind::Spotify);
    makeController();
    const std::shared_ptr<Track> first = track(ItemSourceType::Spotify);
    controller().playSpotifyTrack(first, linkClient(), QLatin1String(kClientName));
    ASSERT_EQ(controller().remoteClientName(), QLatin1String(kClientName));
    controller().playSpotifyTrack(track(ItemSourceType::Spotify));
    EXPECT_TRUE(controller().remoteClientName().isNull());

    // The album's player quit a moment ago: the album and the placeholder are set, nothing
    // plays, the waiting item is gone.
    const std::shared_ptr<Album> gone = album(ItemSourceType::Rdio);
    gone->setPreferredSource(Service::Rdio);
    makeAnItemWait();
    forget();
    controller().playAlbum(gone, QLatin1String(kClientName));
    EXPECT_EQ(controller().currentAlbum(), gone);
    EXPECT_EQ(logged(PlayerController::kNewAlbumArtAvailableNotification), 1);
    EXPECT_EQ(controller().remoteClientName(), QLatin1String(kClientName));
    EXPECT_FALSE(controller().pendingMusicItemAndPlayer().has_value());
    EXPECT_TRUE(playerCalls().at(Kind::Spotify).filter(QStringLiteral("OpenUri")).isEmpty());

    // Without a preferred source nothing at all happens.
    makeAnItemWait();
    forget();
    controller().playTrack(track(ItemSourceType::Spotify), QLatin1String(kClientName));
    controller().playAlbum(album(ItemSourceType::Spotify));
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_TRUE(controller().pendingMusicItemAndPlayer().has_value());
    EXPECT_EQ(controller().currentAlbum(), gone);
}

TEST_F(PlayInServiceTest, AServiceNotRunningTakesTheLaunchPath)
{
    reserveBusName(Kind::Spotify);
    makeController();
    for (const bool album : {false, true}) {
        SCOPED_TRACE(album ? "album" : "track");
        m_alerts.clear();
        m_launcher.launches.clear();
        const std::shared_ptr<MusicItem> item = album ? std::shared_ptr<MusicItem>(this->album(ItemSourceType::Spotify))
                                                      : track(ItemSourceType::Spotify);
        if (album)
            controller().playSpotifyAlbum(std::static_pointer_cast<Album>(item));
        else
            controller().playSpotifyTrack(std::static_pointer_cast<Track>(item));

        ASSERT_EQ(m_alerts.count(), 1);
        EXPECT_EQ(m_alerts.last().title, notRunningTitle("Spotify"));
        EXPECT_TRUE(m_launcher.launches.isEmpty()) << "started before the alert was answered";
        EventWait::drainPosted();
        EXPECT_EQ(launchedKinds(), QList<Kind>{Kind::Spotify});
        ASSERT_TRUE(controller().pendingMusicItemAndPlayer().has_value());
        EXPECT_EQ(controller().pendingMusicItemAndPlayer()->musicItem, item);
        EXPECT_EQ(activeKind(), std::nullopt);
    }
}

// Linked clients are told who asked for what plays now, until a request made here.
TEST_F(PlayInServiceTest, TheTrackPlayedForAClientIsAnnouncedWithItsName)
{
    startPlayer(Kind::Spotify, QStringLiteral("Playing"));
    makeController();
    m_clock.advance(0);
    forget();

    controller().playSpotifyTrack(track(ItemSourceType::Spotify), linkClient(), QLatin1String(kClientName));
    controller().updateTrackInfo();
    QList<QVariantMap> announced = payloads(QStringLiteral("trackChanged"));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.at(0).value(QLatin1String(RemoteKeys::kClientName)), QLatin1String(kClientName));
    // Only "trackChanged" carries it.
    controller().broadcastVolume();
    const QList<QVariantMap> volumes = payloads(QStringLiteral("setVolume"));
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_FALSE(volumes.at(0).contains(QLatin1String(RemoteKeys::kClientName)));

    controller().playSpotifyTrack(track(ItemSourceType::Spotify));
    controller().updateTrackInfo();
    announced = payloads(QStringLiteral("trackChanged"));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_FALSE(announced.at(0).contains(QLatin1String(RemoteKeys::kClientName)));
}

// A linked client asks for a track this computer's library lacks. The "Track not found" alert
// opens here, but the request has returned before anyone answers it, so the next request
// (the client's or anyone's) is carried out while the alert is still open.
TEST_F(PlayInServiceTest, ATrackMissingHereIsReportedWithoutHoldingUpTheNextRequest)
{
    startPlayer(Kind::iTunes);
    startPlayer(Kind::Spotify);
    makeController();
    m_alerts.setHolding(true);

    controller().playiTunesTrack(track(ItemSourceType::iTunes), linkClient(), QLatin1String(kClientName));
    ASSERT_TRUE(EventWait::until([&] { return m_alerts.count() == 1; }));
    EXPECT_EQ(m_alerts.last().title, QStringLiteral("Track not found"));
    EXPECT_EQ(m_alerts.heldCount(), 1);
    EXPECT_EQ(activeKind(), Kind::iTunes);

    controller().playSpotifyTrack(track(ItemSourceType::Spotify), linkClient(), QLatin1String(kClientName));
    EXPECT_EQ(opened(Kind::Spotify), QStringList{QLatin1String(kSpotifyTrackKey)});
    EXPECT_EQ(activeKind(), Kind::Spotify);
    EXPECT_EQ(m_alerts.heldCount(), 1);
    EXPECT_TRUE(m_alerts.answerHeld());
    EventWait::drainPosted();
    EXPECT_EQ(m_alerts.count(), 1);
}

// The user asks for a local song while the library is still being read (its first read takes
// a minute and more for a large one). The request returns at once; the song plays once the
// list has come, unless the user moved on meanwhile: a later request, which plays at once and
// alone, a transport command (here or from a linked client), or another player taking control.
// Each of those reaches its player, and the song never starts after it.
TEST_F(PlayInServiceTest, ALocalSongWaitingForTheLibraryPlaysWhenItComesUnlessTheUserMovedOn)
{
    startPlayer(Kind::iTunes);
    startPlayer(Kind::Spotify);
    makeController();
    // Made first: the search controller installs its own library when it is made.
    SearchController::sharedController();
    // The library holds the local track, and its file is there.
    const QString file = m_folder.filePath(QStringLiteral("harvest-moon.mp3"));
    QFile touched(file);
    ASSERT_TRUE(touched.open(QIODevice::WriteOnly));
    touched.close();
    MusicLibraryItem song = LibrarySong{QStringLiteral("Harvest Moon"), QStringLiteral("Neil Young"),
                                        QStringLiteral("Harvest Moon")}
                                .item();
    song.location = QUrl::fromLocalFile(file).toString();
    const auto list = std::make_shared<const LibrarySongList>(QList<MusicLibraryItem>{song});

    // Spotify starts playing by itself (its user pressed play there) and is followed.
    const auto spotifyTakesOver = [this] {
        ASSERT_TRUE(player(Kind::Spotify).setPlaybackStatus(QStringLiteral("Playing")));
        EventWait::drainPosted();
        m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
        EventWait::drainPosted();
    };
    const struct {
        const char *name;
        std::function<void()> meanwhile; // none: the user does nothing else
        // The player in control afterwards, and the call `commanded` got that shows the
        // step reached it.
        Kind inControl;
        Kind commanded;
        QString call;
    } cases[] = {
        {"alone", nullptr, Kind::iTunes, Kind::iTunes, {}},
        {"a Spotify track after it", [this] { controller().playSpotifyTrack(track(ItemSourceType::Spotify)); },
         Kind::Spotify, Kind::Spotify, QStringLiteral("Player.OpenUri(")},
        {"a find-and-play after it", [this] { controller().findAndPlayAlbum(album(ItemSourceType::Spotify)); },
         Kind::Spotify, Kind::Spotify, QStringLiteral("Player.OpenUri(")},
        {"play/pause", [this] { controller().playPause(); }, Kind::iTunes, Kind::iTunes,
         QStringLiteral("Player.PlayPause()")},
        {"a linked client's play/pause", [this] { controller().playPause(true); }, Kind::iTunes, Kind::iTunes,
         QStringLiteral("Player.PlayPause()")},
        {"next", [this] { controller().nextTrack(); }, Kind::iTunes, Kind::iTunes, QStringLiteral("Player.Next()")},
        {"previous", [this] { controller().previousTrack(); }, Kind::iTunes, Kind::iTunes,
         QStringLiteral("Player.Previous()")},
        // The local player loses control and is paused.
        {"another player takes control", spotifyTakesOver, Kind::Spotify, Kind::iTunes,
         QStringLiteral("Player.Pause()")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeldLibraryLoader held(list);
        InstalledLibrary library;
        library.setLoader(held.loader());
        // Both players paused and the local one in control, whatever the case before left.
        ASSERT_TRUE(player(Kind::iTunes).setPlaybackStatus(QStringLiteral("Paused")));
        ASSERT_TRUE(player(Kind::Spotify).setPlaybackStatus(QStringLiteral("Paused")));
        controller().switchToPlayer(std::make_shared<iTunesPlayer>());
        EventWait::drainPosted();
        m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
        EventWait::drainPosted();
        ASSERT_EQ(activeKind(), Kind::iTunes);
        forget();
        m_alerts.clear();

        controller().playiTunesTrack(track(ItemSourceType::iTunes));
        EXPECT_EQ(activeKind(), Kind::iTunes);
        ASSERT_TRUE(EventWait::until([&] { return held.loadsStarted() == 1; }));
        EXPECT_TRUE(EventWait::postedBlockRuns());
        EXPECT_TRUE(player(Kind::iTunes).calls(QStringLiteral("Player.")).isEmpty());
        if (c.meanwhile) {
            ASSERT_NO_FATAL_FAILURE(c.meanwhile());
            EXPECT_EQ(activeKind(), c.inControl);
            const QStringList got = player(c.commanded).calls();
            EXPECT_EQ(player(c.commanded).calls(c.call).size(), 1) << qPrintable(got.join(u','));
        }

        held.release();
        ASSERT_TRUE(awaitLibraryAnswers());
        const QStringList added = player(Kind::iTunes).calls(QStringLiteral("TrackList.AddTrack"));
        const QStringList played = player(Kind::iTunes).calls(QStringLiteral("Player.Play("));
        if (c.meanwhile) {
            EXPECT_TRUE(added.isEmpty()) << qPrintable(added.join(u','));
            EXPECT_TRUE(played.isEmpty());
            EXPECT_TRUE(player(Kind::iTunes).calls(QStringLiteral("Player.OpenUri")).isEmpty());
            EXPECT_EQ(activeKind(), c.inControl);
        } else {
            ASSERT_EQ(added.size(), 1);
            EXPECT_TRUE(added.at(0).contains(QUrl::fromLocalFile(file).toString())) << qPrintable(added.at(0));
            EXPECT_EQ(played, QStringList{QStringLiteral("Player.Play()")});
        }
        EXPECT_EQ(m_alerts.count(), 0);
        EXPECT_FALSE(held.gaveUp()) << "the request held the main thread until the loader gave up";
    }
}

} // namespace
