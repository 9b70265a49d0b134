#include "FakePlayerFixture.h"

#include "model/Track.h"
#include "platform/Mpris.h"
#include "platform/NotificationCenter.h"
#include "players/PlayerApplications.h"
#include "players/PlayerStateNotifier.h"
#include "players/RdioPlayer.h"
#include "players/SpotifyPlayer.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"

#include <functional>
#include <limits>
#include <string>

namespace {

using namespace PlayerApplications;

// The three scripted backends, made the way the controller makes them.
struct Backend {
    const char *name;
    QString serviceKey;
    MusicPlayerBundleID identifier;
    // A factory rather than a ready object, because each test makes the backend only after the
    // fixture has set up the player behind its service key.
    std::function<std::unique_ptr<MusicPlayer>()> make;
    // A track id as this player gives it, and the id of the track the backend makes of it.
    QString trackPath;
    // Differs from trackPath only for Spotify, where the path /com/spotify/track/7 becomes
    // spotify:track:7; the other two keep the path as it is.
    QString trackId;
};

const Backend kBackends[] = {
    {"iTunes", kITunesServiceKey, MusicPlayerBundleID::iTunes, [] { return std::make_unique<iTunesPlayer>(); },
     QStringLiteral("/org/fake/track/7"), QStringLiteral("/org/fake/track/7")},
    {"Spotify", kSpotifyServiceKey, MusicPlayerBundleID::Spotify, [] { return std::make_unique<SpotifyPlayer>(); },
     QStringLiteral("/com/spotify/track/7"), QStringLiteral("spotify:track:7")},
    {"Rdio", kRdioServiceKey, MusicPlayerBundleID::Rdio, [] { return std::make_unique<RdioPlayer>(); },
     QStringLiteral("/org/fake/track/7"), QStringLiteral("/org/fake/track/7")},
};

class ScriptedPlayersTest : public FakePlayerFixture
{
protected:
    // What every scripted backend answers once its application is not there: play state 1,
    // volume 0, position and duration 0 (present), no current track, no art.
    static void expectNeutral(MusicPlayer &player, const char *name)
    {
        EXPECT_EQ(player.getPlayState(), 1u) << name;
        EXPECT_FALSE(player.isPlaying()) << name;
        EXPECT_EQ(player.getSoundVolume(), 0) << name;
        // Compared with an optional holding 0, so an empty optional fails here: the caller must
        // get a number even with no application to ask.
        EXPECT_EQ(player.playerPosition(), std::optional<qint64>(0)) << name;
        EXPECT_EQ(player.trackDuration(), std::optional<qint64>(0)) << name;
        EXPECT_FALSE(player.getCurrentTrack()) << name;
        int calls = 0;
        // Starts as true so that the check below passes only if the callback really ran and
        // brought no image.
        bool delivered = true;
        player.getAlbumArt([&](const std::optional<QImage> &image) {
            ++calls;
            delivered = image.has_value();
        });
        // Nothing waits for events between the request and this check, so the callback has to run
        // before getAlbumArt() returns, and exactly once.
        EXPECT_EQ(calls, 1) << name;
        EXPECT_FALSE(delivered) << name;
    }
};

TEST_F(ScriptedPlayersTest, APlayerThatWasNeverRunningAnswersZeroes)
{
    for (const Backend &backend : kBackends) {
        // Has to come before make(), so that the backend never sees a player under its key.
        aimAtAbsentPlayer(backend.serviceKey);
        const std::unique_ptr<MusicPlayer> player = backend.make();
        EXPECT_EQ(player->processID(), std::optional<qint32>(0)) << backend.name;
        expectNeutral(*player, backend.name);
    }
}

TEST_F(ScriptedPlayersTest, APlayerThatQuitAnswersZeroesNotNothing)
{
    for (const Backend &backend : kBackends) {
        auto fake = startPlayer(backend.serviceKey);
        ASSERT_TRUE(fake->isReady()) << backend.name;
        ASSERT_TRUE(fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"),
                                                                QStringLiteral("Song"), QStringLiteral("Record"),
                                                                QStringLiteral("Group"), 215000000)));
        ASSERT_TRUE(fake->setPositionMicroseconds(95000000));
        ASSERT_TRUE(fake->setPlaybackStatus(QStringLiteral("Playing")));
        const std::unique_ptr<MusicPlayer> player = backend.make();
        ASSERT_EQ(player->processID(), std::optional<qint32>(qint32(fake->processId()))) << backend.name;
        // While it runs, the reads come from the player.
        EXPECT_EQ(player->playerPosition(), std::optional<qint64>(95)) << backend.name;
        // The length was set as 215000000 microseconds and is read in whole seconds, 215; the
        // position of 95000000 gives 95 in the same way.
        EXPECT_EQ(player->trackDuration(), std::optional<qint64>(215)) << backend.name;
        EXPECT_TRUE(player->isPlaying()) << backend.name;

