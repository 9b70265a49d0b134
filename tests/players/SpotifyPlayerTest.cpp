/*
 * Checks SpotifyPlayer against a fake MPRIS client on the D-Bus session: each test puts properties
 * into the fake, asks the player, and compares either the returned value or the calls the fake
 * recorded. One fixture starts the fake before the test body runs, the other starts none, so its
 * tests choose when a client appears, if at all, and how it answers. Settings that name the bus
 * service or the time-out are written before the player or notifier that is to use them is built.
 * The recorded calls are shared state, so tests clear them just before the command whose traffic
 * they compare exactly.
 */
#include "FakePlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/MusicLibraryItem.h"
#include "support/ByteNamedFiles.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "players/PlayerApplications.h"
#include "players/PlayerStateNotifier.h"
#include "players/SpotifyPlayer.h"

#include <QBuffer>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QUrl>

namespace {

using PlayerApplications::kSpotifyServiceKey;

class SpotifyPlayerTest : public FakePlayerFixture
{
protected:
    void SetUp() override
    {
        FakePlayerFixture::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be looked for here; going on would start a player on a fixture that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_fake = startPlayer(kSpotifyServiceKey);
        // A fake that did not come up ends the test here, before its body runs, so the bodies use
        // m_fake without checking it.
        ASSERT_TRUE(m_fake->isReady());
    }

    // Returns void because ASSERT_TRUE needs that; a failure leaves only this helper. The length
    // is in microseconds, as MPRIS gives it: the default 215000000 is 215 seconds.
    void setTrack(const QString &trackId, qint64 lengthMicroseconds = 215000000)
    {
        ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(trackId, QStringLiteral("Song"), QStringLiteral("Record"),
                                                                  QStringLiteral("Group"), lengthMicroseconds)));
    }

    // Owned by the fixture, so it outlives the SpotifyPlayer that a test body keeps as a local.
    std::unique_ptr<FakeMprisPlayer> m_fake;
};

TEST_F(SpotifyPlayerTest, BindsToTheRunningClient)
{
    SpotifyPlayer player;
    EXPECT_EQ(player.type(), MusicPlayerType::Spotify);
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(m_fake->processId())));
}

TEST_F(SpotifyPlayerTest, OnlyPlayingGivesPlayStateZero)
{
    // State 0 is reserved for the exact text "Playing". The lower-case "playing" and the empty
    // text must give 1, so a comparison that ignores case would fail here.
    const struct {
        const char *status;
        quint32 state;
    } cases[] = {{"Playing", 0}, {"Paused", 1}, {"Stopped", 1}, {"playing", 1}, {"", 1}};
    SpotifyPlayer player;
    for (const auto &c : cases) {
        ASSERT_TRUE(m_fake->setPlaybackStatus(QLatin1String(c.status)));
        EXPECT_EQ(player.getPlayState(), c.state) << c.status;
        EXPECT_EQ(player.isPlaying(), c.state == 0) << c.status;
    }
    // A status of the wrong type is no playing status either.
    ASSERT_TRUE(m_fake->setPlaybackStatus(QString()));
    // The number 0 is the telling wrong type: passed through as the state itself it would mean
    // playing, while 1 is expected.
    ASSERT_TRUE(m_fake->setPlayerProperty(QStringLiteral("PlaybackStatus"), 0));
    EXPECT_EQ(player.getPlayState(), 1u);
}

TEST_F(SpotifyPlayerTest, PositionIsMillisecondsCutThenRoundedToSeconds)
{
    // Two steps are pinned down: microseconds are cut to whole milliseconds, then these are
    // rounded to seconds. 61499000 becomes 61499 ms and 61 s, 61500000 becomes 61500 ms and 62 s.
    // Were 499900 rounded to 500 ms first, it would end as 1 s instead of 0.
    const struct {
        qint64 microseconds;
        qint64 seconds;
    } cases[] = {
        {61499000, 61}, {61500000, 62}, {400000, 0}, {499900, 0}, // 499.9 ms is cut to 499 first
        {500000, 1},    {0, 0},         {1999999, 2},
    };
    SpotifyPlayer player;
    for (const auto &c : cases) {
        ASSERT_TRUE(m_fake->setPositionMicroseconds(c.microseconds));
        EXPECT_EQ(player.playerPosition(), std::optional<qint64>(c.seconds)) << c.microseconds;
    }
}

