// One path end to end: a fake MPRIS player on the test's bus changes its song and state, the
// real playback controller follows it, and the main window's now-playing bar shows it.
#include "../../playback/following/FollowingFixture.h"

#include "app/MainViewController.h"
#include "app/MainWindow.h"
#include "app/StateImageButton.h"
#include "model/MusicItem.h"
#include "platform/Mpris.h"
#include "support/PngBytes.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/VolumeSlider.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

using Kind = MusicPlayerType;

class BarFollowsPlayer : public FollowingFixture
{
protected:
    void TearDown() override
    {
        m_window.reset();
        FollowingFixture::TearDown();
    }

    MainViewController &bar() { return *m_window->mainViewController(); }

    // The main window on this controller, with what it reads when it appears.
    void showWindow()
    {
        m_window = std::make_unique<MainWindow>();
        bar().setPlayerController(&controller());
        m_window->show();
        EventWait::drainPosted();
        bar().updateTrackInfo();
    }

    // The colour of the bar's art in its middle.
    QColor artColor()
    {
        const QImage shown = bar().albumArtView()->pixmap().toImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(BarFollowsPlayer, TheSongItsStateAndItsArtReachTheBar)
{
    const QString artPath = m_folder.filePath(QStringLiteral("cover.png"));
    QFile art(artPath);
    ASSERT_TRUE(art.open(QIODevice::WriteOnly));
    art.write(pngOfSize(QSize(60, 40), Qt::blue));
    art.close();

    startQuietPlayer(Kind::iTunes, QStringLiteral("Paused"), trackOf(Kind::iTunes, QStringLiteral("First Song")));
    makeController();
    m_clock.advance(0); // the start-up refresh
    ASSERT_EQ(activeKind(), Kind::iTunes);

    showWindow();
    bar().updatePlayState();
    EXPECT_EQ(bar().trackLabel()->text(), QStringLiteral("First Song"));
    EXPECT_EQ(bar().artistLabel()->text(), QStringLiteral("iTunes Artist"));
    EXPECT_TRUE(bar().playPauseButton()->isChecked()) << "paused: the play button";

    // The player moves on to a song of another album with a picture, and plays.
    QVariantMap second = FakeMprisPlayer::metadata(QStringLiteral("/org/mpris/MediaPlayer2/Track/8"),
                                                   QStringLiteral("Second Song"), QStringLiteral("Second Album"),
                                                   QStringLiteral("Second Artist"), kTrackLengthUs);
    second.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(artPath).toString());
    ASSERT_TRUE(player(Kind::iTunes).setMetadata(second));
    ASSERT_TRUE(player(Kind::iTunes).setPlaybackStatus(QStringLiteral("Playing")));
    deliverNotices();

    EXPECT_EQ(bar().trackLabel()->text(), QStringLiteral("Second Song"));
    EXPECT_EQ(bar().albumLabel()->text(), QStringLiteral("Second Album"));
    EXPECT_EQ(bar().artistLabel()->text(), QStringLiteral("Second Artist"));
    EXPECT_FALSE(bar().playPauseButton()->isChecked()) << "playing: the pause button";
    EXPECT_EQ(bar().playPauseButton()->toolTip(), QStringLiteral("Pause"));

    // The player's own picture comes after the local player's delay.
    m_clock.advance(1000);
    EXPECT_TRUE(EventWait::until([&] { return artColor() == QColor(Qt::blue); })) << "art shown: " << qPrintable(artColor().name());

    ASSERT_TRUE(player(Kind::iTunes).setPlaybackStatus(QStringLiteral("Paused")));
    deliverNotices();
    EXPECT_TRUE(bar().playPauseButton()->isChecked());
    EXPECT_EQ(bar().playPauseButton()->toolTip(), QStringLiteral("Play"));
}

// mpv at 25 %, stopped while Trovine starts: until it answers, the bar shows no song, no clock
// and no volume (the slider and the mute button off, as nothing can be stepped from a volume
// not known), never 00:00 and 50 %; once it answers, all of it.
TEST_F(BarFollowsPlayer, APlayerThatHasNotAnsweredIsShownAsNotKnownUntilItDoes)
{
    UserDefaults::standard().setInteger(PlayerApplications::kCallTimeoutKey, 200);
    FakeMprisPlayer &fake = startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    ASSERT_TRUE(fake.setVolume(0.25));
    EventWait::drainPosted();
    ASSERT_TRUE(fake.setHolding(true));
    makeController();
    m_clock.advance(0); // the start-up refresh
    ASSERT_EQ(activeKind(), Kind::iTunes);

    showWindow();
    bar().updateVolumeUI();
    bar().updateTrackButton();
    EXPECT_EQ(bar().trackLabel()->text(), QString());
    EXPECT_EQ(bar().playerPositionButton()->text(), QStringLiteral("--:--"));
    EXPECT_FALSE(bar().volumeSlider()->isEnabled());
    EXPECT_FALSE(bar().muteButton()->isEnabled());

    ASSERT_TRUE(fake.setHolding(false));
    ASSERT_TRUE(EventWait::until([&] { return bar().trackLabel()->text() == QStringLiteral("iTunes Song"); }));
    EXPECT_TRUE(bar().volumeSlider()->isEnabled());
    EXPECT_EQ(bar().volumeSlider()->value(), 25);
    EXPECT_TRUE(bar().muteButton()->isEnabled());
    EXPECT_EQ(bar().playerPositionButton()->text(), QStringLiteral("00:02"));
}

// Totem 43 answers its Volume as -1 until it knows it, and never announces it: the bar shows
// no volume (no knob, and no mute though -1 is below silence) rather than a muted player that
// plays at full volume. A volume key asks it again; once it knows its volume, the bar shows it.
TEST_F(BarFollowsPlayer, AVolumeThePlayerDoesNotGiveShowsNoKnobAndNoMute)
{
    FakeMprisPlayer &fake = startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    ASSERT_TRUE(fake.silenceProperty(Mpris::kVolumeProperty));
    ASSERT_TRUE(fake.setVolume(-1));
    makeController();
    m_clock.advance(0); // the start-up refresh
    ASSERT_EQ(activeKind(), Kind::iTunes);

    showWindow();
    bar().updateVolumeUI();
    EXPECT_EQ(bar().trackLabel()->text(), QStringLiteral("iTunes Song"));
    EXPECT_FALSE(bar().volumeSlider()->isEnabled()) << "no knob";
    EXPECT_FALSE(bar().muteButton()->isEnabled());
    EXPECT_FALSE(bar().muteButton()->isChecked()) << "no mute";
    EXPECT_EQ(bar().muteButton()->toolTip(), QStringLiteral("Mute"));

    ASSERT_TRUE(fake.setVolume(1.0));
    controller().increaseVolume();
    ASSERT_TRUE(EventWait::until([&] { return bar().volumeSlider()->isEnabled(); }));
    EXPECT_EQ(bar().volumeSlider()->value(), 100);
    EXPECT_TRUE(bar().muteButton()->isEnabled());
    EXPECT_FALSE(bar().muteButton()->isChecked());
}

// The player followed quits and no other plays: the bar shows no volume, not the controller's
// default 50 % for nobody.
TEST_F(BarFollowsPlayer, NoKnobIsShownOnceTheFollowedPlayerQuits)
{
    FakeMprisPlayer &fake = startPlayer(Kind::iTunes, QStringLiteral("Playing"));
    ASSERT_TRUE(fake.setVolume(0.25));
    makeController();
    m_clock.advance(0);
    ASSERT_EQ(activeKind(), Kind::iTunes);
    showWindow();
    bar().updateVolumeUI();
    ASSERT_TRUE(bar().volumeSlider()->isEnabled());
    ASSERT_EQ(bar().volumeSlider()->value(), 25);

    stopPlayer(Kind::iTunes);
    ASSERT_TRUE(EventWait::until([&] { return !controller().activePlayer(); }));
    EventWait::drainPosted();
    EXPECT_FALSE(bar().volumeSlider()->isEnabled()) << "no knob";
    EXPECT_FALSE(bar().muteButton()->isEnabled());
    EXPECT_FALSE(bar().muteButton()->isChecked());
}

} // namespace
