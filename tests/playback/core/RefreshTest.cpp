/*
 * Checks what a refresh reads from the active player, what it stores in the controller, and what
 * it sends to linked clients and in which order. A typical test starts fake players, makes the
 * controller and advances the test clock by zero, which runs the refresh that the choice of a
 * player has queued. Then it empties the shared log and the message queue, triggers one action and
 * compares what arrived. The log takes notifications, reported tracks and shell calls alike, so
 * one list comparison fixes their order as well as their number.
 */
#include "ControllerFixture.h"

#include "model/Album.h"
#include "players/PlayerStateNotifier.h"
#include "players/iTunesPlayer.h"

#include <QDBusObjectPath>

namespace {

using Kind = MusicPlayerType;

const QString kTrackChanged = QStringLiteral("trackChanged");
const QString kPlayBackStateChanged = QStringLiteral("playBackStateChanged");
const QString kNewTrackInfo = QLatin1String(PlayerController::kNewTrackInfoAvailableNotification);
const QString kNewPlayState = QLatin1String(PlayerController::kNewPlayStateAvailableNotification);
const QString kUpdateFrame = QLatin1String(PlayerController::kUpdateStatusItemFrameNotification);
const QString kNewVolume = QLatin1String(PlayerController::kNewVolumeInfoAvailableNotification);
const QString kNewArt = QLatin1String(PlayerController::kNewAlbumArtAvailableNotification);

class RefreshTest : public ControllerFixture
{
protected:
    // A skip in the base SetUp() only returns from that function, so it has to be checked here
    // before the settings are touched.
    void SetUp() override
    {
        ControllerFixture::SetUp();
        if (IsSkipped())
            return;
        // iTunes and Rdio enabled, Spotify off, Pandora never set.
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableITunesKey), true);
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableSpotifyKey), false);
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableRdioKey), true);
    }

    // The availability flags a track payload should carry under the settings from SetUp(): a
    // setting that is off and one that was never written both read as false. Change the two
    // together, or the payload comparisons fail.
    static QVariantMap flags()
    {
        return {{QStringLiteral("iTunesAvailable"), true},
                {QStringLiteral("SpotifyAvailable"), false},
                {QStringLiteral("RdioAvailable"), true},
                {QStringLiteral("PandoraAvailable"), false}};
    }

    // This function hides the one of the base class, hence the qualified call; without the
    // qualification the name would find this function, which takes no argument.
    static QVariantMap emptyTrackPayload() { return ControllerFixture::emptyTrackPayload(flags()); }

    static QString trackStarted(const QString &title) { return QStringLiteral("track_started:") + title; }
};

// Covers updateTrackInfo() called with a stored track but no player. The empty track goes out to
// clients, yet the stored one stays, so sending an empty track and forgetting the current one are
// separate steps.
TEST_F(RefreshTest, WithoutAPlayerBothConsoleLinesAndTheEmptyTrackGoOut)
{
    makeController();
    const TrackPtr kept = Track::create(ItemSourceType::iTunes, QStringLiteral("1"), QStringLiteral("Kept"),
                                        QStringLiteral("Album"), QStringLiteral("Artist"), 100, false, 1);
    controller().setCurrentTrack(kept);
    m_log.clear();
    // Called for its side effect: the queued messages are taken out and dropped, so that the count
    // of one below covers the refresh alone.
    linkMessages();

    controller().updateTrackInfo();

    EXPECT_EQ(m_consoleLines, QStringList({QStringLiteral("active player is nil"), QStringLiteral("current track is nil")}));
    const QList<QVariantMap> sent = payloads(kTrackChanged);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(strictVariantDifference(emptyTrackPayload(), sent.first()), QString());
    EXPECT_EQ(m_log, QStringList({kNewTrackInfo, kUpdateFrame}));
    EXPECT_EQ(controller().currentTrack(), kept) << "only clearing forgets the track";
}

