#include "FakePlayerFixture.h"

#include "platform/Mpris.h"
#include "players/PlayerStateNotifier.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/TestClock.h"

#include <QDBusObjectPath>

namespace {

using PlayerApplications::kITunesServiceKey;
using PlayerApplications::kSpotifyServiceKey;

constexpr int kSettleMs = PlayerStateNotifier::kMetadataSettleMs;
// A bound for a player process starting or ending that a loaded machine does not reach.
constexpr int kProcessChangeMs = 30000;
using Notifier = PlayerStateNotifier;
const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");

// A file as mpv announces it first: its name as the title, nothing else but the address.
QVariantMap provisional(const QString &trackId, const QString &file)
{
    QVariantMap metadata;
    metadata.insert(Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(trackId)));
    metadata.insert(Mpris::kTitleKey, file);
    metadata.insert(Mpris::kUrlKey, QString(QStringLiteral("file:///srv/music/") + file));
    return metadata;
}

// The same file once its tags are read.
QVariantMap complete(const QString &trackId, const QString &title, qint64 lengthUs = 20'000'000)
{
    return FakeMprisPlayer::metadata(trackId, title, QStringLiteral("Album"), QStringLiteral("Artist"), lengthUs);
}

// The notifier follows a fake player on the session bus of the run; its settle window runs on
// the test clock. A fake's setter returns after the player's PropertiesChanged reached this
// process, so delivering the posted events hands the change to the notifier.
class PlayerStateNotifierTest : public FakePlayerFixture
{
protected:
    void start(const QString &serviceKey)
    {
        m_fake = startPlayer(serviceKey);
        ASSERT_TRUE(m_fake->isReady());
        aimAtAbsentPlayer(serviceKey == kITunesServiceKey ? kSpotifyServiceKey : kITunesServiceKey);
        m_notifier.start();
    }

    // Song A announced, playing.
    void announceFirstSong()
    {
        ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/0"), QStringLiteral("Song A"))));
        ASSERT_TRUE(m_fake->setPlaybackStatus(kPlaying));
        deliver();
        m_clock.advance(kSettleMs);
        ASSERT_EQ(m_notices.count(Notifier::kITunesPlayerInfoNotification), 1);
        ASSERT_EQ(last(Notifier::kITunesPlayerInfoNotification).value(Notifier::kNameKey), QStringLiteral("Song A"));
    }

    static void deliver() { EventWait::drainPosted(); }

    QVariantMap last(const QString &notice) const { return m_notices.lastUserInfo(notice); }

    TestClock m_clock;
    NotificationRecorder m_notices{{Notifier::kITunesPlayerInfoNotification, Notifier::kSpotifyPlaybackStateChangedNotification}};
    std::unique_ptr<FakeMprisPlayer> m_fake;
    PlayerStateNotifier m_notifier;
};

struct SettleCase {
    const char *label;
    QString serviceKey;
    QString notice;
};

TEST_F(PlayerStateNotifierTest, ANewSongIsAnnouncedOnceItsCompleteMetadataHasSettled)
{
    const SettleCase cases[] = {
        {"the local-library player", kITunesServiceKey, Notifier::kITunesPlayerInfoNotification},
        {"Spotify", kSpotifyServiceKey, Notifier::kSpotifyPlaybackStateChangedNotification},
    };
    for (const SettleCase &c : cases) {
        SCOPED_TRACE(c.label);
        m_notifier.stop();
        m_notices.clear();
        start(c.serviceKey);

        // mpv's start: the file name with the play state, the tags 0.3 s later.
        ASSERT_TRUE(m_fake->setMetadata(provisional(QStringLiteral("/0"), QStringLiteral("a.wav"))));
        ASSERT_TRUE(m_fake->setPlaybackStatus(kPlaying));
        deliver();
        m_clock.advance(300);
        ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/0"), QStringLiteral("Song A"))));
        deliver();
        m_clock.advance(kSettleMs - 1);
        EXPECT_EQ(m_notices.count(c.notice), 0) << "the play state waits for the song";
        m_clock.advance(1);
        ASSERT_EQ(m_notices.count(c.notice), 1);
        EXPECT_EQ(last(c.notice).value(Notifier::kPlayerStateKey), kPlaying);
        if (c.notice == Notifier::kITunesPlayerInfoNotification) {
            EXPECT_EQ(last(c.notice),
                      (QVariantMap{{Notifier::kNameKey, QStringLiteral("Song A")},
                                   {Notifier::kAlbumKey, QStringLiteral("Album")},
                                   {Notifier::kArtistKey, QStringLiteral("Artist")},
                                   {Notifier::kPlayerStateKey, kPlaying}}));
        }

        // Re-sends of what was announced: a stream's growing length, the same play state.
        ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/0"), QStringLiteral("Song A"), 21'000'000)));
        ASSERT_TRUE(m_fake->setPlaybackStatus(kPlaying));
        deliver();
        m_clock.advance(2 * kSettleMs);
        EXPECT_EQ(m_notices.count(c.notice), 1);

        // A play-state change alone is announced at once.
        ASSERT_TRUE(m_fake->setPlaybackStatus(kPaused));
        deliver();
        ASSERT_EQ(m_notices.count(c.notice), 2);
        EXPECT_EQ(last(c.notice).value(Notifier::kPlayerStateKey), kPaused);

        // The next file, provisional and then complete: announced once, as the new song.
        ASSERT_TRUE(m_fake->setMetadata(provisional(QStringLiteral("/1"), QStringLiteral("b.wav"))));
        deliver();
        m_clock.advance(200);
        ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/1"), QStringLiteral("Song B"))));
        deliver();
        m_clock.advance(kSettleMs);
        ASSERT_EQ(m_notices.count(c.notice), 3);
        if (c.notice == Notifier::kITunesPlayerInfoNotification) {
            EXPECT_EQ(last(c.notice).value(Notifier::kNameKey), QStringLiteral("Song B"));
        }
        m_clock.advance(2 * kSettleMs);
        EXPECT_EQ(m_notices.count(c.notice), 3);
    }
}