        fake.reset();
        // The player's leaving is noticed only as events are handled, so the test waits for it;
        // asking at once could still find the application listed as running.
        ASSERT_TRUE(EventWait::until([&] { return !isRunning(backend.identifier); })) << backend.name;
        expectNeutral(*player, backend.name);
    }
}

TEST_F(ScriptedPlayersTest, ATrackMissingItsIdOrATextIsNoCurrentTrackOrTheAnnouncedOne)
{
    // An invalid value takes the key away, while a valid one replaces it with something unusable:
    // the number 12 as an album, or a list with no artists.
    const struct {
        QString key;
        QVariant value; // invalid: the key is removed
        // The iTunes backend reads a missing album or artist as the empty text: the song
        // playing stays the current track (an untagged file, as mpv reports it); and so it
        // does without a track id, with none of its own (Totem 43 gives none).
        bool iTunesKeepsTheSong;
    } gaps[] = {
        {Mpris::kTrackIdKey, QVariant(), true},
        {Mpris::kTitleKey, QVariant(), false},
        {Mpris::kAlbumKey, QVariant(), true},
        {Mpris::kArtistKey, QVariant(), true},
        {Mpris::kAlbumKey, QVariant(12), true},
        {Mpris::kArtistKey, QVariant(QStringList()), true},
    };
    for (const Backend &backend : kBackends) {
        auto fake = startPlayer(backend.serviceKey);
        ASSERT_TRUE(fake->isReady()) << backend.name;
        const std::unique_ptr<MusicPlayer> player = backend.make();
        const QVariantMap complete = FakeMprisPlayer::metadata(backend.trackPath, QStringLiteral("Song"),
                                                               QStringLiteral("Record"), QStringLiteral("Group"), 180000000);
        ASSERT_TRUE(fake->setMetadata(complete));
        // The complete metadata must give a track first, or a missing track further down would
        // prove nothing about the gap.
        const auto whole = player->getCurrentTrack();
        ASSERT_TRUE(whole) << backend.name;
        EXPECT_EQ(whole->id(), backend.trackId) << backend.name;
        EXPECT_EQ(whole->duration(), 180) << backend.name;

        // Only the iTunes backend has a track to fall back on: the one last announced.
        std::shared_ptr<Track> announced;
        // The cast gives null for Spotify and Rdio, so their announced track stays null, and that
        // null is what they are expected to return for every gap.
        if (auto *iTunes = dynamic_cast<iTunesPlayer *>(player.get())) {
            iTunes->trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification,
                                  {{QStringLiteral("Name"), QStringLiteral("Radio Song")},
                                   {QStringLiteral("Album"), QStringLiteral("Live")},
                                   {QStringLiteral("Artist"), QStringLiteral("Band")}}});
            announced = iTunes->currentTrack();
            ASSERT_TRUE(announced);
        }
        for (const auto &gap : gaps) {
            // Each gap starts again from the complete metadata, so exactly one key is wrong at a
            // time.
            QVariantMap metadata = complete;
            if (gap.value.isValid())
                metadata.insert(gap.key, gap.value);
            else
                metadata.remove(gap.key);
            ASSERT_TRUE(fake->setMetadata(metadata));
            const auto track = player->getCurrentTrack();
            if (!announced || !gap.iTunesKeepsTheSong) {
                // Compares pointers, which covers both outcomes: null for Spotify and Rdio, and
                // for iTunes without a title the very track announced above.
                EXPECT_EQ(track, announced) << backend.name << " " << qPrintable(gap.key);
                continue;
            }
            ASSERT_TRUE(track) << qPrintable(gap.key);
            // The iTunes backend must build a track from the metadata here, not hand back the
            // announced "Radio Song".
            EXPECT_NE(track, announced) << qPrintable(gap.key);
            // Only the row without a track id expects an empty id; in the other rows the id must
            // survive the gap in album or artist.
            EXPECT_EQ(track->id(), gap.key == Mpris::kTrackIdKey ? QString() : backend.trackId) << qPrintable(gap.key);
            EXPECT_EQ(track->name(), QStringLiteral("Song")) << qPrintable(gap.key);
            EXPECT_EQ(track->albumName(), gap.key == Mpris::kAlbumKey ? QStringLiteral("") : QStringLiteral("Record"))
                << qPrintable(gap.key);
            EXPECT_EQ(track->artistName(), gap.key == Mpris::kArtistKey ? QStringLiteral("") : QStringLiteral("Group"))
                << qPrintable(gap.key);
        }
    }
}