TEST_F(SpotifyPlayerTest, VolumeMapsToZeroToOneHundredBothWays)
{
    // MPRIS volumes are fractions, so a read is scaled by 100 and rounded: 0.424 is 42.4 and gives
    // 42, 0.426 is 42.6 and gives 43. MPRIS sets no upper limit of 1.0, so 1.7 has to be held at
    // 100.
    const struct {
        double mpris;
        int volume;
    } reads[] = {{0.0, 0}, {0.5, 50}, {0.424, 42}, {0.426, 43}, {1.0, 100}, {1.7, 100}};
    SpotifyPlayer player;
    for (const auto &c : reads) {
        ASSERT_TRUE(m_fake->setVolume(c.mpris));
        EXPECT_EQ(player.getSoundVolume(), c.volume) << c.mpris;
    }

    // The other way divides by 100 after holding the value within 0 to 100: 42 is sent as 0.42,
    // 150 as 1 and -5 as 0.
    const struct {
        int volume;
        const char *sent;
    } writes[] = {{42, "0.42"}, {100, "1"}, {0, "0"}, {150, "1"}, {-5, "0"}};
    for (const auto &c : writes) {
        // Cleared for each case, so that the list compared below holds the one write of this case
        // and a second write would show.
        ASSERT_TRUE(m_fake->clearCalls());
        player.setSoundVolume(c.volume);
        EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")),
                  QStringList{QStringLiteral("Properties.Set(Player, Volume, %1)").arg(QLatin1String(c.sent))})
            << c.volume;
    }
}

