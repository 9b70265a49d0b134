/*
 * Reports track starts to a LastFMController, moves a test clock and checks which Last.fm requests
 * went out. A start sends a now-playing request at once and, with scrobbling on and a long enough
 * track, arms one delayed check. When the check fires it compares the remembered track with the
 * playback controller's current track and the player's state, then scrobbles or stays silent.
 * Tests therefore set the player's state before advancing the clock to the firing moment, and wait
 * for the fake server before reading what a request carried. The last tests cover starts made
 * before the stored key is read and the path through the usage reporter.
 */
#include "LastFMFixture.h"

#include "services/reporting/DataReporter.h"

namespace {

// Connected, scrobbling on: the usual state of the scrobble tests.
class ScrobbleFixture : public LastFMFixture
{
protected:
    void SetUp() override
    {
        LastFMFixture::SetUp();
        makeConnectedController();
        setScrobbling(true);
    }

    // `started` becomes the playback controller's track (the player not playing, so that the
    // usage reporter stays out of it) and is reported started; its wall-clock start is kept.
    void start(const TrackPtr &started)
    {
        // The current track has to be set as well as reported: the check scrobbles only if the
        // playback controller still holds an equal track when it fires.
        m_playback.setCurrentTrack(started);
        m_startedAt = wallClockSeconds();
        m_controller->startedPlayingTrack(started);
    }

    // Counts requests as they are sent, so it can be read right after a clock step. What the fake
    // server received has to be waited for with waitForCalls.
    int sentCount(const QString &method) const { return int(sentMethods().count(method)); }

