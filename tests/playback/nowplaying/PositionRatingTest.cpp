/*
 * Checks what a playback controller shows as the track position, and how it reads, changes and
 * passes on a rating. The text and step tests write duration and position straight into the
 * controller, so they need no player. The rating tests go by who is in control: a local fake
 * player whose rating is read, Spotify, for which none is reported, or a linked server, which is
 * asked by message. Both call forget() after start-up, so the payloads they count come from the
 * calls under test.
 */
#include "../core/ControllerFixture.h"

#include "players/SpotifyPlayer.h"
#include "support/NotificationRecorder.h"

#include <cmath>
#include <limits>

namespace {

using Kind = MusicPlayerType;
using Display = TrackPositionDisplayType;

// Posted inside the program, unlike the two names below, which are actions of link messages: the
// first tells clients the rating held here, the second asks a server to change its own.
const QString kPositionNotice = QLatin1String(PlayerController::kTrackPositionUpdatedNotification);
const QString kRatingUpdated = QStringLiteral("itunesRatingUpdated");
const QString kRemoteRating = QStringLiteral("remoteiTunesRating");

class PositionRatingTest : public ControllerFixture
{
protected:
    // The text for a position and duration in a display mode.
    QString textFor(double position, double duration, Display display)
    {
        // All three values are set on each call, so a row does not inherit the duration or display
        // mode of the row before it.
        controller().setCurrentTrackDuration(duration);
        controller().setCurrentPlayerPosition(position);
        controller().setTrackPositionDisplayType(display);
        return controller().currentPlayerPositionString();
    }

    NotificationRecorder m_positions{{kPositionNotice}};
};

TEST_F(PositionRatingTest, ThePositionTextShowsMinutesAndSecondsPlayedOrLeft)
{
    struct Case {
        double position;
        double duration;
        Display display;
        const char *text;
    };
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // A started second does not count as played: 15.7 s of 200 leaves 184.3 s but reads 185 s,
    // 03:05. Minutes do not roll over into hours, so 3725 s is 62:05. NaN counts as nothing
    // played, which leaves the whole 200 s, 03:20. The huge elapsed value is cut to 10^15 s, which
    // is 16666666666666 minutes and 40 seconds.
    const Case cases[] = {
        {0, 0, Display::Ellapsed, "00:00"},
        {65, 0, Display::Ellapsed, "01:05"},
        {65.9, 0, Display::Ellapsed, "01:05"},
        {599, 0, Display::Ellapsed, "09:59"},
        {600, 0, Display::Ellapsed, "10:00"},
        {3600, 0, Display::Ellapsed, "60:00"},
        {3725, 0, Display::Ellapsed, "62:05"},
        {15.7, 200, Display::Remaining, "-03:05"},
        {0, 0, Display::Remaining, "-00:00"},
        {250, 200, Display::Remaining, "-00:00"}, // past the end: no negative part
        {-42, 0, Display::Ellapsed, "00:00"},
        {std::nan(""), 200, Display::Remaining, "-03:20"},
        {kInfinity, kInfinity, Display::Ellapsed, "00:00"},
        {1e300, 1e300, Display::Remaining, "-00:00"},
        {1e300, 0, Display::Ellapsed, "16666666666666:40"},
    };
    makeController();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.position << " of " << testCase.duration);
        EXPECT_EQ(textFor(testCase.position, testCase.duration, testCase.display), QLatin1String(testCase.text));
    }
}

TEST_F(PositionRatingTest, AStepAddsHalfASecondUpToTheDurationAndEveryAssignmentPosts)
{
    makeController();
    controller().setCurrentTrackDuration(200);
    controller().setCurrentPlayerPosition(199.8);
    // Assigning 199.8 has already posted once; dropping that leaves just the two steps to count.
    // The first would reach 200.3 and is capped at 200.
    m_positions.clear();

    controller().localUpdatePlayerPosition();
    EXPECT_EQ(controller().currentPlayerPosition(), 200.0);
    controller().localUpdatePlayerPosition();
    EXPECT_EQ(controller().currentPlayerPosition(), 200.0);
    EXPECT_EQ(m_positions.count(kPositionNotice), 2) << "also when the value stays";

    controller().setCurrentPlayerPosition(42);
    controller().localUpdatePlayerPosition();
    EXPECT_EQ(controller().currentPlayerPosition(), 42.5);

    // A duration of 0 is a limit like any other: 42.5 plus 0.5 is cut to 0 and does not run on
    // without an end.
    controller().setCurrentTrackDuration(0);
    controller().localUpdatePlayerPosition();
    EXPECT_EQ(controller().currentPlayerPosition(), 0.0);
}