// The player runs and is chosen, but its metadata is empty. The refresh then reports only the
// missing track on the console, sends the empty track, and still goes on to volume and play state.
TEST_F(RefreshTest, APlayerWithoutATrackSendsTheEmptyTrack)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"), QVariantMap());
    makeController();
    ASSERT_EQ(activeKind(), Kind::iTunes);
    m_log.clear();
    linkMessages(); // the whole state the change of player queued for clients

    m_clock.advance(0); // the refresh queued by the start-up choice

    EXPECT_EQ(m_consoleLines, QStringList{QStringLiteral("current track is nil")});
    const QList<QVariantMap> sent = payloads(kTrackChanged);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(strictVariantDifference(emptyTrackPayload(), sent.first()), QString());
    EXPECT_EQ(controller().currentTrack(), nullptr);
    EXPECT_EQ(m_log, QStringList({kNewTrackInfo, kUpdateFrame, kNewVolume, kNewPlayState}));
}

struct PayloadCase {
    const char *label;
    Kind kind;
    QString status;
    // The player gives a track length but no position.
    bool noPosition;
    QString source;
};

// Runs the queued refresh and then a separate play state update for each player state, and checks
// the message and the log of both. Spotify is switched off in the settings but can still be the
// active player: its payload names Spotify as the source while SpotifyAvailable is false.
TEST_F(RefreshTest, TheTrackPayloadFollowsThePlayer)
{
    const PayloadCase cases[] = {
        {"iTunes playing", Kind::iTunes, QStringLiteral("Playing"), false, QStringLiteral("iTunes")},
        {"Spotify playing", Kind::Spotify, QStringLiteral("Playing"), false, QStringLiteral("Spotify")},
        {"Rdio paused", Kind::Rdio, QStringLiteral("Paused"), false, QStringLiteral("Rdio")},
        {"iTunes playing, a duration without a position", Kind::iTunes, QStringLiteral("Playing"), true,
         QStringLiteral("iTunes")},
    };
    for (const PayloadCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The old controller goes before the old fakes, so it can't react to their ending, and the
        // new one finds just this case's player.
        m_controller.reset();
        m_players.clear();
        FakeMprisPlayer &fake = startPlayer(c.kind, c.status);
        if (c.noPosition) {
            // Text in place of a number leaves the position unreadable, while the track length in
            // the metadata stays as it was.
            ASSERT_TRUE(fake.setPlayerProperty(QStringLiteral("Position"), QStringLiteral("unknown")));
        }
        makeController();
        m_log.clear();
        linkMessages();

        m_clock.advance(0);

        const TrackPtr track = controller().currentTrack();
        ASSERT_NE(track, nullptr);
        const QString title = MusicPlayerTypes::rawValue(c.kind) + QStringLiteral(" Song");
        EXPECT_EQ(track->name(), title);
        QVariantMap expected = flags();
        expected.insert(QStringLiteral("source"), c.source);
        // Length and position go together: when the position is unknown, the known length of 200
        // is left out too.
        if (!c.noPosition) {
            expected.insert(QStringLiteral("trackDuration"), qint64(200));
            expected.insert(QStringLiteral("playerPosition"), qint64(2));
        }
        const QList<QVariantMap> sent = payloads(kTrackChanged);
        ASSERT_EQ(sent.size(), 1);
        QVariantMap payload = sent.first();
        // take() removes the nested dictionary, so the strict comparison covers the remaining keys
        // and the dictionary is checked by its name and id alone.
        const QVariantMap dictionary = payload.take(QStringLiteral("trackDictionary")).toMap();
        EXPECT_EQ(strictVariantDifference(expected, payload), QString());
        EXPECT_EQ(dictionary.value(QStringLiteral("trackName")), title);
        EXPECT_EQ(dictionary.value(QStringLiteral("id")), track->id());

        // The started track is reported before anything is announced, and only while the
        // player plays at a known position. A new album starts with the placeholder art.
        QStringList announced{kNewTrackInfo, kUpdateFrame, kNewArt, kNewVolume, kNewPlayState};
        if (c.status == QLatin1String("Playing") && !c.noPosition)
            announced.prepend(trackStarted(title));
        EXPECT_EQ(m_log, announced);
        m_log.clear();

        controller().updatePlayState();
        QVariantMap state{{QStringLiteral("state"), qint64(c.status == QLatin1String("Playing") ? 0 : 1)}};
        if (!c.noPosition) {
            state.insert(QStringLiteral("trackDuration"), qint64(200));
            state.insert(QStringLiteral("playerPosition"), qint64(2));
        }
        const QList<QVariantMap> states = payloads(kPlayBackStateChanged);
        ASSERT_EQ(states.size(), 1);
        EXPECT_EQ(strictVariantDifference(state, states.first()), QString());
        EXPECT_EQ(m_log, QStringList{kNewPlayState});
    }
}