    // Whole seconds. Each start() overwrites it, so it belongs to the latest start only.
    qint64 m_startedAt = 0;
};

const QString kNowPlaying = QStringLiteral("track.updateNowPlaying");
const QString kScrobble = QStringLiteral("track.scrobble");

// ---- The threshold ------------------------------------------------------------------------------

struct ThresholdCase {
    qint64 duration; // whole seconds
    // Half the length rounded down, at most 240 seconds; none means that no check is armed. A
    // length of 31 gives 15, and 1001 gives 240 instead of 500.
    std::optional<qint64> threshold;
};

class ThresholdTest : public ScrobbleFixture, public ::testing::WithParamInterface<ThresholdCase>
{
};

TEST_P(ThresholdTest, TheCheckFiresFiveSecondsAfterHalfTheLengthAtMostFourMinutes)
{
    const ThresholdCase &c = GetParam();
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    const TrackPtr started = track(QStringLiteral("Song"), c.duration);
    start(started);
    EXPECT_EQ(sentCount(kNowPlaying), 1);
    // A track too short to scrobble still sends now playing, but gets no timer object at all, not
    // just an inactive one.
    if (!c.threshold) {
        EXPECT_EQ(m_controller->scrobbleTimer(), nullptr);
        return;
    }
    ASSERT_NE(m_controller->scrobbleTimer(), nullptr);
    EXPECT_TRUE(m_controller->scrobbleTimer()->isActive());
    ASSERT_TRUE(m_controller->scrobbleCheck());
    EXPECT_EQ(m_controller->scrobbleCheck()->threshold, *c.threshold);

    // The position sits exactly on the threshold, so this also shows that reaching it is enough.
    player->position = *c.threshold;
    player->playing = true;
    // The timer runs five seconds past the threshold. For 31 seconds the threshold is 15, so
    // nothing may go out at 19,999 ms and the scrobble must go out at 20,000 ms.
    const qint64 fireAfterMs = (*c.threshold + 5) * 1000;
    m_clock.advance(fireAfterMs - 1);
    EXPECT_EQ(sentCount(kScrobble), 0) << "not before " << fireAfterMs << " ms";
    m_clock.advance(1);
    ASSERT_EQ(sentCount(kScrobble), 1);
    EXPECT_FALSE(m_controller->scrobbleTimer()->isActive()) << "spent, not re-armed";

    ASSERT_TRUE(m_lastFM.waitForCalls(kScrobble));
    const FakeLastFM::Call scrobble = m_lastFM.calls(kScrobble).first();
    EXPECT_EQ(scrobble.errorAnswered, 0);
    // Stamped with the time the track started, not the time of the check.
    EXPECT_EQ(scrobble.value(QStringLiteral("timestamp")), QString::number(m_startedAt));
    // Shows that the clock really moved between start and check, by 105 seconds for a 200-second
    // track. Otherwise the timestamp comparison above could not tell the two moments apart.
    EXPECT_EQ(wallClockSeconds() - m_startedAt, *c.threshold + 5);
}

// The lengths surround the two borders: 30 arms nothing while 31 does, and 481 is where half the
// length, rounded down, first meets the cap of 240 with an odd number.
INSTANTIATE_TEST_SUITE_P(Durations, ThresholdTest,
                         ::testing::Values(ThresholdCase{30, std::nullopt}, ThresholdCase{31, 15},
                                           ThresholdCase{200, 100}, ThresholdCase{481, 240},
                                           ThresholdCase{1000, 240}, ThresholdCase{1001, 240},
                                           ThresholdCase{1200, 240}),
                         [](const auto &info) { return "Seconds" + std::to_string(info.param.duration); });

// ---- What the check finds when it fires ----------------------------------------------------------

enum class Current { Started, EqualNewObject, OtherSong, None };

// One playback state as the check finds it, and whether it leads to a scrobble. Without an active
// player, position and playing are not applied to anything.
struct FireCase {
    const char *name;
    bool activePlayer;
    Current current;
    std::optional<qint64> position;
    bool playing;
    bool scrobbled;
};

class FireTimeTest : public ScrobbleFixture, public ::testing::WithParamInterface<FireCase>
{
};

TEST_P(FireTimeTest, ScrobblesOnlyWhatStillPlaysPastTheThreshold)
{
    const FireCase &c = GetParam();
    std::shared_ptr<StubPlayer> player = c.activePlayer ? useLocalPlayer() : nullptr;
    const TrackPtr started = track(QStringLiteral("Song"), 200, QStringLiteral("Artist"), QStringLiteral("Album"));
    start(started); // T = 100, the check fires after 105 s
    ASSERT_TRUE(m_controller->scrobbleTimer());

    // The state changes 60 seconds in, after the start was handled and before the check. The later
    // step of 45 seconds brings the total to exactly 105.
    m_clock.advance(60'000);
    switch (c.current) {
    case Current::Started:
        break;
    case Current::EqualNewObject: // the controller's refresh after a pause and a resume
        m_playback.setCurrentTrack(track(QStringLiteral("SONG"), 200, QStringLiteral("artist"), QStringLiteral("Album")));
        break;
    case Current::OtherSong:
        m_playback.setCurrentTrack(track(QStringLiteral("Other Song")));
        break;
    case Current::None:
        m_playback.setCurrentTrack(nullptr);
        break;
    }
    // Set only after the current track was changed above, because a playing player would bring the
    // usage reporter in on that change.
    if (player) {
        player->position = c.position;
        player->playing = c.playing;
    }
    m_clock.advance(45'000);

    EXPECT_EQ(sentCount(kScrobble), c.scrobbled ? 1 : 0);
    if (c.scrobbled) {
        ASSERT_TRUE(m_lastFM.waitForCalls(kScrobble));
        const FakeLastFM::Call scrobble = m_lastFM.calls(kScrobble).first();
        // In the EqualNewObject case the current track is titled "SONG", so getting "Song" shows
        // that the request is built from the remembered track.
        EXPECT_EQ(scrobble.value(QStringLiteral("track")), QStringLiteral("Song")) << "the started track";
        EXPECT_EQ(scrobble.value(QStringLiteral("timestamp")), QString::number(m_startedAt));
    }
    // Whatever it found, the check does not come back.
    m_clock.advance(600'000);
    EXPECT_EQ(sentCount(kScrobble), c.scrobbled ? 1 : 0);
}

// Position 100 scrobbles and 99 does not, as the threshold is 100. A position of 0 counts as
// passed while the player is playing but not while it is paused, and an unknown position never
// counts.
const FireCase kFireCases[] = {
    {"SameObject", true, Current::Started, 105, true, true},
    {"EqualNewObject", true, Current::EqualNewObject, 105, true, true},
    {"OtherSong", true, Current::OtherSong, 105, true, false},
    {"NoCurrentTrack", true, Current::None, 105, true, false},
    {"PositionZeroWhilePlaying", true, Current::Started, 0, true, true},
    {"PositionZeroWhilePaused", true, Current::Started, 0, false, false},
    {"PositionAtThreshold", true, Current::Started, 100, true, true},
    {"PositionBelowThreshold", true, Current::Started, 99, true, false},
    {"Paused", true, Current::Started, 105, false, false},
    {"NoActivePlayer", false, Current::Started, std::nullopt, false, false},
    {"NoPosition", true, Current::Started, std::nullopt, true, false},
};

INSTANTIATE_TEST_SUITE_P(States, FireTimeTest, ::testing::ValuesIn(kFireCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The gates of a start ------------------------------------------------------------------------

using StartGateTest = ScrobbleFixture;

// A start refused for lack of a connection returns without touching the timer, so the check armed
// for the first track must survive it and run out by itself.
TEST_F(StartGateTest, NotConnectedSendsNothingAndLeavesThePendingCheck)
{
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    const TrackPtr first = track(QStringLiteral("First"));
    start(first);
    m_controller->disconnect();
    m_controller->startedPlayingTrack(track(QStringLiteral("Second")));

    EXPECT_EQ(sentMethods(), QStringList{kNowPlaying});
    ASSERT_TRUE(m_controller->scrobbleCheck());
    EXPECT_EQ(m_controller->scrobbleCheck()->track, first);
    EXPECT_TRUE(m_controller->scrobbleTimer()->isActive());

    // It fires, finds no session key and sends nothing.
    player->position = 105;
    player->playing = true;
    m_clock.advance(105'000);
    EXPECT_FALSE(m_controller->scrobbleTimer()->isActive());
    EXPECT_EQ(sentMethods(), QStringList{kNowPlaying});
}

// The remote player becomes active only after the first start, so a check is already pending when
// the second start is refused. That check must still belong to the first track.
TEST_F(StartGateTest, ARemoteActivePlayerSendsNothingAndLeavesThePendingCheck)
{
    const TrackPtr first = track(QStringLiteral("First"));
    start(first); // no active player counts as a local one
    EXPECT_EQ(sentMethods(), QStringList{kNowPlaying});

    useRemotePlayer();
    m_controller->startedPlayingTrack(track(QStringLiteral("Second")));
    EXPECT_EQ(sentMethods(), QStringList{kNowPlaying});
    ASSERT_TRUE(m_controller->scrobbleCheck());
    EXPECT_EQ(m_controller->scrobbleCheck()->track, first);
    EXPECT_TRUE(m_controller->scrobbleTimer()->isActive());
}

// The parameter is the value stored for the scrobbling setting. An invalid QVariant stands for a
// setting that is missing altogether.
class ScrobblingOffTest : public ScrobbleFixture, public ::testing::WithParamInterface<QVariant>
{
};

TEST_P(ScrobblingOffTest, NowPlayingIsSentButNoCheckIsArmedAndAnEarlierOneIsDropped)
{
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    // Started while scrobbling is still on, so that there is a timer for the second start to drop.
    start(track(QStringLiteral("First")));
    ASSERT_TRUE(m_controller->scrobbleTimer());

    if (GetParam().isValid())
        setScrobbling(GetParam());
    else
        UserDefaults::standard().removeObject(QLatin1String(SettingsKeys::kLastFMScrobbleEnabledKey));
    start(track(QStringLiteral("Second")));
    EXPECT_EQ(sentMethods(), (QStringList{kNowPlaying, kNowPlaying}));
    EXPECT_EQ(m_controller->scrobbleTimer(), nullptr);

    player->position = 105;
    player->playing = true;
    // Well past the 105 seconds of either track, with a player state that would qualify, so a
    // check left over from either start would show up here.
    m_clock.advance(300'000);
    EXPECT_EQ(sentCount(kScrobble), 0);
}

// Only a Boolean true switches scrobbling on.
INSTANTIATE_TEST_SUITE_P(Values, ScrobblingOffTest,
                         ::testing::Values(QVariant(false), QVariant(QStringLiteral("YES")), QVariant(qint64(1)),
                                           QVariant()),
                         [](const auto &info) { return std::to_string(info.index); });

// Position and playing state both qualify for a scrobble, which leaves the setting as the only
// reason for none being sent.
TEST_F(StartGateTest, ScrobblingSwitchedOffBeforeTheCheckFiresStopsTheScrobble)
{
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    start(track(QStringLiteral("Song")));
    player->position = 105;
    player->playing = true;
    setScrobbling(false); // the pane also kills the timer; the check refuses on its own too
    m_clock.advance(105'000);
    EXPECT_EQ(sentCount(kScrobble), 0);
}

TEST_F(StartGateTest, ANewStartDropsThePreviousCheck)
{
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    start(track(QStringLiteral("First"))); // would fire at 105 s
    player->playing = true;
    player->position = 150;
    m_clock.advance(50'000);
    // Stopped around the second start for the reason given at start(): changing the current track
    // while the player plays would involve the usage reporter.
    player->playing = false;
    const TrackPtr second = track(QStringLiteral("Second"), 400); // T = 200, fires at 50 + 205 s
    start(second);
    player->playing = true;

    // This reaches 254,999 ms in all, beyond the 105,000 ms of the first check and one millisecond
    // short of the second, which counts its 205 seconds from its own start at 50,000 ms.
    m_clock.advance(204'999);
    EXPECT_EQ(sentCount(kScrobble), 0) << "the first track's check was dropped";
    // The position was 150 until now, below the second track's threshold of 200. It has to be
    // raised before the clock takes its last step.
    player->position = 200;
    m_clock.advance(1);
    ASSERT_EQ(sentCount(kScrobble), 1);
    ASSERT_TRUE(m_lastFM.waitForCalls(kScrobble));
    EXPECT_EQ(m_lastFM.calls(kScrobble).first().value(QStringLiteral("track")), QStringLiteral("Second"));
}

TEST_F(StartGateTest, KillingTheTimerForgetsTheCheck)
{
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    start(track(QStringLiteral("Song")));
    player->position = 105;
    player->playing = true;
    m_controller->killScrobbleTimer();
    EXPECT_EQ(m_controller->scrobbleTimer(), nullptr);
    EXPECT_FALSE(m_controller->scrobbleCheck());
    m_clock.advance(300'000);
    EXPECT_EQ(sentCount(kScrobble), 0);
}

// ---- Starts before the keychain answered ---------------------------------------------------------

TEST_F(LastFMFixture, TheLatestStartBeforeTheStoredKeyArrivesIsHandledWhenItComes)
{
    // The key has to be stored, and known to the fake server, before the controller is made,
    // because the controller reads the keychain on its own from then on.
    m_keychain.store(kService, kAccount, QStringLiteral("kept-key"));
    m_lastFM.acceptSessionKey(QStringLiteral("kept-key"));
    setScrobbling(true);
    makeController(false);
    m_controller->startedPlayingTrack(track(QStringLiteral("First")));
    const TrackPtr second = track(QStringLiteral("Second"));
    m_playback.setCurrentTrack(second);
    const qint64 startedAt = wallClockSeconds();
    m_controller->startedPlayingTrack(second);
    EXPECT_TRUE(m_sentRequests.isEmpty()) << "nothing is known of the account yet";
    // Three seconds pass between the start and the key's arrival, so the start timestamp checked
    // below can only match if it was kept from the start itself.
    m_clock.advance(3000);

    ASSERT_TRUE(EventWait::until([this] { return m_controller->sessionKeyRead(); }));
    // One request for two starts: only the latest start is held while the key is unread, and the
    // first is never sent.
    ASSERT_EQ(sentMethods(), QStringList{QStringLiteral("track.updateNowPlaying")});
    // The title is found by its place in the ordered parameter list, so a change in that order
    // breaks this line.
    EXPECT_EQ(sentParameters(m_sentRequests.first()).value(4).second, QStringLiteral("Second"));
    ASSERT_TRUE(m_controller->scrobbleCheck());
    EXPECT_EQ(m_controller->scrobbleCheck()->track, second);
    EXPECT_EQ(m_controller->scrobbleCheck()->startTimestamp, startedAt);
}

TEST_F(LastFMFixture, AStartBeforeTheKeychainFoundNoKeySendsNothing)
{
    makeController(false);
    m_controller->startedPlayingTrack(track(QStringLiteral("Song")));
    ASSERT_TRUE(EventWait::until([this] { return m_controller->sessionKeyRead(); }));
    // The key counts as read before work already posted to the event loop has run. Draining it
    // gives a wrongly sent request the chance to appear.
    EventWait::drainPosted();
    EXPECT_TRUE(m_sentRequests.isEmpty());
    EXPECT_EQ(m_controller->scrobbleTimer(), nullptr);
}

// ---- The usage reporter's hand-over ----------------------------------------------------------------

using HandOverTest = LastFMFixture;

// A track a local player starts reaches Last.fm through the playback controller and the usage
// reporter, whatever "Data Collection" says; a start noticed late and a repeat do not.
TEST_F(HandOverTest, ATrackStartedOnALocalPlayerReachesLastFMThroughTheReporter)
{
    makeConnectedController();
    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), false);
    std::shared_ptr<StubPlayer> player = useLocalPlayer();
    player->playing = true;
    // Position 4 is just too late to count as a start, and the 3 used further down is the last one
    // that does.
    player->position = 4;
    m_playback.setCurrentTrack(track(QStringLiteral("Late")));
    EXPECT_TRUE(m_sentRequests.isEmpty());

    player->position = 3;
    const TrackPtr started = track(QStringLiteral("Started"));
    m_playback.setCurrentTrack(started);
    // The same object set again at the same moment must not produce a second request.
    m_playback.setCurrentTrack(started);
    ASSERT_EQ(sentMethods(), QStringList{QStringLiteral("track.updateNowPlaying")});
    EXPECT_EQ(sentParameters(m_sentRequests.first()).value(4).second, QStringLiteral("Started"));
}

// Without a sender of the test's, the controller sends through the network itself.
TEST_F(HandOverTest, TheControllerSendsOverTheNetworkByItself)
{
    m_keychain.store(kService, kAccount, QStringLiteral("kept-key"));
    m_lastFM.acceptSessionKey(QStringLiteral("kept-key"));
    // Built directly and not through the fixture's helper, so no request is recorded in
    // m_sentRequests and the fake server's calls are the only evidence.
    LastFMController controller(m_keychain, &m_playback);
    ASSERT_TRUE(EventWait::until([&] { return controller.sessionKeyRead(); }));
    controller.startedPlayingTrack(track(QStringLiteral("Song")));
    ASSERT_TRUE(m_lastFM.waitForCalls(QStringLiteral("track.updateNowPlaying")));
    const FakeLastFM::Call call = m_lastFM.calls().first();
    EXPECT_EQ(call.value(QStringLiteral("track")), QStringLiteral("Song"));
    EXPECT_EQ(call.errorAnswered, 0);
}

} // namespace