// The fake is 2 s into a 200 s track, so values read from it would show as 00:02, or as -03:18 for
// the time left. Zeros in both modes show that the text was built without them.
TEST_F(PositionRatingTest, TogglingTheDisplayPostsNothingAndNoViewShowingThePositionLeavesItUnread)
{
    startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    makeController();
    // Runs the refresh queued when the controller chose its player, so that anything it posts
    // falls before the clear below.
    m_clock.advance(0);
    m_positions.clear();
    EXPECT_EQ(controller().trackPositionDisplayType(), Display::Ellapsed);
    EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:00"));

    controller().togglePlayerPositionType();
    EXPECT_EQ(controller().trackPositionDisplayType(), Display::Remaining);
    m_clock.advance(10000);
    EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("-00:00"));
    controller().togglePlayerPositionType();
    EXPECT_EQ(controller().trackPositionDisplayType(), Display::Ellapsed);
    EXPECT_EQ(m_positions.count(kPositionNotice), 0);
    EXPECT_EQ(controller().playerPositionTimer(), nullptr);
    EXPECT_EQ(controller().playerPositionBroadcastTimer(), nullptr);
}

TEST_F(PositionRatingTest, TheRatingIsReadAndSetOnlyWhileTheLocalLibraryPlayerIsInControl)
{
    QVariantMap rated = trackOf(Kind::iTunes);
    // The player holds its rating as a fraction and the controller reports hundredths: 0.6 reads
    // as 60.
    rated.insert(QStringLiteral("xesam:userRating"), 0.6);
    startPlayer(Kind::iTunes, QStringLiteral("Playing"), rated);
    startPlayer(Kind::Spotify, QStringLiteral("Paused"));
    makeController();
    ASSERT_EQ(activeKind(), Kind::iTunes);
    m_clock.advance(0);
    forget();

    EXPECT_EQ(controller().getiTunesRating(), 60);
    // The player offers no way to set a rating: the stars are told not to take clicks, and
    // clients hear the one it still holds.
    EXPECT_FALSE(controller().canSetiTunesRating());
    // Every request, in range or not, gets the same answer: the 60 the player still holds. The
    // count is 1 in each round because payloads() hands over only what came since its last call.
    for (const int asked : {80, 0, -20, 140}) {
        SCOPED_TRACE(asked);
        controller().setiTunesRating(asked);
        const QList<QVariantMap> sent = payloads(kRatingUpdated);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("rating"), qint64(60)}}, sent.first()), QString());
    }

    // Without a current track: 0.
    ASSERT_TRUE(player(Kind::iTunes).setMetadata({}));
    EventWait::drainPosted(); // its announcement
    EXPECT_EQ(controller().getiTunesRating(), 0);

    // iTunes quit while in control: nothing to read, and no rating announced as set.
    stopPlayer(Kind::iTunes);
    // No value differs from the 0 above: 0 means a player without a track, nullopt that no local
    // library player is there to read.
    EXPECT_EQ(controller().getiTunesRating(), std::nullopt);
    controller().setiTunesRating(80);
    EXPECT_TRUE(payloads(kRatingUpdated).isEmpty());

    // Spotify in control: nothing.
    controller().switchToPlayer(controller().spotifyPlayer());
    ASSERT_EQ(activeKind(), Kind::Spotify);
    forget();
    EXPECT_EQ(controller().getiTunesRating(), std::nullopt);
    EXPECT_FALSE(controller().canSetiTunesRating());
    controller().setiTunesRating(60);
    EXPECT_TRUE(payloads(kRatingUpdated).isEmpty());
}

TEST_F(PositionRatingTest, WithTheRemotePlayerTheServerIsAskedForTheRating)
{
    makeController();
    reportServerName(QStringLiteral("Den"));
    ASSERT_EQ(activeKind(), Kind::Remote);
    forget();

    EXPECT_EQ(controller().getiTunesRating(), std::nullopt);
    // The server decides, and answers with the rating its player holds.
    EXPECT_TRUE(controller().canSetiTunesRating());
    // A request is clamped to 0 to 100 before it is sent: 40 passes unchanged, -5 becomes 0 and
    // 101 becomes 100.
    for (const auto &[asked, sent] : {std::pair{40, 40}, std::pair{-5, 0}, std::pair{101, 100}}) {
        SCOPED_TRACE(asked);
        controller().setiTunesRating(asked);
        const QList<QVariantMap> requests = payloads(kRemoteRating);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(strictVariantDifference(QVariantMap{{QStringLiteral("rating"), qint64(sent)}}, requests.first()),
                  QString());
    }
    // A client only asks. Sending the updated message as well would announce a rating the server
    // has not confirmed.
    EXPECT_TRUE(payloads(kRatingUpdated).isEmpty());
}

} // namespace