// The kind of the player and the origin of the track can differ: the active backend is of kind
// iTunes, but the source sent to clients follows the type of the track, here AppleMusic.
TEST_F(RefreshTest, AnAppleMusicTrackOnTheLibraryPlayerIsSentAsAppleMusic)
{
    makeController();
    // The player reports a track it cannot name, so the backend answers with the song it
    // last announced, which comes from Apple Music.
    startPlayer(Kind::iTunes, QStringLiteral("Playing"),
                QVariantMap{{QStringLiteral("mpris:trackid"),
                             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/Track/9")))}});
    // This very object has to become active, because the announced song is given to it alone. That
    // works because no player was active when the controller was made: switchToPlayer() then takes
    // the backend it is handed instead of making a new one.
    const auto backend = std::make_shared<iTunesPlayer>();
    backend->trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification,
                           {{PlayerStateNotifier::kNameKey, QStringLiteral("Streamed")},
                            {PlayerStateNotifier::kAlbumKey, QStringLiteral("Cloud")},
                            {PlayerStateNotifier::kArtistKey, QStringLiteral("Band")}}});
    controller().switchToPlayer(backend);
    linkMessages();

    controller().updateTrackInfo();

    ASSERT_NE(controller().currentTrack(), nullptr);
    EXPECT_TRUE(controller().currentTrack()->isTrackType(ItemSourceType::AppleMusic));
    const QList<QVariantMap> sent = payloads(kTrackChanged);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(QStringLiteral("source")), QStringLiteral("AppleMusic"));
    EXPECT_EQ(sent.first().value(QStringLiteral("trackDictionary")).toMap().value(QStringLiteral("trackName")),
              QStringLiteral("Streamed"));
}

// Three steps over one fake: an advertisement that is ignored, an ordinary track whose address
// merely contains the advertisement text, and an advertisement that is accepted because no Spotify
// is found under the configured name.
TEST_F(RefreshTest, ASpotifyAdvertisementStopsTheRefreshWithoutATrace)
{
    FakeMprisPlayer &spotify = startPlayer(Kind::Spotify, QStringLiteral("Playing"));
    makeController();
    m_clock.advance(0);
    const TrackPtr before = controller().currentTrack();
    ASSERT_NE(before, nullptr);
    m_log.clear();
    linkMessages();

    ASSERT_TRUE(spotify.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/com/spotify/ad/3xAd"), QStringLiteral("Ad"),
                                                              QStringLiteral("Sponsor"), QStringLiteral("Brand"))));
    EventWait::drainPosted(); // its announcement
    controller().updateTrackInfo();
    EXPECT_EQ(controller().currentTrack(), before);
    EXPECT_EQ(m_log, QStringList());
    EXPECT_EQ(linkMessages(), QList<QVariantMap>());

    // "spotify:ad" further into the address is no advertisement.
    QVariantMap later = FakeMprisPlayer::metadata(QStringLiteral("/x"), QStringLiteral("Song"), QStringLiteral("Album"),
                                                  QStringLiteral("Artist"));
    later.insert(QStringLiteral("mpris:trackid"), QStringLiteral("spotify:track:7spotify:ad"));
    ASSERT_TRUE(spotify.setMetadata(later));
    EventWait::drainPosted();
    controller().updateTrackInfo();
    ASSERT_NE(controller().currentTrack(), before);
    EXPECT_EQ(controller().currentTrack()->name(), QStringLiteral("Song"));
    EXPECT_EQ(m_log, QStringList({trackStarted(QStringLiteral("Song")), kNewTrackInfo, kUpdateFrame}));
    EXPECT_EQ(payloads(kTrackChanged).size(), 1);

    // With no Spotify to ask (its name now points nowhere, while the active backend still
    // answers), an advertisement is taken as an ordinary track.
    UserDefaults::standard().setString(serviceKey(Kind::Spotify), FakeMprisPlayer::uniqueBusName(QStringLiteral("gone")));
    ASSERT_TRUE(spotify.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/com/spotify/ad/3xAd"), QStringLiteral("Ad"),
                                                              QStringLiteral("Sponsor"), QStringLiteral("Brand"))));
    EventWait::drainPosted(); // its announcement
    controller().updateTrackInfo();
    ASSERT_NE(controller().currentTrack(), nullptr);
    EXPECT_EQ(controller().currentTrack()->name(), QStringLiteral("Ad"));
}

