// Two local players on the bus, no bus name set: the controller follows the one in use. What it
// shows (song, clock, volume, play state) and what its buttons drive is one player at a time,
// and a change of player moves all of it at once.

#include "FollowingFixture.h"

#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "players/LocalPlayerChoice.h"
#include "support/NotificationRecorder.h"

namespace {

using Kind = MusicPlayerType;

const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");

class TakeOverTest : public FollowingFixture
{
protected:
    void SetUp() override
    {
        FollowingFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The local player in use, whichever it is.
        UserDefaults::standard().setString(PlayerApplications::kITunesServiceKey, QString());
    }

    void TearDown() override
    {
        m_controller.reset();
        m_local.clear();
        FollowingFixture::TearDown();
    }

    // A local player that plays `metadata` at `volume`, 5 s in.
    FakeMprisPlayer &startLocal(const QString &stem, const QVariantMap &metadata, double volume)
    {
        m_local.push_back(std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(stem)));
        FakeMprisPlayer &fake = *m_local.back();
        EXPECT_TRUE(fake.isReady());
        EXPECT_TRUE(fake.setMetadata(metadata));
        EXPECT_TRUE(fake.setVolume(volume));
        EXPECT_TRUE(fake.setPositionMicroseconds(5'000'000));
        EXPECT_TRUE(fake.setPlaybackStatus(kPlaying));
        return fake;
    }

    // Lets the notices of the players reach the controller, a new song's settle time included,
    // until `done` holds.
    bool deliverUntil(const std::function<bool()> &done)
    {
        return EventWait::until([&] {
            m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
            return done();
        });
    }

    bool inControl(const FakeMprisPlayer &fake)
    {
        const std::shared_ptr<MusicPlayer> active = controller().activePlayer();
        return active && active->processID() == std::optional<qint32>(qint32(fake.processId()));
    }

    std::vector<std::unique_ptr<FakeMprisPlayer>> m_local;
    QObject m_view;
};

// Music plays in one player; a video starts in another, which takes over: everything shown is
// the video player's from then on, none of the music's left beside it (a video without tags
// names no title: none is shown, not the music's). Trovine's pause and then its play go to the
// video; the music plays on throughout.
TEST_F(TakeOverTest, WhatIsShownAndWhatIsDrivenIsOnePlayerAndMovesAtOnce)
{
    const QVariantMap music = FakeMprisPlayer::metadata(QStringLiteral("/org/music/1"), QStringLiteral("Music Song"),
                                                        QStringLiteral("Music Album"), QStringLiteral("Music Artist"),
                                                        180'000'000);
    QVariantMap untagged; // the address and the length only (Celluloid 0.20, Totem 43)
    untagged.insert(Mpris::kUrlKey, QStringLiteral("file:///srv/videos/clip.mkv"));
    untagged.insert(Mpris::kLengthKey, qlonglong(90'000'000));
    const struct {
        const char *label;
        QVariantMap video;
        double videoVolume;
        QString title; // shown once the video player took over; empty for none
    } cases[] = {
        {"a tagged video", FakeMprisPlayer::metadata(QStringLiteral("/org/video/1"), QStringLiteral("Clip"),
                                                     QStringLiteral("Clips"), QStringLiteral("Someone"), 90'000'000),
         0.8, QStringLiteral("Clip")},
        {"a video without tags, at volume 0", untagged, 0.0, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_controller.reset();
        m_local.clear();
        FakeMprisPlayer &audio = startLocal(QStringLiteral("audio"), music, 0.4);
        ASSERT_TRUE(EventWait::until([&] {
            const std::optional<MprisPlayer::Instance> chosen = LocalPlayerChoice::shared().chosen();
            return chosen && chosen->processID == qint32(audio.processId());
        }));
        makeController();
        controller().setPositionShown(&m_view, true);
        ASSERT_TRUE(deliverUntil([&] {
            return inControl(audio) && controller().currentTrack()
                && controller().currentTrack()->name() == QStringLiteral("Music Song");
        }));
        ASSERT_EQ(controller().currentVolume(), 40);

        FakeMprisPlayer &video = startLocal(QStringLiteral("video"), c.video, c.videoVolume);
        ASSERT_TRUE(deliverUntil([&] { return inControl(video) && controller().currentPlayState() == 0; }));
        const std::shared_ptr<Track> shown = controller().currentTrack();
        EXPECT_EQ(shown ? shown->name() : QString(), c.title);
        EXPECT_EQ(controller().currentVolume(), int(c.videoVolume * 100));
        EXPECT_EQ(controller().currentTrackDuration(), 90.0);
        // Its own clock (5 s in), stepped a little while the notices came.
        EXPECT_GE(controller().currentPlayerPosition(), 5.0);
        EXPECT_LT(controller().currentPlayerPosition(), 7.0);
        ASSERT_TRUE(audio.clearCalls());

        // Pause, then play, pressed in Trovine; each time the video's notice is taken in.
        NotificationRecorder notices({PlayerStateNotifier::kITunesPlayerInfoNotification});
        const auto announced = [&](const QString &state) {
            return EventWait::until([&] {
                return notices.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification)
                           .value(PlayerStateNotifier::kPlayerStateKey)
                    == state;
            });
        };
        controller().playPause();
        ASSERT_TRUE(announced(kPaused));
        EventWait::drainPosted();
        EXPECT_TRUE(inControl(video)) << "a paused video is still the player started last";
        EXPECT_EQ(controller().currentPlayState(), 1);
        EXPECT_EQ(controller().currentTrack() ? controller().currentTrack()->name() : QString(), c.title);
        controller().playPause();
        ASSERT_TRUE(announced(kPlaying));
        EventWait::drainPosted();
        EXPECT_TRUE(inControl(video));
        EXPECT_EQ(controller().currentPlayState(), 0);
        EXPECT_EQ(video.calls(QStringLiteral("Player.")),
                  (QStringList{QStringLiteral("Player.PlayPause()"), QStringLiteral("Player.PlayPause()")}));
        EXPECT_EQ(audio.calls(QStringLiteral("Player.")), QStringList()) << "the music is left alone";
        const QVariant audioStatus = MprisPlayer(audio.busName()).readProperty(Mpris::kPlayerInterface,
                                                                               Mpris::kPlaybackStatusProperty);
        EXPECT_EQ(audioStatus.toString(), kPlaying);
    }
}

} // namespace