TEST_F(SpotifyPlayerTest, CurrentTrackCarriesTheSpotifyUriAndTheLength)
{
    setTrack(QStringLiteral("/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC"), 215000000);
    SpotifyPlayer player;
    const auto track = player.getCurrentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->sourceType(), ItemSourceType::Spotify);
    // The id is put together from the last two parts of the object path: /com/spotify/track/ID
    // becomes spotify:track:ID. The play key and spotifyUrl() must give the same text, as it is
    // what OpenUri is later sent.
    EXPECT_EQ(track->id(), QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"));
    EXPECT_EQ(track->spotifyPlayKey(), QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"));
    EXPECT_EQ(track->name(), QStringLiteral("Song"));
    EXPECT_EQ(track->albumName(), QStringLiteral("Record"));
    EXPECT_EQ(track->artistName(), QStringLiteral("Group"));
    EXPECT_EQ(track->duration(), 215);
    EXPECT_EQ(track->number(), 1);
    EXPECT_FALSE(track->isExplicit());
    EXPECT_EQ(player.trackDuration(), std::optional<qint64>(215));
    EXPECT_EQ(player.spotifyUrl(), QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"));

    // The track's length is the duration in whole seconds: a fraction is dropped by both,
    // never rounded up by the one and cut by the other.
    const struct {
        qint64 microseconds;
        qint64 seconds;
    } lengths[] = {{215600000, 215}, {215999999, 215}, {215499999, 215}, {1000000, 1}, {999999, 0}};
    // Lengths are cut where positions are rounded: 215600000 gives 215 here, while a position of
    // 61500000 gives 62. The same player object serves all the cases, so a length kept from the
    // track before would fail too.
    for (const auto &c : lengths) {
        setTrack(QStringLiteral("/com/spotify/track/x"), c.microseconds);
        EXPECT_EQ(player.trackDuration(), std::optional<qint64>(c.seconds)) << c.microseconds;
        const auto current = player.getCurrentTrack();
        ASSERT_TRUE(current) << c.microseconds;
        EXPECT_EQ(current->duration(), c.seconds) << c.microseconds;
    }
}

TEST_F(SpotifyPlayerTest, ATrackMissingAnyTextGivesNoCurrentTrack)
{
    const QVariantMap complete = FakeMprisPlayer::metadata(QStringLiteral("/com/spotify/track/a"), QStringLiteral("Song"),
                                                           QStringLiteral("Record"), QStringLiteral("Group"));
    // Each case spoils one entry of an otherwise complete track, by leaving it out or by giving it
    // a type that cannot stand for it, such as the number 7 for the artist. One such entry is
    // enough for no track at all, rather than one with an empty field.
    const struct {
        const char *key;
        QVariant value; // invalid: the key is removed
    } cases[] = {
        {"xesam:title", QVariant()},  {"xesam:album", QVariant()},     {"xesam:artist", QVariant()},
        {"xesam:artist", QVariant(7)}, {"xesam:title", QVariant(3.5)}, {"mpris:trackid", QVariant()},
    };
    SpotifyPlayer player;
    for (const auto &c : cases) {
        // A fresh copy each time, so that what an earlier case removed or replaced does not make a
        // later one pass.
        QVariantMap metadata = complete;
        if (c.value.isValid())
            metadata.insert(QLatin1String(c.key), c.value);
        else
            metadata.remove(QLatin1String(c.key));
        ASSERT_TRUE(m_fake->setMetadata(metadata));
        EXPECT_FALSE(player.getCurrentTrack()) << c.key;
    }
    // With no metadata at all there is neither a track nor an address to report.
    ASSERT_TRUE(m_fake->setMetadata({}));
    EXPECT_FALSE(player.getCurrentTrack());
    EXPECT_FALSE(player.spotifyUrl());
}

// Needs no fixture: spotifyUri() works on the metadata map alone, so neither a bus nor a client is
// involved.
TEST(SpotifyUri, IsRebuiltFromWhatTheClientGives)
{
    // MPRIS gives track ids as D-Bus object paths, a type of their own inside the variant; the
    // case with a plain string covers a client that gives the finished URI instead.
    const auto path = [](const char *p) { return QVariant::fromValue(QDBusObjectPath(QLatin1String(p))); };
    // The kind comes from the path, so an ad stays spotify:ad:xyz. A path that is not Spotify's
    // falls back to the web address, but only to one at open.spotify.com: the example.com address
    // has the same shape and gives nothing. A path without an id, and the NoTrack path by which
    // MPRIS says there is no current track, give nothing either.
    const struct {
        QVariantMap metadata;
        std::optional<QString> uri;
    } cases[] = {
        {{{Mpris::kTrackIdKey, path("/com/spotify/track/abc")}}, QStringLiteral("spotify:track:abc")},
        {{{Mpris::kTrackIdKey, path("/com/spotify/ad/xyz")}}, QStringLiteral("spotify:ad:xyz")},
        {{{Mpris::kTrackIdKey, QStringLiteral("spotify:track:old")}}, QStringLiteral("spotify:track:old")},
        {{{Mpris::kTrackIdKey, path("/org/mpris/MediaPlayer2/Track/1")},
          {Mpris::kUrlKey, QStringLiteral("https://open.spotify.com/track/fromurl")}},
         QStringLiteral("spotify:track:fromurl")},
        {{{Mpris::kTrackIdKey, path("/com/spotify/track")}}, std::nullopt},
        {{{Mpris::kTrackIdKey, path("/org/mpris/MediaPlayer2/TrackList/NoTrack")}}, std::nullopt},
        {{{Mpris::kUrlKey, QStringLiteral("https://example.com/track/abc")}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpotifyApp::spotifyUri(c.metadata), c.uri) << qPrintable(c.uri.value_or(QStringLiteral("-")));
}

TEST_F(SpotifyPlayerTest, PlaysAlbumsAndTracksByTheirUriUnchanged)
{
    SpotifyPlayer player;
    const auto track = Track::SpotifyTrack(QStringLiteral("t"), QStringLiteral("spotify:track:6rqhFgbbKwnb9MLmUQDhG6"),
                                           QStringLiteral("Song"), QStringLiteral("Record"), QStringLiteral("Group"),
                                           1000, false, 1);
    const auto album = Album::SpotifyAlbum(QStringLiteral("a"), QStringLiteral("spotify:album:1DFixLWuPkv3KT3TnV35m3"),
                                           QStringLiteral("Record"), QStringLiteral("Group"), std::nullopt, false);
    // A track with a title, album and artist but no Spotify URI: there is nothing to hand to
    // OpenUri.
    const auto keyless = Track::UnknownTrack(QStringLiteral("u"), QStringLiteral("Song"), QStringLiteral("Record"),
                                             QStringLiteral("Group"), 10, false, 1);
    player.playTrack(track);
    player.playAlbum(album);
    player.playTrack(keyless);
    player.playTrack(nullptr);
    player.playAlbum(nullptr);
    // The exact list proves two things: both URIs arrive as they were given and in order, and the
    // track without a URI and the two null pointers sent nothing.
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
              (QStringList{QStringLiteral("Player.OpenUri(spotify:track:6rqhFgbbKwnb9MLmUQDhG6)"),
                           QStringLiteral("Player.OpenUri(spotify:album:1DFixLWuPkv3KT3TnV35m3)")}));
}

TEST_F(SpotifyPlayerTest, TransportCommandsReachTheClient)
{
    const struct {
        void (SpotifyPlayer::*command)();
        const char *call;
    } cases[] = {
        {&SpotifyPlayer::play, "Player.Play()"},          {&SpotifyPlayer::playpause, "Player.PlayPause()"},
        {&SpotifyPlayer::previousTrack, "Player.Previous()"}, {&SpotifyPlayer::nextTrack, "Player.Next()"},
        {&SpotifyPlayer::pause, "Player.Pause()"},
    };
    SpotifyPlayer player;
    for (const auto &c : cases) {
        ASSERT_TRUE(m_fake->clearCalls());
        (player.*c.command)();
        // Compared without a filter: a command is one call and nothing else, so even a property
        // read before it would fail.
        EXPECT_EQ(m_fake->calls(), QStringList{QLatin1String(c.call)});
    }
}

TEST_F(SpotifyPlayerTest, ToggleShufflingAndRepeatingWriteBackWhatTheyRead)
{
    SpotifyPlayer player;
    for (const bool shuffle : {false, true}) {
        ASSERT_TRUE(m_fake->setPlayerProperty(QStringLiteral("Shuffle"), shuffle));
        // Both arguments are tried on each value, because the argument must not decide what is
        // written: with Shuffle false and the argument true, false is read and false is written
        // back.
        for (const bool argument : {true, false}) {
            ASSERT_TRUE(m_fake->clearCalls());
            player.toggleShuffling(argument);
            const QString value = shuffle ? QStringLiteral("true") : QStringLiteral("false");
            EXPECT_EQ(m_fake->calls(), (QStringList{QStringLiteral("Properties.Get(Player, Shuffle)"),
                                                    QStringLiteral("Properties.Set(Player, Shuffle, %1)").arg(value)}));
            // Read through a separate MprisPlayer, to see the value the client holds afterwards.
            // This read comes after the calls were compared, and the next round clears the record
            // again.
            EXPECT_EQ(MprisPlayer(m_fake->busName(), kCallTimeoutMs).readProperty(Mpris::kPlayerInterface, QStringLiteral("Shuffle")),
                      QVariant(shuffle));
        }
    }
    // Track is neither of the plain on and off values, so writing it back shows that the text read
    // is kept, not turned into a yes or no.
    ASSERT_TRUE(m_fake->setPlayerProperty(QStringLiteral("LoopStatus"), QStringLiteral("Track")));
    ASSERT_TRUE(m_fake->clearCalls());
    player.toggleRepeating(false);
    EXPECT_EQ(m_fake->calls(), (QStringList{QStringLiteral("Properties.Get(Player, LoopStatus)"),
                                            QStringLiteral("Properties.Set(Player, LoopStatus, Track)")}));
}

TEST_F(SpotifyPlayerTest, SetPlayerPositionMovesWithinTheCurrentTrack)
{
    setTrack(QStringLiteral("/com/spotify/track/abc"));
    SpotifyPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());
    // Seconds go in and microseconds go out: 30 becomes 30000000. SetPosition also takes the track
    // id, which is why a track is set first; MPRIS has a player ignore the call when that id is no
    // longer the current track.
    player.setPlayerPosition(30);
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
              QStringList{QStringLiteral("Player.SetPosition(/com/spotify/track/abc, 30000000)")});
    EXPECT_EQ(player.playerPosition(), std::optional<qint64>(30));
}

TEST_F(SpotifyPlayerTest, AlbumArtComesFromALocalFileOnly)
{
    // Width and height differ, so the size check at the end also tells a turned picture from the
    // right one. The fill is needed because a new QImage starts with undefined pixels.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path(QStringLiteral("cover.png"))));
    // A folder named in Latin-1, as old collections name them: Qt cannot spell it.
    QByteArray png;
    // The PNG is made in memory because the file it goes to has a name that QImage::save() could
    // not be given as a QString.
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const ByteNamedFiles byteNamed(QFile::encodeName(path(QStringLiteral("bytes"))));
    // The byte 0xE9 on its own is not valid UTF-8, so the name is passed as raw bytes. The escape
    // ends at the slash, which is no hex digit.
    byteNamed.write("caf\xe9/cover.png", png);

    const struct {
        QString artUrl;
        bool delivers;
    } cases[] = {
        {QUrl::fromLocalFile(path(QStringLiteral("cover.png"))).toString(), true},
        {MusicLibraryItem::fileAddress(byteNamed.path("caf\xe9/cover.png")), true},
        {QStringLiteral("https://i.scdn.co/image/ab67616d0000b273"), false},
        {QUrl::fromLocalFile(path(QStringLiteral("missing.png"))).toString(), false},
        {QString(), false},
    };
    SpotifyPlayer player;
    for (const auto &c : cases) {
        QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/com/spotify/track/a"), QStringLiteral("Song"),
                                                         QStringLiteral("Record"), QStringLiteral("Group"));
        // An empty address stands for a client that gives no art key at all, rather than one with
        // an empty value.
        if (!c.artUrl.isEmpty())
            metadata.insert(Mpris::kArtUrlKey, c.artUrl);
        ASSERT_TRUE(m_fake->setMetadata(metadata));
        int calls = 0;
        std::optional<QImage> art;
        // The callback is expected exactly once, picture or not, and before getAlbumArt() returns:
        // no events are processed between the call and the checks, and it writes to locals of this
        // round by reference.
        player.getAlbumArt([&](const std::optional<QImage> &image) {
            ++calls;
            art = image;
        });
        EXPECT_EQ(calls, 1) << qPrintable(c.artUrl);
        ASSERT_EQ(art.has_value(), c.delivers) << qPrintable(c.artUrl);
        if (art) {
            EXPECT_EQ(art->size(), QSize(8, 6));
        }
    }
}

