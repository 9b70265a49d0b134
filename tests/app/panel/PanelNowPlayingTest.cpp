// The panel's now-playing controls over the run's playback controller: what the redraws show
// for each player and track, the rating bands, the play state, the station, the volume slider
// and the mute button, the heart with a real favourites store, and the footer's actions.

#include "PanelFixture.h"

#include "model/CoreDataController.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "players/RdioPlayer.h"
#include "players/SpotifyPlayer.h"
#include "players/iTunesPlayer.h"
#include "remote/RemotePlayer.h"
#include "support/NotificationRecorder.h"
#include "support/QtMouseClicks.h"
#include "views/cells/RowFixtures.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ControlRendering.h"
#include "views/controls/ImageButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/ServiceHoverView.h"
#include "views/controls/VolumeSlider.h"
#include "views/controls/iTunesVoteView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

namespace {

using Service = PanelViewController::NowPlayingService;
using Source = MusicItemSourceType;

// One controller serves the whole run. Its player, track, station, volume and play state outlive a
// test, which is why the fixtures and several tests put them back.
PlayerController &controller()
{
    return PlayerController::sharedController();
}

// Most tests look at the panel straight after this call without waiting, so they depend on
// observers running before it returns.
void post(const char *name)
{
    NotificationCenter::defaultCenter().post(QLatin1String(name));
}

// A panel whose local-library rating is the test's.
class RatedPanel : public PanelViewController
{
public:
    using PanelViewController::PanelViewController;
    // Set by the test before a redraw; nullopt means that no rating is known.
    std::optional<int> rating;

protected:
    std::optional<int> iTunesRating() const override { return rating; }
};

class PanelNowPlaying : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        panel->setApplicationControl(&application);
        // An earlier test may have left a player or a track in the shared controller, so both are
        // cleared before the test begins.
        leavePlayer();
        controller().setCurrentTrack(nullptr);
    }
    void TearDown() override
    {
        // Done before the base teardown, so that the panel is still alive for whatever these
        // changes announce.
        leavePlayer();
        controller().setCurrentTrack(nullptr);
        // A station name left behind would hide the artist and album labels in the next test's
        // panel.
        controller().setPandoraStationName(QString());
        PanelFixture::TearDown();
    }
    static void leavePlayer()
    {
        if (controller().activePlayer())
            controller().switchToPlayer(nullptr);
    }
    // Makes a new track current and posts the notification that redraws the now-playing area. The
    // artist and album are derived from the name: "Jóga" gets "Artist of Jóga" and "Album of
    // Jóga". The track is returned so that a test can go on to check its favourite state.
    static std::shared_ptr<Track> playing(const QString &name, ItemSourceType types = ItemSourceType::iTunes)
    {
        auto track = makeTrack(name, types);
        controller().setCurrentTrack(track);
        post(PlayerController::kNewTrackInfoAvailableNotification);
        return track;
    }

    // Declared before the store, so the folders are in place when the store is constructed and are
    // still there when it is destroyed.
    TemporaryXdgFolders xdg;
    TemporaryStore store;
};