// A track from the remote player goes to clients with neither a source nor a length. The local
// iTunes fake plays first, so the change from a local track to a remote one is covered too.
TEST_F(RefreshTest, TheRemotePlayersTrackHasNoSourceAndIsNotReported)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    makeController();
    m_clock.advance(0);
    reportServerName(QStringLiteral("Living Room"));
    const std::shared_ptr<RemotePlayer> remote = controller().remotePlayer();
    ASSERT_NE(remote, nullptr);
    remote->setRemoteTrackName(QStringLiteral("Far Song"));
    remote->setRemoteAlbumName(QStringLiteral("Far Album"));
    remote->setRemoteArtistName(QStringLiteral("Far Artist"));
    m_log.clear();
    linkMessages();

    controller().updateTrackInfo();

    ASSERT_NE(controller().currentTrack(), nullptr);
    EXPECT_EQ(controller().currentTrack()->name(), QStringLiteral("Far Song"));
    const QList<QVariantMap> sent = payloads(kTrackChanged);
    ASSERT_EQ(sent.size(), 1);
    // The key is absent, which differs from the empty track, where the source is present as an
    // empty text.
    EXPECT_FALSE(sent.first().contains(QStringLiteral("source")));
    EXPECT_FALSE(sent.first().contains(QStringLiteral("trackDuration")));
    EXPECT_EQ(sent.first().value(QStringLiteral("trackDictionary")).toMap().value(QStringLiteral("artistName")),
              QStringLiteral("Far Artist"));
    EXPECT_EQ(m_log, QStringList({kNewTrackInfo, kUpdateFrame})) << "no started track";
}

// Separates two duties: the controller reports the track on each assignment, even of the object it
// already holds, and the reporter decides whether a repeat is counted.
TEST_F(RefreshTest, TheSameTrackObjectIsReportedOnEveryAssignment)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    makeController();
    m_clock.advance(0);
    const TrackPtr track = controller().currentTrack();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(logged(trackStarted(track->name())), 1);

    // The reporter drops a repeat of the same object while it remembers it (5 s) ...
    controller().setCurrentTrack(track);
    EXPECT_EQ(logged(trackStarted(track->name())), 1);
    // ... and takes it again once forgotten: the controller reported it both times.
    m_clock.advance(DataReporter::kResetIntervalMs);
    controller().setCurrentTrack(track);
    EXPECT_EQ(logged(trackStarted(track->name())), 2);
    EXPECT_EQ(controller().currentTrack(), track);
}

// keepState is the argument for updatePlayState(), stored the value set just before the call, and
// expected the value both held and announced after it, with 0 for playing and 1 for not playing.
struct PlayStateCase {
    const char *label;
    bool withPlayer;
    bool keepState;
    qint64 stored;
    qint64 expected;
    bool withPosition;
};