TEST_F(PlayerStateNotifierTest, ASongThatComesBackWithinTheWindowIsNotAnnouncedAgain)
{
    start(kITunesServiceKey);
    announceFirstSong();

    ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/1"), QStringLiteral("Song B"))));
    ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/0"), QStringLiteral("Song A"))));
    deliver();
    m_clock.advance(2 * kSettleMs);
    EXPECT_EQ(m_notices.count(Notifier::kITunesPlayerInfoNotification), 1);

    // A play-state change that waited for a song that came back goes out when it comes back.
    ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/1"), QStringLiteral("Song B"))));
    ASSERT_TRUE(m_fake->setPlaybackStatus(kPaused));
    deliver();
    EXPECT_EQ(m_notices.count(Notifier::kITunesPlayerInfoNotification), 1);
    ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/0"), QStringLiteral("Song A"))));
    deliver();
    ASSERT_EQ(m_notices.count(Notifier::kITunesPlayerInfoNotification), 2);
    EXPECT_EQ(last(Notifier::kITunesPlayerInfoNotification).value(Notifier::kPlayerStateKey), kPaused);
    EXPECT_EQ(last(Notifier::kITunesPlayerInfoNotification).value(Notifier::kNameKey), QStringLiteral("Song A"));
    m_clock.advance(2 * kSettleMs);
    EXPECT_EQ(m_notices.count(Notifier::kITunesPlayerInfoNotification), 2);
}

TEST_F(PlayerStateNotifierTest, AQuitEndsAWaitingSongAndAPlayerThatStartsIsAnnouncedAfresh)
{
    start(kITunesServiceKey);
    const QString busName = m_fake->busName();
    announceFirstSong();

    ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/1"), QStringLiteral("Song B"))));
    deliver();
    m_fake.reset();
    // A player process ends, and the bus says so, when the machine gets to it.
    ASSERT_TRUE(m_notices.waitFor(Notifier::kITunesPlayerInfoNotification, 2, kProcessChangeMs));
    EXPECT_EQ(last(Notifier::kITunesPlayerInfoNotification), (QVariantMap{{Notifier::kPlayerStateKey, QStringLiteral("Stopped")}}));
    m_clock.advance(2 * kSettleMs);
    EXPECT_EQ(m_notices.count(Notifier::kITunesPlayerInfoNotification), 2) << "the song that waited went with its player";

    // The player starts again (stopped, no song): its state is announced at once, and the song
    // it then plays, though the same as before it quit, is a new song of this player.
    m_fake = std::make_unique<FakeMprisPlayer>(busName);
    ASSERT_TRUE(m_fake->isReady());
    ASSERT_TRUE(m_notices.waitFor(Notifier::kITunesPlayerInfoNotification, 3, kProcessChangeMs));
    EXPECT_EQ(last(Notifier::kITunesPlayerInfoNotification), (QVariantMap{{Notifier::kPlayerStateKey, QStringLiteral("Stopped")}}));
    ASSERT_TRUE(m_fake->setMetadata(complete(QStringLiteral("/0"), QStringLiteral("Song A"))));
    deliver();
    m_clock.advance(kSettleMs);
    ASSERT_EQ(m_notices.count(Notifier::kITunesPlayerInfoNotification), 4);
    EXPECT_EQ(last(Notifier::kITunesPlayerInfoNotification).value(Notifier::kNameKey), QStringLiteral("Song A"));
}

} // namespace
