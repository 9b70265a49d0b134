#include "LibraryPlayerFixture.h"

#include "players/LateStartGuard.h"
#include "players/LocalPlayerChoice.h"
#include "players/SongHandOver.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/LibraryAnswers.h"
#include "support/TestClock.h"

#include <QDBusMessage>

// A player given up by a hand-over that starts the songs late, once another took them, is
// stopped; what the user plays in it is left alone.
namespace {

using Answer = FakeMprisPlayer::OpenUriAnswer;

class LateStartGuardTest : public ITunesPlayerTest
{
protected:
    void SetUp() override
    {
        ITunesPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeLibrary();
        ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
    }

    QString status() const
    {
        return MprisPlayer(m_fake->busName(), kCallTimeoutMs)
            .readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty)
            .toString();
    }

    TestClock m_clock;
};

// Once another player took the songs, a player given up that starts them late (SMPlayer 22.7 on
// a loaded machine began the album's playlist some ten seconds after it was given up, while
// Audacious played the album) is stopped: two players never sound together. The one that took
// them plays on; a song of the given-up player's own plays on; after the guard's time, or once
// the user asked for songs again, a start is the user's own. Once it said "Stopped" to a Stop,
// whatever it plays is the user's (a press of its play button, a media key, playerctl), however
// often: it is left to play. Until then, a player that plays on is stopped again, so often at
// most. So is one seen at rest on a song it was sent, paused by us or by itself, once it stayed
// so, unmoved, a while: mpv let go after a freeze opens the album late and sits paused on it.
// A rest not held is none: Celluloid 0.20 says "Paused" a moment while its position moves on.
TEST_F(LateStartGuardTest, ALateStartIsStoppedAndWhatTheUserPlaysIsLeftAlone)
{
    const QString song = location("gold-1.mp3");
    const QString kPlay = QStringLiteral("Play");
    const QString kPause = QStringLiteral("Pause");
    const QString kStop = QStringLiteral("Stop");
    const QString kToggle = QStringLiteral("PlayPause");
    const QString kPositionRead = QStringLiteral("Properties.Get(Player, Position)");
    // How the given-up player comes to the song it starts late.
    enum class Comes {
        Playing,               // it plays it
        IntoOurPause,          // it opens it in the pause we sent it, and stays paused (mpv)
        BeforeOurPause,        // it opens it while it cannot answer, and our pause reaches it after
        PausingItself,         // it plays it and pauses itself before the guard looks
        SayingPausedAsItPlays, // "Paused" while its position moves on, then "Playing" (Celluloid 0.20)
    };
    const struct {
        const char *name;
        const char *startsLate; // the file it starts
        Comes comes;
        bool guardRunsOut;
        bool askedAgain;   // a new hand-over started meanwhile
        int stopsIgnored;  // answered and playing on without a word
        bool pausesOnStop; // answers our Stop with "Paused"
        QStringList presses; // the user's, in the player, once the guard stopped it or it rests (MPRIS, as playerctl sends them)
        int stops;           // sent by the guard
        const char *endsAs;
    } cases[] = {
        {"starts the first song", "gold-1.mp3", Comes::Playing, false, false, 0, false, {}, 1, "Stopped"},
        {"starts another of the songs", "gold-2.mp3", Comes::Playing, false, false, 0, false, {}, 1, "Stopped"},
        {"the user plays it once it stopped", "gold-1.mp3", Comes::Playing, false, false, 0, false, {kPlay}, 1, "Playing"},
        {"the user plays it again and again", "gold-1.mp3", Comes::Playing, false, false, 0, false,
         {kPlay, kPause, kPlay, kStop, kPlay, kToggle, kToggle}, 1, "Playing"},
        {"plays on after the first stop (SMPlayer 22.7 loading the playlist)", "gold-1.mp3", Comes::Playing, false, false, 1,
         false, {}, 2, "Stopped"},
        {"plays on after the first stop, then the user plays it", "gold-1.mp3", Comes::Playing, false, false, 1, false,
         {kPlay, kPause, kPlay}, 2, "Playing"},
        // Each Stop it ignores is one sent: none is left over for the cases after.
        {"plays on through every stop", "gold-1.mp3", Comes::Playing, false, false, LateStartGuard::kMostStops, false, {},
         LateStartGuard::kMostStops, "Playing"},
        {"starts a song of its own", "silver-1.mp3", Comes::Playing, false, false, 0, false, {}, 0, "Playing"},
        {"starts the first song once the guard's time is over", "gold-1.mp3", Comes::Playing, true, false, 0, false, {}, 0,
         "Playing"},
        {"starts the first song once other songs were asked for", "gold-1.mp3", Comes::Playing, false, true, 0, false, {}, 0,
         "Playing"},
        {"opens the first song in our pause, then the user plays it", "gold-1.mp3", Comes::IntoOurPause, false, false, 0, false,
         {kPlay}, 0, "Playing"},
        {"opens the first song frozen, our pause after, then the user plays it", "gold-1.mp3", Comes::BeforeOurPause, false,
         false, 0, false, {kPlay}, 0, "Playing"},
        {"pauses itself on another of the songs, then the user plays it again and again", "gold-2.mp3", Comes::PausingItself,
         false, false, 0, false, {kPlay, kPause, kPlay, kToggle, kToggle}, 0, "Playing"},
        {"answers our stop with a pause, then the user plays it twice", "gold-1.mp3", Comes::Playing, false, false, 0, true,
         {kPlay, kPause, kPlay}, 1, "Playing"},
        {"says it is paused while it plays the first song (Celluloid 0.20)", "gold-1.mp3", Comes::SayingPausedAsItPlays, false,
         false, 0, false, {}, 1, "Stopped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_fake->answerOpenUri(Answer::Ignores));
        ASSERT_TRUE(m_fake->pausesOnStop(c.pausesOnStop));
        ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Before"), QStringLiteral("Before"),
                                                                  QStringLiteral("Old"), QStringLiteral("Band"), 0,
                                                                  location("old-a.mp3"))));
        ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
        FakeMprisPlayer::FollowQuirks quirks;
        quirks.opensFiles = true;
        quirks.offersTrackList = false;
        FakeMprisPlayer other(FakeMprisPlayer::uniqueBusName(QStringLiteral("other")), quirks);
        ASSERT_TRUE(other.isReady());
        // It takes the songs once the test plays them in it.
        if (c.comes == Comes::BeforeOurPause) {
            ASSERT_TRUE(other.answerOpenUri(Answer::Ignores));
        }
        ASSERT_TRUE(m_fake->clearCalls());
        SongHandOver::Request request;
        request.players = {{m_fake->busName(), MprisPlayer::ownerOf(m_fake->busName()), 0},
                           {other.busName(), MprisPlayer::ownerOf(other.busName()), 0}};
        request.following = true;
        request.songs = {{song, QStringLiteral("One"), QStringLiteral("Group"), 200, QStringLiteral("Gold")},
                         {location("gold-2.mp3"), QStringLiteral("Two"), QStringLiteral("Group"), 200, QStringLiteral("Gold")}};
        request.isAlbum = true;
        request.timeoutMs = kCallTimeoutMs;

        SongHandOver::start(request);
        // The followed player opens nothing and names no entry: it is given up, playing its own
        // song, and the other takes the songs.
        ASSERT_TRUE(m_clock.runOut(SongHandOver::kReportWaitMs));
        if (c.comes == Comes::BeforeOurPause) {
            // The given-up player freezes (SIGSTOP) before the other plays the songs: our pause
            // waits in it.
            ASSERT_TRUE(EventWait::until([&] { return !other.calls(QStringLiteral("Player.OpenUri")).isEmpty(); }));
            ASSERT_TRUE(m_fake->setHolding(true));
            ASSERT_TRUE(other.setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/other/1"), QStringLiteral("One"),
                                                                    QStringLiteral("Gold"), QStringLiteral("Group"), 0, song)));
            ASSERT_TRUE(other.setPlaybackStatus(QStringLiteral("Playing")));
            ASSERT_TRUE(EventWait::until([&] { return m_fake->heldCalls().contains(QStringLiteral("Pause")); }));
        }
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
        ASSERT_EQ(MprisPlayer(other.busName(), kCallTimeoutMs).readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty),
                  QStringLiteral("Playing"));
        if (c.comes != Comes::BeforeOurPause) {
            ASSERT_TRUE(EventWait::until([&] { return status() == QLatin1String("Paused"); })) << "the followed player paused";
        }
        if (c.guardRunsOut) {
            ASSERT_TRUE(m_clock.runOut(LateStartGuard::kGuardMs));
            EventWait::drainPosted();
        }
        if (c.askedAgain) {
            iTunesPlayer player;
            player.playTrack(localTrack("Two"));
            ASSERT_TRUE(awaitLibraryAnswers());
        }
        EXPECT_EQ(LateStartGuard::isGuarding(), !c.guardRunsOut && !c.askedAgain);
        ASSERT_TRUE(m_fake->clearCalls());

        for (int i = 0; i < c.stopsIgnored; ++i)
            ASSERT_TRUE(m_fake->ignoreNextStop());
        // The given-up player starts a song: one word, its metadata (as SMPlayer 22.7 gives it
        // once it loaded the playlist, or mpv in a pause), or more. The guard looks once the test
        // lets the main thread run, after the last of them.
        const QVariantMap late = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/Late"), QStringLiteral("Late"),
                                                           QStringLiteral("Gold"), QStringLiteral("Group"), 0, location(c.startsLate));
        switch (c.comes) {
        case Comes::Playing:
            if (c.stopsIgnored > 0) {
                ASSERT_TRUE(m_fake->nextFileAnnouncingSongOnly(late, QStringLiteral("Playing")));
            } else {
                ASSERT_TRUE(m_fake->setMetadata(late));
                ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
            }
            break;
        case Comes::IntoOurPause:
        case Comes::SayingPausedAsItPlays:
            ASSERT_TRUE(m_fake->setMetadata(late));
            break;
        case Comes::BeforeOurPause:
            // Let go, it answers what waited in order: our pause comes after its late open.
            ASSERT_TRUE(m_fake->setMetadata(late));
            ASSERT_TRUE(m_fake->setHolding(false));
            break;
        case Comes::PausingItself:
            ASSERT_TRUE(m_fake->setMetadata(late));
            ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
            ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Paused")));
            break;
        }
        if (c.comes == Comes::SayingPausedAsItPlays) {
            // Seen "Paused", its position is taken; then it moves on as the song plays, and the
            // player says what it does.
            ASSERT_TRUE(EventWait::until([&] { return m_clock.isArmed(LateStartGuard::kRestHeldMs); }));
            ASSERT_TRUE(m_fake->setPositionMicroseconds(400000));
            ASSERT_TRUE(m_clock.runOut(LateStartGuard::kRestHeldMs));
            ASSERT_TRUE(EventWait::until([&] { return m_fake->calls(kPositionRead).size() >= 2; }));
            ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
        }
        ASSERT_TRUE(EventWait::until([&] { return m_fake->calls(QStringLiteral("Player.Stop")).size() >= c.stops; }));
        const bool rests = c.comes == Comes::IntoOurPause || c.comes == Comes::BeforeOurPause
                           || c.comes == Comes::PausingItself || c.pausesOnStop;
        if (rests) {
            // Seen at rest on what it was sent, it is looked at again a while later, unmoved.
            // Not fatal: a guard that never watches a rest shows what it does with the presses.
            EXPECT_TRUE(m_clock.runOut(LateStartGuard::kRestHeldMs)) << "its rest was not watched";
            EXPECT_TRUE(EventWait::until([&] { return m_fake->calls(kPositionRead).size() >= 2; }));
        }
        if (!c.presses.isEmpty() && c.stops > 0) {
            // The user, seeing the player stopped and the other followed, presses its buttons.
            ASSERT_TRUE(EventWait::until([&] { return status() == QLatin1String(c.pausesOnStop ? "Paused" : "Stopped"); }));
            ASSERT_TRUE(EventWait::until([&] {
                const std::optional<MprisPlayer::Instance> chosen = LocalPlayerChoice::shared().chosen();
                return chosen && chosen->busName == other.busName();
            }));
        }
        for (const QString &press : c.presses) {
            const QDBusMessage answer = QDBusConnection::sessionBus().call(
                QDBusMessage::createMethodCall(m_fake->busName(), Mpris::kObjectPath, Mpris::kPlayerInterface, press),
                QDBus::Block, kCallTimeoutMs);
            ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << press.toStdString();
            EventWait::drainPosted();
        }
        // Its words reached the guard, which looked at it and sent what it sends, a look per
        // word at most (each round: what was sent before a call on the same connection is
        // answered before it).
        for (int round = 0; round < 6; ++round) {
            ASSERT_EQ(MprisPlayer(m_fake->busName(), kCallTimeoutMs).readProperty(Mpris::kRootInterface, QStringLiteral("Identity")),
                      QStringLiteral("Fake Player"));
            EventWait::drainPosted();
        }
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.Stop")).size(), c.stops + c.presses.count(kStop))
            << m_fake->calls().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(status(), QLatin1String(c.endsAs));
        EXPECT_EQ(other.calls(QStringLiteral("Player.Stop")), QStringList()) << "the player that took them plays on";
        // The player followed: the one that took the songs once the late starter was stopped;
        // else the one that started playing last, the late starter or the one the user played.
        const QString followed = c.stops > 0 && c.presses.isEmpty() ? other.busName() : m_fake->busName();
        EXPECT_TRUE(EventWait::until([&] {
            const std::optional<MprisPlayer::Instance> chosen = LocalPlayerChoice::shared().chosen();
            return chosen && chosen->busName == followed;
        })) << followed.toStdString();
        SongHandOver::drop();
        LateStartGuard::end();
    }
}

} // namespace