// Adds no SetUp of its own, so no Spotify client runs when a test body begins.
class SpotifyNotRunningTest : public FakePlayerFixture
{
};

TEST_F(SpotifyNotRunningTest, StateChangesAreAnnouncedAlsoFromAClientThatStartsLater)
{
    // The name is fixed and stored in the settings before anything owns it; the notifier is
    // started on it, and the fake takes it only afterwards. That order is what makes the client a
    // late one.
    const QString name = FakeMprisPlayer::uniqueBusName(QStringLiteral("later"));
    UserDefaults::standard().setString(kSpotifyServiceKey, name);
    // The local player aimed at nobody: left to the player in use, it would follow whichever
    // player of the bus (the earlier tests' included) is chosen, and announce that one.
    aimAtAbsentPlayer(PlayerApplications::kITunesServiceKey);
    PlayerStateNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification,
                                   PlayerStateNotifier::kITunesPlayerInfoNotification});

    FakeMprisPlayer fake(name);
    ASSERT_TRUE(fake.isReady());
    // The notifier binds to the new owner when it takes the name; wait until a change of
    // state reaches it (bounded), then check what it said.
    ASSERT_TRUE(fake.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/com/spotify/track/abc"),
                                                           QStringLiteral("Song"), QStringLiteral("Record"),
                                                           QStringLiteral("Group"))));
    ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification, 1));
    // The first notification may come from the metadata alone, before the status is Playing.
    // Waiting on the latest one avoids comparing too early.
    ASSERT_TRUE(EventWait::until([&] {
        const QVariantMap info = recorder.lastUserInfo(PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification);
        return info.value(QStringLiteral("Player State")) == QStringLiteral("Playing");
    }));
    EXPECT_EQ(recorder.lastUserInfo(PlayerStateNotifier::kSpotifyPlaybackStateChangedNotification)
                  .value(QStringLiteral("Track ID"))
                  .toString(),
              QStringLiteral("spotify:track:abc"));
    EXPECT_EQ(recorder.count(PlayerStateNotifier::kITunesPlayerInfoNotification), 0);
}