// Needs no panel or fixture: the choice is a static function of the player alone, and a null
// player is a valid argument.
TEST(PanelNowPlayingService, EachActivePlayerPicksTheOverlayTheStarsAndTheThumbs)
{
    // A remote player has no service of its own; it takes the look of the source its server plays
    // from.
    const auto remote = [](Source source) {
        auto player = std::make_shared<RemotePlayer>();
        player->setRemoteSource(source);
        return std::shared_ptr<MusicPlayer>(player);
    };
    // The expected values are the overlay's source, then whether stars show, then whether thumbs
    // show. Pandora is {Pandora, false, true}, and a remote player on Pandora must give the same.
    const struct {
        const char *name;
        std::shared_ptr<MusicPlayer> player;
        Service expected;
    } cases[] = {
        {"none", nullptr, {std::nullopt, false, false}},
        {"iTunes", std::make_shared<iTunesPlayer>(), {Source::iTunes, true, false}},
        {"Spotify", std::make_shared<SpotifyPlayer>(), {Source::Spotify, false, false}},
        {"Rdio", std::make_shared<RdioPlayer>(), {Source::Rdio, false, false}},
        {"Pandora", std::make_shared<MusicPlayer>(MusicPlayerType::Pandora), {Source::Pandora, false, true}},
        {"remote on iTunes", remote(Source::iTunes), {Source::iTunes, true, false}},
        {"remote on Pandora", remote(Source::Pandora), {Source::Pandora, false, true}},
        {"remote on Spotify", remote(Source::Spotify), {Source::Spotify, false, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(PanelViewController::nowPlayingService(c.player.get()) == c.expected);
    }
}

TEST_F(PanelNowPlaying, ATrackFillsTheLabelsAndTheHeartAndNoTrackClearsThem)
{
    const auto track = playing(QStringLiteral("Jóga"));
    EXPECT_EQ(panel->trackLabel()->text(), QStringLiteral("Jóga"));
    EXPECT_EQ(panel->artistLabel()->text(), QStringLiteral("Artist of Jóga"));
    EXPECT_EQ(panel->albumLabel()->text(), QStringLiteral("Album of Jóga"));
    EXPECT_EQ(panel->pandoraArtistLabel()->text(), QStringLiteral("Artist of Jóga"));
    EXPECT_FALSE(panel->favoriteButton()->isChecked());
    EXPECT_EQ(panel->favoriteButton()->toolTip(), QStringLiteral("Favorite track"));
    EXPECT_FALSE(panel->favoriteButton()->isHidden());
    // Whatever player the run's controller chose: its overlay, its stars or thumbs.
    const Service service = PanelViewController::nowPlayingService(controller().activePlayer().get());
    EXPECT_EQ(panel->serviceHoverView()->sourceType(), service.source);
    EXPECT_EQ(panel->itunesVoteView()->isHidden(), !service.stars);
    EXPECT_EQ(panel->pandoraVoteView()->isHidden(), !service.thumbs);

    // The favourite is changed in the store and not through the heart, so the redraw that follows
    // has to pick up the new state from there.
    CoreDataController::sharedController().toggleFavoriteTrack(track, ReportEventLocation::Window);
    post(PlayerController::kNewTrackInfoAvailableNotification);
    EXPECT_TRUE(panel->favoriteButton()->isChecked());
    EXPECT_EQ(panel->favoriteButton()->toolTip(), QStringLiteral("Unfavorite track"));

    // The track carries both source flags; the Apple Music one alone is enough to hide the heart,
    // even though the iTunes flag is set too.
    playing(QStringLiteral("Streamed"), ItemSourceType::iTunes | ItemSourceType::AppleMusic);
    EXPECT_TRUE(panel->favoriteButton()->isHidden()) << "Apple Music tracks have no heart";

    // Station and position are filled in first, so that the checks below show them being cleared
    // and not merely empty from the start.
    controller().setPandoraStationName(QStringLiteral("Björk Radio"));
    panel->trackPositionButton()->setText(QStringLiteral("1:00"));
    controller().setCurrentTrack(nullptr);
    post(PlayerController::kNewTrackInfoAvailableNotification);
    for (ClickThroughTextField *field :
         {panel->trackLabel(), panel->artistLabel(), panel->albumLabel(), panel->pandoraArtistLabel()})
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(panel->trackPositionButton()->text().isEmpty());
    EXPECT_TRUE(panel->pandoraStationLabel()->isHidden());
    EXPECT_TRUE(panel->pandoraArtistLabel()->isHidden());
    EXPECT_FALSE(panel->artistLabel()->isHidden());
    EXPECT_FALSE(panel->albumLabel()->isHidden());
    // The heart was hidden by the Apple Music track, so this also checks that it comes back:
    // shown, unchecked and without a tooltip.
    EXPECT_FALSE(panel->favoriteButton()->isHidden());
    EXPECT_FALSE(panel->favoriteButton()->isChecked());
    EXPECT_TRUE(panel->favoriteButton()->toolTip().isEmpty());
    EXPECT_TRUE(panel->itunesVoteView()->isHidden());
}

TEST_F(PanelNowPlaying, TheLibraryPlayerShowsItsRatingInFiveBandsOnlyForANamedTrack)
{
    // A second panel in the same window, which owns it as its parent. The fixture's panel stays
    // the content view; the checks read only this one.
    auto *rated = new RatedPanel(window.get());
    controller().switchToPlayer(std::make_shared<iTunesPlayer>());
    ASSERT_EQ(controller().activePlayer()->type(), MusicPlayerType::iTunes);

    using V = iTunesVoteCount;
    // Each band includes its upper end: 20 is still one star and 21 is already two, up to 81 to
    // 100 for five. Zero, anything above 100 and a missing rating all give no stars.
    const struct {
        std::optional<int> rating;
        V stars;
    } cases[] = {{20, V::One},   {21, V::Two},  {40, V::Two},   {41, V::Three}, {60, V::Three}, {61, V::Four},
                 {80, V::Four},  {81, V::Five}, {100, V::Five}, {0, V::None},   {101, V::None}, {std::nullopt, V::None}};
    for (const auto &c : cases) {
        // The trace shows -1 for a missing rating.
        SCOPED_TRACE(c.rating ? c.rating.value() : -1);
        // Starts from a vote that differs from the expected one, so a redraw that leaves the view
        // alone cannot pass. For 20 the view goes from None to One; for 0 it has to drop from Five
        // to None.
        rated->itunesVoteView()->setCurrentVote(c.stars == V::None ? V::Five : V::None);
        rated->rating = c.rating;
        playing(QStringLiteral("Jóga"));
        EXPECT_EQ(rated->itunesVoteView()->currentVote(), c.stars);
        EXPECT_FALSE(rated->itunesVoteView()->isHidden());
        EXPECT_TRUE(rated->pandoraVoteView()->isHidden());
        EXPECT_EQ(rated->serviceHoverView()->sourceType(), Source::iTunes);
    }

    // A rating of 100 would give five stars if it were read, so the vote staying at None shows
    // that the empty name stopped the redraw before that.
    rated->rating = 100;
    rated->itunesVoteView()->setCurrentVote(V::None);
    playing(QString());
    EXPECT_TRUE(rated->itunesVoteView()->isHidden()) << "a track without a name has no stars";
    EXPECT_EQ(rated->itunesVoteView()->currentVote(), V::None) << "and its rating is not read";
}

// The local library player cannot keep a rating (MPRIS has no request for one): its stars show
// the rating it holds and a click on them changes nothing.
TEST_F(PanelNowPlaying, TheLibraryPlayersStarsTakeNoClickItCouldNotKeep)
{
    auto *rated = new RatedPanel(window.get());
    window->setContentView(rated); // the fixture's panel is gone with it
    panel = rated;
    controller().switchToPlayer(std::make_shared<iTunesPlayer>());
    ASSERT_EQ(controller().activePlayer()->type(), MusicPlayerType::iTunes);
    // 60 is the top of the third band, so the view shows three stars before the clicks.
    rated->rating = 60;
    playing(QStringLiteral("Jóga"));
    showPanel();
    iTunesVoteView *stars = rated->itunesVoteView();
    ASSERT_TRUE(stars->isVisible());
    EXPECT_FALSE(stars->takesClicks());
    // One click above the shown rating, one below it and one on the same star, in case only a
    // changed value or a repeated one were handled.
    for (const int star : {5, 1, 3}) {
        SCOPED_TRACE(star);
        QtMouseClicks::click(stars->starButton(star));
        EXPECT_EQ(stars->currentVote(), iTunesVoteCount::Three);
    }
}

// A long album name beside the stars ends, shortened with an ellipsis, before them; the label
// keeps the whole name.
TEST_F(PanelNowPlaying, ALongAlbumLineEndsElidedBeforeTheStars)
{
    const QString album = QStringLiteral("Homogenic (Deluxe Edition, Remastered and Expanded with Live Recordings)");
    controller().switchToPlayer(std::make_shared<iTunesPlayer>());
    ASSERT_EQ(controller().activePlayer()->type(), MusicPlayerType::iTunes);
    controller().setCurrentTrack(Track::create(ItemSourceType::iTunes, QStringLiteral("1"), QStringLiteral("Jóga"), album,
                                               QStringLiteral("Björk"), 300, false, 1));
    post(PlayerController::kNewTrackInfoAvailableNotification);
    showPanel();
    ClickThroughTextField *line = panel->albumLabel();
    ASSERT_TRUE(panel->itunesVoteView()->isVisible());
    EXPECT_EQ(line->text(), album);
    // Compared by geometry once the panel is on screen, since both positions come from the
    // laid-out window.
    EXPECT_LT(line->geometry().right(), panel->itunesVoteView()->geometry().left());
    // Guards the test itself: with a font narrow enough for the whole name there would be no
    // ellipsis, and the comparison below would prove nothing.
    ASSERT_GT(line->fontMetrics().horizontalAdvance(album), line->contentsRect().width()) << "the name must not fit";

    // Drawn exactly as a label of the same look holding the shortened name.
    ClickThroughTextField shortened;
    shortened.setFont(line->font());
    shortened.setPalette(line->palette());
    shortened.setTextFormat(Qt::PlainText);
    // The same size gives both images the same dimensions and both texts the same room.
    shortened.resize(line->size());
    const QString elided = line->fontMetrics().elidedText(album, Qt::ElideRight, line->contentsRect().width());
    // U+2026 is the ellipsis character.
    ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
    shortened.setText(elided);
    // The label's text() still returns the full name, so the shortening can only be seen in the
    // pixels.
    EXPECT_EQ(ControlRendering::render(*line, Qt::white), ControlRendering::render(shortened, Qt::white));
}

TEST_F(PanelNowPlaying, OnlyStateZeroShowsPause)
{
    // The button's checked state stands for the play symbol, so it is unchecked while the state is
    // 0 and the tooltip offers Pause.
    const struct {
        qint64 state;
        bool playSymbol;
        const char *toolTip;
    } cases[] = {{0, false, "Pause"}, {1, true, "Play"}, {2, true, "Play"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        controller().setCurrentPlayState(c.state);
        post(PlayerController::kNewPlayStateAvailableNotification);
        EXPECT_EQ(panel->playButton()->isChecked(), c.playSymbol);
        EXPECT_EQ(panel->playButton()->toolTip(), QLatin1String(c.toolTip));
    }
    // The state belongs to the shared controller, so the test leaves it at 1, one of the values
    // that show Play.
    controller().setCurrentPlayState(1);
}

TEST_F(PanelNowPlaying, AKnownStationReplacesArtistAndAlbumUntilItIsCleared)
{
    // No notification is posted by hand here: setting the name is itself enough to make the panel
    // swap its labels.
    controller().setPandoraStationName(QStringLiteral("Björk Radio"));
    EXPECT_EQ(panel->pandoraStationLabel()->text(), QStringLiteral("Björk Radio"));
    EXPECT_FALSE(panel->pandoraStationLabel()->isHidden());
    EXPECT_FALSE(panel->pandoraArtistLabel()->isHidden());
    EXPECT_TRUE(panel->artistLabel()->isHidden());
    EXPECT_TRUE(panel->albumLabel()->isHidden());

    controller().setPandoraStationName(QString());
    EXPECT_TRUE(panel->pandoraStationLabel()->isHidden());
    EXPECT_TRUE(panel->pandoraArtistLabel()->isHidden());
    EXPECT_FALSE(panel->artistLabel()->isHidden());
    EXPECT_FALSE(panel->albumLabel()->isHidden());
    EXPECT_EQ(panel->pandoraStationLabel()->text(), QStringLiteral("Björk Radio")) << "the old text stays";
}

// No player is in control: the panel shows no volume (no knob, no mute), though the controller
// keeps its default for the link, even one of 0.
TEST_F(PanelNowPlaying, WithNoPlayerNoVolumeIsShown)
{
    ASSERT_FALSE(controller().activePlayer());
    showPanel();
    // Zero is the case that could be taken for a muted player, so it is tried as well as an
    // ordinary level.
    for (const int volume : {50, 0}) {
        SCOPED_TRACE(volume);
        controller().setCurrentVolume(volume);
        post(PlayerController::kNewVolumeInfoAvailableNotification);
        EXPECT_FALSE(panel->volumeSlider()->isEnabled()) << "no knob";
        EXPECT_FALSE(panel->muteButton()->isEnabled());
        EXPECT_FALSE(panel->muteButton()->isChecked()) << "no mute";
        EXPECT_EQ(panel->muteButton()->toolTip(), QStringLiteral("Mute"));
    }
    // The shared controller keeps its volume after the test, so the default is put back.
    controller().setCurrentVolume(PlayerController::kDefaultPlayerVolume);
}

class PanelVolume : public PanelNowPlaying
{
protected:
    void SetUp() override
    {
        // The base setup removes whatever player is active, so the one for this test has to be
        // installed afterwards.
        PanelNowPlaying::SetUp();
        // A player in control whose volume is known (no player's volume is not shown), and that
        // nothing polls: a linked server.
        m_server = std::make_shared<RemotePlayer>();
        // The controller is told of the remote player before control is handed to it.
        controller().setRemotePlayer(m_server);
        controller().switchToPlayer(m_server);
        // Without a shown volume the slider and mute button are disabled, and every test built on
        // this fixture would fail for that reason alone.
        ASSERT_TRUE(controller().volumeShown());
    }
    void TearDown() override
    {
        // The base teardown takes control away from the remote player first; only then does the
        // controller let go of it.
        PanelNowPlaying::TearDown();
        controller().setRemotePlayer(nullptr);
    }

    // Sets the current level and the one the mute button would restore, then has the panel redraw.
    // The assertion makes sure the slider has followed before a test starts pressing on it.
    void setVolume(int volume, int old)
    {
        controller().setCurrentVolume(volume);
        controller().setOldVolume(old);
        post(PlayerController::kNewVolumeInfoAvailableNotification);
        ASSERT_EQ(panel->volumeSlider()->value(), volume);
    }
    // The slider's point for `value`, on its knob's centre line.
    QPoint at(int value) const
    {
        VolumeSlider *slider = panel->volumeSlider();
        const int span = slider->width() - VolumeSlider::kKnobThickness;
        return QPoint(VolumeSlider::kKnobThickness / 2 + span * value / 100, slider->height() / 2);
    }
    // Returns the value the press left, the knob under the pointer.
    int drag(int from, int to)
    {
        VolumeSlider *slider = panel->volumeSlider();
        QtMouseClicks::press(slider, at(from));
        const int pressed = slider->value();
        for (const QPoint point : {at((from + to) / 2), at(to)}) {
            // In a Qt move event no button is the cause, so the button is NoButton, while the held
            // buttons must include the left one for the move to count as a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(point), slider->mapToGlobal(QPointF(point)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        QtMouseClicks::release(slider, at(to));
        return pressed;
    }

    std::shared_ptr<RemotePlayer> m_server;
};

TEST_F(PanelVolume, DraggingToZeroMutesAndTheMuteButtonRestoresTheStartingLevel)
{
    showPanel();
    // The remembered level starts at 0, so any other value found in oldVolume() later must come
    // from the drag.
    setVolume(40, 0);
    EXPECT_FALSE(panel->muteButton()->isChecked());
    EXPECT_EQ(panel->muteButton()->toolTip(), QStringLiteral("Mute"));

    // The press on the knob leaves about 40 (the slider has fewer points than levels).
    const int pressed = drag(40, 0);
    EXPECT_NEAR(pressed, 40, 3);
    // The exact values below are checked against what the press really left and not against 40,
    // because the press may shift the slider by a few levels.
    EXPECT_EQ(panel->volumeSliderStartValue(), pressed);
    EXPECT_EQ(controller().currentVolume(), 0);
    EXPECT_TRUE(controller().muted());
    EXPECT_TRUE(panel->muteButton()->isChecked());
    EXPECT_EQ(panel->muteButton()->toolTip(), QStringLiteral("Unmute"));
    // The level kept is the one from the start of the drag. Keeping the last one would store 0,
    // and the mute button would have nothing to restore.
    EXPECT_EQ(controller().oldVolume(), pressed);

    QtMouseClicks::click(panel->muteButton());
    EXPECT_EQ(controller().currentVolume(), pressed);
    EXPECT_EQ(panel->volumeSlider()->value(), pressed);
    EXPECT_FALSE(panel->muteButton()->isChecked());
    EXPECT_EQ(panel->muteButton()->toolTip(), QStringLiteral("Mute"));
}

TEST_F(PanelVolume, ADragFromZeroSetsNoLevelAndTheWheelKeepsTheStartingValue)
{
    showPanel();
    setVolume(0, 0);
    // This drag only brings the slider up from silence, so that the next one has a level to start
    // from.
    drag(0, 30);
    const int reached = panel->volumeSlider()->value();
    ASSERT_GT(reached, 0);
    // Presses where the last drag ended, so the value left should be close to the one reached.
    // This time the drag starts above zero, and its starting value becomes the remembered level.
    const int pressed = drag(30, 0);
    EXPECT_NEAR(pressed, reached, 3);
    EXPECT_EQ(panel->volumeSliderStartValue(), pressed);
    EXPECT_EQ(controller().oldVolume(), pressed);

    // Clears both levels again; otherwise the value remembered by the drag above would hide
    // whether the next press stored anything.
    setVolume(0, 0);
    drag(0, 0);
    EXPECT_EQ(panel->volumeSliderStartValue(), 0);
    EXPECT_EQ(controller().oldVolume(), 0) << "a press that moves nothing sets no level, as on the main window";

    setVolume(20, 0);
    // The starting value must stay near 20, where the press landed, although the drag ends near
    // 60.
    const int pressedAt20 = drag(20, 60);
    ASSERT_EQ(panel->volumeSliderStartValue(), pressedAt20);
    // Keeps the level well above the 20 where the drag began, so that the wheel step below starts
    // from the upper part of the slider.
    ASSERT_GT(panel->volumeSlider()->value(), 50);
    VolumeSlider *slider = panel->volumeSlider();
    QtMouseClicks::wheel(slider, QPointF(at(60)));
    EXPECT_LT(controller().currentVolume(), 60) << "the wheel turns the volume down";
    EXPECT_EQ(controller().currentVolume(), slider->value());
    // The wheel changes the volume without a press, so the value remembered from the last press
    // has to survive it.
    EXPECT_EQ(panel->volumeSliderStartValue(), pressedAt20);
}

// The level the mute button restores is the one the main window's slider keeps: the value a
// press leaves, the knob already under the pointer.
TEST_F(PanelVolume, APressRemembersTheValueItLeavesAsTheMainWindowsSliderDoes)
{
    showPanel();
    VolumeSlider *slider = panel->volumeSlider();
    // Returns the value read between press and release. The parameter hides the member function of
    // the same name, which is why that one is called through this.
    const auto press = [&](int at) {
        QtMouseClicks::press(slider, this->at(at));
        const int left = slider->value();
        QtMouseClicks::release(slider, this->at(at));
        return left;
    };
    // A level the slider can show: where a press near 45 lands.
    setVolume(0, 0);
    // Found by trying, since the slider may have no point for exactly 45. Pressing the same point
    // again must land on the same value whatever the volume was before, and the cases below rely
    // on that.
    const int level = press(45);
    // Tells a press that landed apart from one that left the slider at or near zero. It also keeps
    // the level clear of the 25 used as the old volume below.
    ASSERT_GT(level, 30);

    // The three cases are a press that drops to zero, one that moves the knob to the level found
    // above, and one on a slider already at that level, which therefore changes nothing.
    const struct {
        const char *name;
        int volume;
        int pressAt;
    } cases[] = {
        {"a press landing at zero remembers nothing", 70, 0},
        {"a press landing elsewhere remembers where it landed", 80, 45},
        {"a press that moves nothing keeps the value it found", level, 45},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The old level of 25 marks a memory that was not overwritten: it differs from 0 and from
        // the level the presses land on.
        setVolume(c.volume, 25);
        const int left = press(c.pressAt);
        ASSERT_EQ(left, c.pressAt == 0 ? 0 : level);
        EXPECT_EQ(panel->volumeSliderStartValue(), left);
        // The keyboard down to silence afterwards: the level remembered is the press's.
        slider->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(panel->volumeSliderStartValue(), left);
        EXPECT_EQ(controller().currentVolume(), 0);
        // After the press at 0 the 25 is still there, since silence is not worth remembering.
        // After the other two the press's own level has replaced it, even where the press did not
        // move the knob.
        EXPECT_EQ(controller().oldVolume(), left == 0 ? 25 : left);
    }
}

TEST_F(PanelNowPlaying, TheHeartTogglesTheFavouriteFromThePanelAndWithoutATrackOnlyTheFocusRuleRuns)
{
    RecordedReports reports;
    NotificationRecorder redraws({QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)});
    // The last part of this test needs the setting on: the focus rule is expected to switch the
    // manager's shortcuts back on.
    setHotkeysEnabled(true);
    const auto track = playing(QStringLiteral("Jóga"));
    showPanel();
    // Setting the track and showing the panel may have posted redraws of their own; only those
    // caused by the click should count.
    redraws.clear();

    QtMouseClicks::click(panel->favoriteButton());
    EXPECT_TRUE(track->isFavoriteTrack());
    // Exactly one: the click announces the change once, and does not leave the redraw out or
    // repeat it.
    EXPECT_EQ(redraws.count(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)), 1);
    EXPECT_TRUE(panel->favoriteButton()->isChecked());
    QtMouseClicks::click(panel->favoriteButton());
    EXPECT_FALSE(track->isFavoriteTrack());
    EXPECT_FALSE(panel->favoriteButton()->isChecked());
    // Only events mentioning the panel are counted, one for each of the two clicks. If the number
    // is wrong, the message prints every recorded event.
    const QStringList panelReports = reports.events.filter(QStringLiteral(" panel"));
    EXPECT_EQ(panelReports.size(), 2) << reports.events.join(QLatin1Char('\n')).toStdString();

    controller().setCurrentTrack(nullptr);
    post(PlayerController::kNewTrackInfoAvailableNotification);
    redraws.clear();
    // Turned off by hand so that the focus rule leaves a visible trace: if the click runs it, the
    // shortcuts are on again afterwards.
    manager->setHotkeysEnabled(false);
    QtMouseClicks::click(panel->favoriteButton());
    EXPECT_EQ(redraws.count(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)), 0);
    EXPECT_FALSE(panel->favoriteButton()->isChecked());
    EXPECT_TRUE(manager->hotkeysEnabled()) << "the focus rule ran";
}

TEST_F(PanelNowPlaying, FooterButtonsPostTheirRequestsAndThePositionClickRedrawsAtOnce)
{
    const QString settings = QStringLiteral("SettingsButtonSelected");
    const QString favorites = QStringLiteral("Show Favorites View");
    const QString mainWindow = QStringLiteral("Show Window View");
    const QString position = QLatin1String(PlayerController::kTrackPositionUpdatedNotification);
    NotificationRecorder posted({settings, favorites, mainWindow, position});
    // Starts at a value no count can have, so the comparison below also fails if the observer is
    // never called.
    int discoveriesAtPost = -1;
    // Reads the counter at the moment of the post. Checking it after the click would only show
    // that both things happened, not which came first.
    const quint64 token = NotificationCenter::defaultCenter().addObserver(
        nullptr, mainWindow, [&](const Notification &) { discoveriesAtPost = discoveries; });

    showPanel();
    QtMouseClicks::click(panel->settingsButton());
    QtMouseClicks::click(panel->showFavoritesButton());
    // Taken just before the click, because showing the panel or the earlier clicks may already
    // have started discoveries.
    const int before = discoveries;
    QtMouseClicks::click(panel->queueButton());
    ASSERT_TRUE(window->isVisible()) << "the panel closes on the application's answer, not by itself";
    EXPECT_EQ(posted.count(settings), 1);
    EXPECT_EQ(posted.count(favorites), 1);
    EXPECT_EQ(posted.count(mainWindow), 1);
    EXPECT_EQ(discoveriesAtPost, before + 1) << "a discovery starts before the main window is asked for";

    // Shows that the other footer buttons asked nothing of the application, so the single entry
    // after the next click is the quit button's.
    EXPECT_TRUE(application.calls.isEmpty());
    QtMouseClicks::click(panel->quitButton());
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("terminate")});

    // The panel coming on screen reads the position of a local player in control and announces
    // it; one may be left from an earlier test of this suite (switchToPlayer(nullptr) in
    // leavePlayer() hands control to nobody once a player has it). The click announces nothing.
    const int positionsBefore = posted.count(position);
    // The starting display type depends on what earlier tests left, so the check is for a change
    // and not for a fixed type.
    const TrackPositionDisplayType shown = controller().trackPositionDisplayType();
    QtMouseClicks::click(panel->trackPositionButton());
    EXPECT_NE(controller().trackPositionDisplayType(), shown);
    EXPECT_EQ(panel->trackPositionButton()->text(), controller().currentPlayerPositionString());
    EXPECT_EQ(posted.count(position), positionsBefore);
    // The display type lives in the shared controller, so it is toggled again to keep the click's
    // change from reaching later tests.
    controller().togglePlayerPositionType();
    // The observer captures local variables by reference and must be gone before they are.
    NotificationCenter::defaultCenter().removeObserver(token);
}

} // namespace
