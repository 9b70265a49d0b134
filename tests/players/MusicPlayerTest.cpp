/*
 * Pins down what a plain MusicPlayer answers by itself, and the text forms of the two enums that
 * identify players. The player tests build a fresh object each, so no state passes between them.
 * The enum tests walk a table in both directions, enum to text and back, then feed in near misses
 * that must give an empty optional.
 */
#include "model/Track.h"
#include "players/MusicPlayer.h"
#include "players/MusicPlayerBundleID.h"
#include "players/MusicPlayerType.h"

#include <gtest/gtest.h>

namespace {

TEST(MusicPlayerBase, AnswersTheNeutralDefaults)
{
    MusicPlayer player(MusicPlayerType::Remote);
    EXPECT_EQ(player.type(), MusicPlayerType::Remote);
    EXPECT_FALSE(player.processID().has_value());
    EXPECT_EQ(player.getSoundVolume(), 50);
    EXPECT_EQ(player.getPlayState(), 1u);
    EXPECT_FALSE(player.isPlaying());
    // Zero, not absent.
    EXPECT_EQ(player.playerPosition(), std::optional<qint64>(0));
    EXPECT_EQ(player.trackDuration(), std::optional<qint64>(0));

    // Set only after the defaults are checked, since from here on the id is no longer absent.
    player.setProcessID(4242);
    EXPECT_EQ(player.processID(), std::optional<qint32>(4242));
}

TEST(MusicPlayerBase, CurrentTrackIsANewEmptyITunesTrackOnEveryCall)
{
    MusicPlayer player(MusicPlayerType::Pandora);
    const auto first = player.getCurrentTrack();
    const auto second = player.getCurrentTrack();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Both results are still held here, so the addresses can differ only if two objects exist; a
    // released first track could have had its address reused.
    EXPECT_NE(first.get(), second.get());
    for (const auto &track : {first, second}) {
        EXPECT_EQ(track->sourceType(), ItemSourceType::iTunes);
        EXPECT_TRUE(track->id().isEmpty());
        EXPECT_TRUE(track->name().isEmpty());
        EXPECT_TRUE(track->albumName().isEmpty());
        EXPECT_TRUE(track->artistName().isEmpty());
        EXPECT_EQ(track->duration(), 1);
        EXPECT_EQ(track->number(), 1);
        EXPECT_FALSE(track->isExplicit());
        EXPECT_FALSE(track->iTunesPlayKey().has_value());
    }
}

TEST(MusicPlayerBase, AlbumArtCompletionGetsNothingOnceBeforeReturning)
{
    MusicPlayer player(MusicPlayerType::Pandora);
    int calls = 0;
    // Starts out holding an image, so an empty value afterwards proves that the completion
    // overwrote it.
    std::optional<QImage> delivered = QImage(1, 1, QImage::Format_RGB32);
    player.getAlbumArt([&](const std::optional<QImage> &image) {
        ++calls;
        delivered = image;
    });
    // No event loop runs in between, so a completion put off until later would leave the count at
    // 0.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(delivered.has_value());
    player.getAlbumArt({}); // an empty completion is not called
}

TEST(MusicPlayerType, RawValuesRoundTripExactly)
{
    const struct {
        MusicPlayerType type;
        const char *raw;
    } cases[] = {
        {MusicPlayerType::iTunes, "iTunes"},   {MusicPlayerType::Spotify, "Spotify"},
        {MusicPlayerType::Rdio, "Rdio"},       {MusicPlayerType::Remote, "Remote"},
        {MusicPlayerType::Pandora, "Pandora"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MusicPlayerTypes::rawValue(c.type), QLatin1String(c.raw));
        // The result is an optional: an unrecognised text compares unequal to the type and fails
        // the check, with no need to unwrap it.
        EXPECT_EQ(MusicPlayerTypes::fromRawValue(QLatin1String(c.raw)), c.type) << c.raw;
    }
    // Matching is exact: case and a trailing space count, and a bundle identifier is not accepted
    // as a type.
    for (const char *text : {"spotify", "ITUNES", "Spotify ", "", "com.spotify.client"})
        EXPECT_FALSE(MusicPlayerTypes::fromRawValue(QLatin1String(text)).has_value()) << text;
}

TEST(MusicPlayerBundleID, RawValuesRoundTripExactly)
{
    const struct {
        MusicPlayerBundleID identifier;
        const char *raw;
    } cases[] = {
        {MusicPlayerBundleID::iTunes, "com.apple.iTunes"},
        {MusicPlayerBundleID::Spotify, "com.spotify.client"},
        {MusicPlayerBundleID::Rdio, "com.rdio.desktop"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MusicPlayerBundleIDs::rawValue(c.identifier), QLatin1String(c.raw));
        EXPECT_EQ(MusicPlayerBundleIDs::fromRawValue(QLatin1String(c.raw)), c.identifier) << c.raw;
    }
    // Likewise "com.apple.itunes" fails on the case of one letter, and "iTunes" is the raw value
    // of a type, not of a bundle identifier.
    for (const char *text : {"com.apple.itunes", "iTunes", "com.spotify.client.", ""})
        EXPECT_FALSE(MusicPlayerBundleIDs::fromRawValue(QLatin1String(text)).has_value()) << text;
}

} // namespace
