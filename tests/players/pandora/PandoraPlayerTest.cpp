#include "PandoraBridgeFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "players/PandoraPlayer.h"


namespace {

// The player interface over the bridge: synchronous answers from the bridge's latest page
// readings, commands straight to the page.
class PandoraPlayerTest : public PandoraBridgeFixture
{
protected:
    void SetUp() override
    {
        PandoraBridgeFixture::SetUp();
        m_player = std::make_unique<PandoraPlayer>(bridge());
    }
    void TearDown() override
    {
        m_player.reset();
        PandoraBridgeFixture::TearDown();
    }

    // Asks the player once (which starts a page reading) and waits until the reading is in.
    void refresh()
    {
        int refreshed = 0;
        const QMetaObject::Connection connection
            = QObject::connect(&bridge(), &PandoraController::readingsRefreshed, [&refreshed] { ++refreshed; });
        m_player->getPlayState();
        EXPECT_TRUE(EventWait::until([&] { return refreshed > 0; }, kPageTimeoutMs)) << "no page reading";
        QObject::disconnect(connection);
    }

    std::unique_ptr<PandoraPlayer> m_player;
};

TEST_F(PandoraPlayerTest, SignedOutEveryAnswerIsNeutralAndNothingIsScheduled)
{
    loadSignInPage();
    EXPECT_EQ(m_player->type(), MusicPlayerType::Pandora);
    EXPECT_EQ(m_player->processID(), std::nullopt);
    EXPECT_EQ(m_player->getPlayState(), 1u);
    EXPECT_EQ(m_player->getSoundVolume(), 50);
    EXPECT_EQ(m_player->thumbType(), 0);
    EXPECT_EQ(m_player->playerPosition(), std::nullopt);
    EXPECT_EQ(m_player->trackDuration(), std::nullopt);
    EXPECT_EQ(m_player->getCurrentTrack(), nullptr);
    EXPECT_EQ(m_player->getStationName(), std::nullopt);
    EXPECT_FALSE(m_player->isPlaying());
    const int pending = m_clock.pendingCount();
    m_player->playItem(PandoraItem(QStringLiteral("R1"), QStringLiteral("Artist")));
    m_player->playpause();
    EventWait::drainPosted();
    EXPECT_EQ(m_clock.pendingCount(), pending);
}

TEST_F(PandoraPlayerTest, ReadingsOfThePageReachTheSynchronousInterface)
{
    signIn();
    refresh();
    const std::shared_ptr<Track> track = m_player->getCurrentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name(), QStringLiteral("Rock & Roll"));
    EXPECT_EQ(track->artistName(), QStringLiteral("Led Zeppelin"));
    EXPECT_EQ(track->albumName(), QStringLiteral("Led Zeppelin IV"));
    EXPECT_NE(m_player->getCurrentTrack().get(), track.get());
    EXPECT_EQ(m_player->playerPosition(), 42);
    EXPECT_EQ(m_player->trackDuration(), 42 + 138);
    EXPECT_EQ(m_player->getStationName(), QStringLiteral("Zed's Radio"));
    EXPECT_EQ(m_player->getSoundVolume(), 50);
    EXPECT_EQ(m_player->thumbType(), 0);
    EXPECT_EQ(m_player->getPlayState(), 1u);

    // Playing, with a thumb up and the knob moved: the next reading shows it, and the player
    // still says it is not playing.
    m_player->play();
    m_player->thumbsUp();
    page(QStringLiteral("document.querySelector('.volumeKnob').style.left = '47px';"
                        "document.querySelector('div.progress div.elapsedTime').innerHTML = '3:07';"
                        "document.querySelector('div.progress div.remainingTime').innerHTML = '-1:05';"));
    refresh();
    EXPECT_EQ(m_player->getPlayState(), 0u);
    EXPECT_FALSE(m_player->isPlaying());
    EXPECT_EQ(m_player->thumbType(), 2);
    EXPECT_EQ(m_player->getSoundVolume(), 32);
    EXPECT_EQ(m_player->playerPosition(), 187);
    EXPECT_EQ(m_player->trackDuration(), 252);

    // A page without the album title has no current track.
    page(QStringLiteral("document.querySelector('a.albumTitle').remove();"));
    refresh();
    EXPECT_EQ(m_player->getCurrentTrack(), nullptr);
}

TEST_F(PandoraPlayerTest, KnobReadingSentBeforeAVolumeChangeDoesNotUndoIt)
{
    signIn();
    // Each way of reading the knob, started while the knob stands at 50 and answered only
    // after the volume was set to 80: the answer describes the knob before the change.
    struct Case {
        const char *name;
        std::function<void(bool *answered)> startReading;
    };
    const Case cases[] = {
        {"currentVolume",
         [this](bool *answered) {
             bridge().currentVolume([answered](int volume) {
                 EXPECT_EQ(volume, 50); // the knob as it stood when read
                 *answered = true;
             });
         }},
        {"player poll",
         [this](bool *answered) {
             QObject::connect(&bridge(), &PandoraController::readingsRefreshed, &bridge(),
                              [answered] { *answered = true; }, Qt::SingleShotConnection);
             m_player->getSoundVolume();
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        page(QStringLiteral("document.querySelector('.volumeKnob').style.left = '61px';"));
        bool answered = false;
        test.startReading(&answered);
        m_player->setSoundVolume(80);
        ASSERT_TRUE(EventWait::until([&] { return answered; }, kPageTimeoutMs));
        EXPECT_EQ(bridge().lastVolume(), 80);
        EXPECT_EQ(m_player->getSoundVolume(), 80);
        // A reading sent after the change counts again (80 is written as 85 px, read as 79).
        refresh();
        EXPECT_EQ(m_player->getSoundVolume(), 79);
    }
}

TEST_F(PandoraPlayerTest, PlayPauseFollowsThePageAndUnsupportedCommandsDoNothing)
{
    signIn();
    page(QStringLiteral("window.clicks = [];"));
    m_player->playpause(); // paused page: play
    EXPECT_TRUE(EventWait::until([&] { return pageClicks() == QStringList{QStringLiteral("play")}; }, kPageTimeoutMs));
    m_player->playpause(); // playing page: pause
    EXPECT_TRUE(EventWait::until([&] { return pageClicks().size() == 2; }, kPageTimeoutMs));
    EXPECT_EQ(pageClicks(), QStringList({QStringLiteral("play"), QStringLiteral("pause")}));

    m_player->nextTrack();
    m_player->thumbsDown();
    m_player->setSoundVolume(150); // clamped to 100
    m_player->previousTrack();
    m_player->setPlayerPosition(30);
    m_player->toggleShuffling(true);
    m_player->playTrack(Track::create(ItemSourceType::Spotify, QStringLiteral("t"), QStringLiteral("Song"),
                                      QStringLiteral("Album"), QStringLiteral("Artist"), 100, false, 1));
    EXPECT_EQ(pageClicks(), QStringList({QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("skip"),
                                         QStringLiteral("thumbDown"), QStringLiteral("knob")}));
    EXPECT_EQ(page(QStringLiteral("document.querySelector('.volumeKnob').style.left;")).toString(), QStringLiteral("102px"));

    // Album art goes to the bridge: the page shows only the placeholder, so nothing comes, once.
    int calls = 0;
    m_player->getAlbumArt([&](const std::optional<QImage> &image) {
        ++calls;
        EXPECT_FALSE(image.has_value());
    });
    EXPECT_TRUE(EventWait::until([&] { return calls == 1; }, kPageTimeoutMs));
}

} // namespace