// updatePlayState() either asks the player or keeps the stored value. With a playing player and a
// stored 1, reading gives 0 and keeping leaves 1; with no player, reading turns a stored 0 into 1.
// The notification and the message go out in all four cases, even where the value did not change.
TEST_F(RefreshTest, ThePlayStateIsReadOrKeptAndAlwaysAnnounced)
{
    const PlayStateCase cases[] = {
        {"no player: not playing", false, false, 0, 1, false},
        {"no player, kept: announced as it is", false, true, 0, 0, false},
        {"playing player, read", true, false, 1, 0, true},
        {"playing player, kept", true, true, 1, 1, true},
    };
    for (const PlayStateCase &c : cases) {
        SCOPED_TRACE(c.label);
        m_controller.reset();
        m_players.clear();
        if (c.withPlayer)
            startPlayer(Kind::Spotify, QStringLiteral("Playing"));
        makeController();
        m_clock.advance(0);
        // Set after the queued refresh has run, since that refresh updates the play state itself
        // and would replace the value.
        controller().setCurrentPlayState(c.stored);
        m_log.clear();
        linkMessages();

        controller().updatePlayState(c.keepState);

        EXPECT_EQ(controller().currentPlayState(), c.expected);
        EXPECT_EQ(m_log, QStringList{kNewPlayState});
        QVariantMap expected{{QStringLiteral("state"), c.expected}};
        if (c.withPosition) {
            expected.insert(QStringLiteral("trackDuration"), qint64(200));
            expected.insert(QStringLiteral("playerPosition"), qint64(2));
        }
        const QList<QVariantMap> sent = payloads(kPlayBackStateChanged);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(strictVariantDifference(expected, sent.first()), QString());
    }
}

// clearCurrentTrackData() puts track, album, art details, play state and volume back to their idle
// values and tells both observers and clients. The values set beforehand differ from the idle
// ones, so a field that was skipped would show.
TEST_F(RefreshTest, ClearingForgetsTheNowPlayingStateAndAnnouncesIt)
{
    RecordingShell shell(m_log);
    ApplicationShell::setApplication(&shell);
    makeController();
    controller().setCurrentTrack(Track::create(ItemSourceType::iTunes, QStringLiteral("1"), QStringLiteral("Song"),
                                               QStringLiteral("Album"), QStringLiteral("Artist"), 100, false, 1));
    controller().setCurrentAlbum(Album::create(ItemSourceType::iTunes, QStringLiteral("2"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), std::nullopt, false));
    controller().setCurrentAlbumArtDetails({QStringLiteral("Album"), QStringLiteral("Artist")});
    controller().setCurrentPlayState(0);
    // Volume 0 counts as muted, so the reset to 50 has to lift the muting as well.
    controller().setCurrentVolume(0);
    ASSERT_TRUE(controller().muted());
    m_log.clear();
    linkMessages();
    NotificationRecorder volume({kNewVolume});

    controller().clearCurrentTrackData();

    EXPECT_EQ(controller().currentTrack(), nullptr);
    EXPECT_EQ(controller().currentAlbum(), nullptr);
    EXPECT_EQ(controller().currentAlbumArtDetails().albumName, QStringLiteral(""));
    EXPECT_EQ(controller().currentAlbumArtDetails().artistName, QStringLiteral(""));
    EXPECT_EQ(controller().currentPlayState(), 1);
    EXPECT_EQ(controller().currentVolume(), 50);
    EXPECT_FALSE(controller().muted());
    EXPECT_EQ(volume.lastUserInfo(kNewVolume), (QVariantMap{{QStringLiteral("Volume"), 50}}));
    // The frame is updated twice, once with the track information and once after the status text
    // has been emptied.
    EXPECT_EQ(m_log, QStringList({kNewTrackInfo, kUpdateFrame, kNewVolume, kNewPlayState, QStringLiteral("status:"),
                                  kUpdateFrame}));
    // Taken as one list instead of by action, because the order matters here too: the track
    // message comes before the play state.
    const QList<QVariantMap> messages = linkMessages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).value(QStringLiteral("action")), kTrackChanged);
    EXPECT_EQ(strictVariantDifference(emptyTrackPayload(), messages.at(0).value(QStringLiteral("payload"))), QString());
    EXPECT_EQ(messages.at(1).value(QStringLiteral("action")), kPlayBackStateChanged);
    EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("state"), qint64(1)}},
                                      messages.at(1).value(QStringLiteral("payload"))),
              QString());
}

} // namespace