// MPRIS gives lengths and positions as int64 microseconds, but players send other numbers:
// Haruna 0.10 and SMPlayer 22.7 send mpris:length as a double. Any numeric type is read, in
// whole seconds (the fraction dropped); what is no number gives nothing.
TEST_F(ScriptedPlayersTest, ALengthAndAPositionOfAnyNumericTypeAreRead)
{
    struct Case {
        const char *type;
        QVariant length;
        QVariant position;
        std::optional<qint64> lengthSeconds;
        std::optional<qint64> positionSeconds;
    };
    // 241'600'000 microseconds are 241.6 seconds, so dropping the fraction gives 241 where
    // rounding would give 242. The value also fits in an int32, which lets one number serve all
    // the integer rows. QVariant can itself convert the text and the Boolean to numbers, so those
    // two rows hold only if the type is checked before converting.
    const Case cases[] = {
        {"int64", qlonglong(241'600'000), qlonglong(95'400'000), 241, 95},
        {"uint64", qulonglong(241'600'000), qulonglong(95'400'000), 241, 95},
        {"int32", int(241'600'000), int(95'400'000), 241, 95},
        {"uint32", uint(241'600'000), uint(95'400'000), 241, 95},
        {"double", 241'600'000.0, 95'400'000.0, 241, 95},
        {"a double with a fraction", 241'600'000.7, 95'400'000.7, 241, 95},
        {"a double that is no number", std::numeric_limits<double>::quiet_NaN(),
         std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
        {"a text", QStringLiteral("241600000"), QStringLiteral("95400000"), std::nullopt, std::nullopt},
        {"a Boolean", true, true, std::nullopt, std::nullopt},
    };
    for (const Backend &backend : kBackends) {
        auto fake = startPlayer(backend.serviceKey);
        ASSERT_TRUE(fake->isReady()) << backend.name;
        const std::unique_ptr<MusicPlayer> player = backend.make();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(backend.name) + ", " + c.type);
            QVariantMap metadata = FakeMprisPlayer::metadata(backend.trackPath, QStringLiteral("Song"),
                                                             QStringLiteral("Record"), QStringLiteral("Group"));
            // Put in as it stands, so the variant keeps the type under test.
            metadata.insert(Mpris::kLengthKey, c.length);
            ASSERT_TRUE(fake->setMetadata(metadata));
            ASSERT_TRUE(fake->setPlayerProperty(Mpris::kPositionProperty, c.position));
            EXPECT_EQ(player->trackDuration(), c.lengthSeconds);
            EXPECT_EQ(player->playerPosition(), c.positionSeconds);
            const std::shared_ptr<Track> track = player->getCurrentTrack();
            ASSERT_TRUE(track);
            // An unreadable length does not cost the song its track: the track is still made, with
            // duration 0, although trackDuration() gives nothing.
            EXPECT_EQ(track->duration(), c.lengthSeconds.value_or(0));
        }
    }
}

} // namespace
