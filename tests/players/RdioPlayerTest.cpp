/*
 * Checks RdioPlayer against a fake MPRIS player, first with none started, then with one started
 * under the Rdio service key. The second test sets metadata, position and status on the fake,
 * reads them back through RdioPlayer, then sends commands and compares the calls the fake
 * recorded.
 */
#include "FakePlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/Mpris.h"
#include "players/PlayerApplications.h"
#include "players/RdioPlayer.h"

namespace {

using PlayerApplications::kRdioServiceKey;

class RdioPlayerTest : public FakePlayerFixture
{
};

TEST_F(RdioPlayerTest, IsNeverFoundUnlessConfigured)
{
    EXPECT_TRUE(PlayerApplications::serviceName(MusicPlayerBundleID::Rdio).isEmpty());
    EXPECT_FALSE(PlayerApplications::isRunning(MusicPlayerBundleID::Rdio));
    EXPECT_TRUE(PlayerApplications::runningProcessIDs(MusicPlayerBundleID::Rdio).isEmpty());
    EXPECT_FALSE(PlayerApplications::isInstalled(MusicPlayerType::Rdio));
    RdioPlayer player;
    EXPECT_EQ(player.type(), MusicPlayerType::Rdio);
    // With no player found the process ID is an optional holding 0, not an empty one, and the play
    // state is 1.
    EXPECT_EQ(player.processID(), std::optional<qint32>(0));
    EXPECT_EQ(player.getPlayState(), 1u);
    EXPECT_FALSE(player.getCurrentTrack());
}

TEST_F(RdioPlayerTest, PlaysByRdioKeyAndReportsWholeSeconds)
{
    auto fake = startPlayer(kRdioServiceKey);
    ASSERT_TRUE(fake->isReady());
    QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/t1234"), QStringLiteral("Song"),
                                                     QStringLiteral("Record"), QStringLiteral("Group"), 180000000);
    ASSERT_TRUE(fake->setMetadata(metadata));
    // The fake takes microseconds while RdioPlayer reports seconds: 95000000 reads back as 95, and
    // the length 180000000 as 180.
    ASSERT_TRUE(fake->setPositionMicroseconds(95000000));
    ASSERT_TRUE(fake->setPlaybackStatus(QStringLiteral("Playing")));

    RdioPlayer player;
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(fake->processId())));
    EXPECT_EQ(player.playerPosition(), std::optional<qint64>(95));
    EXPECT_EQ(player.trackDuration(), std::optional<qint64>(180));
    EXPECT_TRUE(player.isPlaying());
    const auto track = player.getCurrentTrack();
    // Must stop the test here, since the lines below dereference the track.
    ASSERT_TRUE(track);
    EXPECT_EQ(track->sourceType(), ItemSourceType::Rdio);
    EXPECT_EQ(track->id(), QStringLiteral("/org/fake/t1234"));
    // The track path from the metadata serves as both the ID and the play key.
    EXPECT_EQ(track->rdioPlayKey(), QStringLiteral("/org/fake/t1234"));
    EXPECT_EQ(track->duration(), 180);
    EXPECT_EQ(track->number(), 1);

    // Empties the call record so that the exact comparison below covers only the commands that
    // follow.
    ASSERT_TRUE(fake->clearCalls());
    player.play(); // Rdio has no separate play command
    player.playpause();
    player.setPlayerPosition(30);
    auto keyed = Track::RdioTrack(QStringLiteral("t1"), QStringLiteral("t1"), QStringLiteral("Song"),
                                  QStringLiteral("Record"), QStringLiteral("Group"), 100, false, 1);
    player.playTrack(keyed);
    player.playAlbum(Album::RdioAlbum(QStringLiteral("a1"), QStringLiteral("a1"), QStringLiteral("Record"),
                                      QStringLiteral("Group"), std::nullopt, false));
    // This track is not an Rdio one, so no OpenUri is expected for it.
    player.playTrack(Track::UnknownTrack(QStringLiteral("u"), QStringLiteral("Song"), QStringLiteral("Record"),
                                         QStringLiteral("Group"), 100, false, 1));
    // The order counts: play() and the unknown track leave no entry, and the seek to 30 s goes out
    // as 30000000 microseconds with the current track's path.
    EXPECT_EQ(fake->calls(QStringLiteral("Player.")),
              (QStringList{QStringLiteral("Player.PlayPause()"),
                           QStringLiteral("Player.SetPosition(/org/fake/t1234, 30000000)"),
                           QStringLiteral("Player.OpenUri(t1)"), QStringLiteral("Player.OpenUri(a1)")}));
    EXPECT_EQ(player.playerPosition(), std::optional<qint64>(30));
}

} // namespace