TEST_F(SpotifyNotRunningTest, AnswersNeutralValuesAndSendsNothing)
{
    aimAtAbsentPlayer(kSpotifyServiceKey);
    SpotifyPlayer player;
    // Zero here, not an empty optional, as with the position and the length below; the track and
    // the address are the values that are absent.
    EXPECT_EQ(player.processID(), std::optional<qint32>(0));
    EXPECT_EQ(player.getPlayState(), 1u);
    EXPECT_EQ(player.getSoundVolume(), 0);
    EXPECT_FALSE(player.getCurrentTrack());
    // Zero, not absent: the neutral values of a player that does not run.
    EXPECT_EQ(player.playerPosition(), std::optional<qint64>(0));
    EXPECT_EQ(player.trackDuration(), std::optional<qint64>(0));
    EXPECT_FALSE(player.spotifyUrl());
    int calls = 0;
    // The caller gets its answer without a client too: one call, carrying no image.
    player.getAlbumArt([&](const std::optional<QImage> &image) {
        ++calls;
        EXPECT_FALSE(image.has_value());
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(SpotifyNotRunningTest, AHungClientHoldsTheCallerNoLongerThanTheTimeOut)
{
    // Set before the player is built, so that its calls are bounded by 300 ms from the first one
    // on.
    UserDefaults::standard().setInteger(PlayerApplications::kCallTimeoutKey, 300);
    auto fake = startPlayer(kSpotifyServiceKey, FakeMprisPlayer::Mode::Hanging);
    ASSERT_TRUE(fake->isReady());
    SpotifyPlayer player;
    // The process id is expected even from a client that answers nothing: the bus knows who owns a
    // name, so the client need not be asked.
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(fake->processId())));

    // Started after the player is built and its process id read, so that only the four reads below
    // are timed.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(player.getPlayState(), 1u);
    EXPECT_FALSE(player.getCurrentTrack());
    EXPECT_EQ(player.getSoundVolume(), 0);
    // Absent, unlike the zero of a player that does not run: this one runs, but its position is
    // not known.
    EXPECT_FALSE(player.playerPosition());
    // A bound far above the 300 ms time-out, not a speed target: the 25 s default is gone,
    // and the reads after the first do not wait again.
    EXPECT_LT(clock.elapsed(), 3000);
}

} // namespace
