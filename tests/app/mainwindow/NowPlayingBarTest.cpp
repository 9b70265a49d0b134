/*
 * Drives the main window's playback bar through a player controller the test owns, then reads back
 * the labels, buttons, slider and background that result. Most tests set a value on the player
 * controller, call the matching update method of the view controller (or let a notification do it)
 * and compare the widgets. Clicks and mouse events go the other way, from widget to player
 * controller or track. The view controller is given a plain pointer to the player controller, so
 * it has to be detached before that object is replaced or destroyed. Fades run on the fixture's
 * virtual clock, so their timing is exact.
 */
#include "MainWindowFixture.h"

#include "app/LocalStoreStack.h"
#include "app/SchemeFadeOverlay.h"
#include "app/StateImageButton.h"
#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectContextProvider.h"
#include "playback/TestPlayerController.h"
#include "remote/RemotePlayer.h"
#include "services/reporting/DataReporter.h"
#include "support/NotificationRecorder.h"
#include "support/SetTrackPlayer.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ImageView.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/SearchField.h"
#include "views/controls/ServiceHoverView.h"
#include "views/controls/VolumeSlider.h"
#include "views/controls/scheme/BackgroundSchemeController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// The bar over a playback controller of the test's own whose timers are stopped.
class NowPlayingBar : public MainWindowFixture
{
protected:
    // The base runs first because it creates the window, and usePlayback() needs the view
    // controller that comes from it.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The favourites in a real store in the temporary data folder.
        store = std::make_unique<LocalStoreStack>();
        // Only a plain pointer is handed over; the fixture keeps ownership, so the store has to
        // live until TearDown() clears this pointer again.
        ObjectContextProvider::setApplication(store.get());
        usePlayback();
    }
    // Takes things down in the reverse order of their use: the view controller lets go of the
    // player controller before that is freed, the base then destroys the window, and only after
    // that do the context and its store go, so the window never outlives the store.
    void TearDown() override
    {
        controller->setPlayerController(nullptr);
        playback.reset();
        MainWindowFixture::TearDown();
        ObjectContextProvider::setApplication(nullptr);
        store.reset();
    }

    // Gives the bar a fresh player controller. Tests call it again midway to drop the player,
    // track and volumes left by an earlier step.
    void usePlayback()
    {
        // Detached first, because the assignment on the next line destroys the previous player
        // controller while the view controller would still point to it.
        controller->setPlayerController(nullptr);
        playback = std::make_unique<TestPlayerController>(false);
        // With its timers gone, the player controller does not change by itself between a test's
        // steps.
        playback->killAllTimers();
        controller->setPlayerController(playback.get());
    }
    // A local player in control whose volume is known: no player's volume is not shown.
    void useVolumePlayer()
    {
        playback->switchToPlayer(std::make_shared<SetTrackPlayer>(MusicPlayerType::iTunes, nullptr));
        ASSERT_TRUE(playback->volumeShown());
    }

    // The identifier is built from the name, so "Heroes" gives "id-Heroes" and tracks of different
    // names stay distinct.
    static TrackPtr track(const QString &name, ItemSourceType source = ItemSourceType::Spotify)
    {
        return Track::create(source, QStringLiteral("id-") + name, name, QStringLiteral("Album"),
                             QStringLiteral("Artist"), 200, false, 1);
    }

    // The left mouse pressed, moved or released on the slider at `x`.
    void mouseOnSlider(QEvent::Type type, qreal x)
    {
        VolumeSlider *slider = controller->volumeSlider();
        const QPointF local(x, slider->height() / 2.0);
        // Qt reports in the buttons argument what is still held after the event, hence no button
        // on release but the left one during press and move.
        QMouseEvent event(type, local, slider->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    }
    // The x at which the slider's knob sits for `value`.
    qreal xFor(int value)
    {
        // Moves the slider to the value, reads the knob's centre and puts the old value back.
        // Signals stay blocked until the function returns, so neither change reaches the volume.
        VolumeSlider *slider = controller->volumeSlider();
        const QSignalBlocker quiet(slider);
        const int old = slider->value();
        slider->setValue(value);
        const qreal x = slider->knobRect().center().x();
        slider->setValue(old);
        return x;
    }

    std::unique_ptr<LocalStoreStack> store;
    std::unique_ptr<TestPlayerController> playback;
};

// One row of the track info table. An empty `player` means no player is switched to,
// `remoteSource` is read only when the player is Remote, and an empty `overlay` means that no
// service is expected on the hover view.
struct TrackInfoCase {
    const char *name;
    std::optional<MusicPlayerType> player;
    MusicItemSourceType remoteSource = MusicItemSourceType::iTunes;
    TrackPtr track;
    std::optional<MusicItemSourceType> overlay;
    bool stars;
    bool thumbs;
    bool heartShown = true;
};

// The service shown follows the player in control, not the track's own source: the same iTunes
// song is expected under Spotify, Rdio and Pandora with that player's service. For a remote player
// its remote source decides. Without a track there is no service, even with iTunes in control.
TEST_F(NowPlayingBar, TrackInfoFollowsThePlayerAndTheTrack)
{
    using P = MusicPlayerType;
    using S = MusicItemSourceType;
    // Markup and quotes in the names prove that the labels show them literally; rich text would
    // swallow the <i> tags.
    const TrackPtr song = Track::create(ItemSourceType::iTunes, QStringLiteral("1"), QStringLiteral("<i>Heroes</i>"),
                                        QStringLiteral("\"Heroes\""), QStringLiteral("Bowie"), 200, false, 1);
    const TrackInfoCase cases[] = {
        {"no player, no track", std::nullopt, S::iTunes, nullptr, std::nullopt, false, false},
        {"no player, a track", std::nullopt, S::iTunes, song, std::nullopt, false, false},
        {"iTunes", P::iTunes, S::iTunes, song, S::iTunes, true, false},
        {"iTunes, empty name", P::iTunes, S::iTunes, track(QString()), S::iTunes, false, false},
        {"iTunes, no track", P::iTunes, S::iTunes, nullptr, std::nullopt, false, false},
        {"iTunes, Apple Music", P::iTunes, S::iTunes, track(QStringLiteral("AM"), ItemSourceType::AppleMusic), S::iTunes,
         false, false, false},
        {"Spotify", P::Spotify, S::iTunes, song, S::Spotify, false, false},
        {"Rdio", P::Rdio, S::iTunes, song, S::Rdio, false, false},
        {"Pandora", P::Pandora, S::iTunes, song, S::Pandora, false, true},
        {"Remote iTunes", P::Remote, S::iTunes, song, S::iTunes, true, false},
        {"Remote Pandora", P::Remote, S::Pandora, song, S::Pandora, false, true},
        {"Remote Apple Music", P::Remote, S::AppleMusic, song, S::AppleMusic, false, false},
    };
    for (const TrackInfoCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new player controller for this row, so that the "no player" rows and the others do not
        // inherit the previous row's player.
        usePlayback();
        if (testCase.player == P::Remote) {
            auto remote = std::make_shared<RemotePlayer>();
            // The source is set before the switch, so the remote player already reports it when it
            // takes control.
            remote->setRemoteSource(testCase.remoteSource);
            playback->setRemotePlayer(remote);
            playback->switchToPlayer(remote);
        } else if (testCase.player) {
            playback->switchToPlayer(std::make_shared<SetTrackPlayer>(*testCase.player, testCase.track));
        }
        playback->setCurrentTrack(testCase.track);
        controller->updateTrackInfo();

        const QString name = testCase.track ? testCase.track->name() : QString();
        EXPECT_EQ(controller->trackLabel()->text(), name);
        EXPECT_EQ(controller->trackLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(controller->artistLabel()->text(), testCase.track ? testCase.track->artistName() : QString());
        EXPECT_EQ(controller->albumLabel()->text(), testCase.track ? testCase.track->albumName() : QString());
        EXPECT_EQ(controller->serviceHoverView()->sourceType(), testCase.overlay);
        // The window is not shown in this test, so isVisible() would be false throughout.
        // isVisibleTo() tells whether the widget would appear if the view controller were shown.
        EXPECT_EQ(controller->itunesVoteView()->isVisibleTo(controller), testCase.stars);
        EXPECT_EQ(controller->pandoraVoteView()->isVisibleTo(controller), testCase.thumbs);
        EXPECT_EQ(controller->favoriteButton()->isVisibleTo(controller), testCase.heartShown);
        EXPECT_FALSE(controller->favoriteButton()->isChecked());
        EXPECT_EQ(controller->favoriteButton()->toolTip(),
                  testCase.track ? QStringLiteral("Favorite track") : QString());
        if (!testCase.track) {
            EXPECT_EQ(controller->playerPositionButton()->text(), QString());
        }
    }
}

// Ratings fall into bands of 20 whose upper end belongs to the band: 20 is still one star and 21
// is already two. A missing rating, zero, a negative one and anything above 100, such as 101, give
// none.
TEST_F(NowPlayingBar, RatingsBandIntoStars)
{
    using C = iTunesVoteCount;
    const std::pair<std::optional<int>, C> cases[] = {
        {std::nullopt, C::None}, {-1, C::None}, {0, C::None}, {1, C::One},   {20, C::One},   {21, C::Two},
        {40, C::Two},            {41, C::Three}, {61, C::Four}, {80, C::Four}, {81, C::Five}, {100, C::Five},
        {101, C::None},
    };
    for (const auto &[rating, count] : cases) {
        // -999 only labels the row without a rating in the failure output; it is not passed to the
        // function.
        SCOPED_TRACE(rating ? *rating : -999);
        EXPECT_EQ(MainViewController::voteCountForRating(rating), count);
    }
}

// The checked state stands for "Play", so state 0 leaves the button unchecked with "Pause" as its
// tooltip, while both 1 and 2 check it.
TEST_F(NowPlayingBar, OnlyStateZeroShowsThePauseButton)
{
    const std::tuple<qint64, bool, const char *> cases[] = {{0, false, "Pause"}, {1, true, "Play"}, {2, true, "Play"}};
    for (const auto &[state, on, toolTip] : cases) {
        SCOPED_TRACE(state);
        playback->setCurrentPlayState(state);
        controller->updatePlayState();
        EXPECT_EQ(controller->playPauseButton()->isChecked(), on);
        EXPECT_EQ(controller->playPauseButton()->toolTip(), QLatin1String(toolTip));
    }
}

// A null name falls back to "Now Playing". No update method is called here: the label has to
// follow the notification that the setter posts. Markup in a station name stays literal.
TEST_F(NowPlayingBar, TheStationLineShowsTheNameOrNowPlaying)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("Now Playing")},
        {QStringLiteral(""), QString()},
        {QStringLiteral("<b>Jazz</b> Radio"), QStringLiteral("<b>Jazz</b> Radio")},
    };
    for (const auto &[station, shown] : cases) {
        playback->setPandoraStationName(station); // posts "NewPandoraStationAvailable"
        EXPECT_EQ(controller->nowPlayingLabel()->text(), shown);
        EXPECT_EQ(controller->nowPlayingLabel()->textFormat(), Qt::PlainText);
    }
}

// Unmuting returns to the volume at the start of the drag, not to the last value passed on the way
// down. The press at the knob's place for 60 sets the start value to 60, the move to x 0 silences
// the player, and 60 becomes the old volume that the mute button brings back.
TEST_F(NowPlayingBar, DraggingToSilenceThenUnmutingRestoresTheVolumeFromBeforeTheDrag)
{
    useVolumePlayer();
    showWindow();
    playback->setVolume(60);
    // Brings the slider to 60 first, so that the press lands on a knob already there and does not
    // itself change the volume.
    controller->updateVolumeUI();
    ASSERT_EQ(controller->volumeSlider()->value(), 60);
    mouseOnSlider(QEvent::MouseButtonPress, xFor(60));
    mouseOnSlider(QEvent::MouseMove, 0);
    mouseOnSlider(QEvent::MouseButtonRelease, 0);
    EXPECT_EQ(controller->volumeSliderStartValue(), 60);
    EXPECT_EQ(playback->currentVolume(), 0);
    EXPECT_EQ(playback->oldVolume(), 60);
    EXPECT_TRUE(controller->muteButton()->isChecked());
    EXPECT_EQ(controller->muteButton()->toolTip(), QStringLiteral("Unmute"));

    controller->muteButton()->click();
    EXPECT_EQ(playback->currentVolume(), 60);
    EXPECT_EQ(controller->volumeSlider()->value(), 60);
    EXPECT_FALSE(controller->muteButton()->isChecked());
    EXPECT_EQ(controller->muteButton()->toolTip(), QStringLiteral("Mute"));
}

// Muting stores the volume and unmuting brings it back: 35 goes to 0 and returns to 35.
TEST_F(NowPlayingBar, TheMuteButtonTogglesAndAtZeroWithNothingRememberedStaysMuted)
{
    useVolumePlayer();
    playback->setVolume(35);
    controller->updateVolumeUI();
    controller->toggleMute();
    EXPECT_EQ(playback->currentVolume(), 0);
    EXPECT_EQ(controller->muteButton()->toolTip(), QStringLiteral("Unmute"));
    controller->toggleMute();
    EXPECT_EQ(playback->currentVolume(), 35);
    EXPECT_EQ(controller->volumeSlider()->value(), 35);
    EXPECT_EQ(controller->muteButton()->toolTip(), QStringLiteral("Mute"));

    usePlayback();
    useVolumePlayer();
    // Both values are set directly, giving silence with no earlier volume to return to. The toggle
    // then has only 0 to restore, so the button stays checked and keeps offering "Unmute".
    playback->setCurrentVolume(0);
    playback->setOldVolume(0);
    controller->updateVolumeUI();
    controller->toggleMute();
    EXPECT_EQ(playback->currentVolume(), 0);
    EXPECT_TRUE(controller->muteButton()->isChecked());
    EXPECT_EQ(controller->muteButton()->toolTip(), QStringLiteral("Unmute"));
}

// The start value is taken from the first change after a press, not from the volume before it.
// Pressing at x 0 from 70 therefore gives a start of 0, and since a zero is not remembered, the
// old volume stays 25.
TEST_F(NowPlayingBar, APressLandingAtZeroRemembersNothingAndTheKeyboardKeepsThePressValue)
{
    useVolumePlayer();
    showWindow();
    playback->setVolume(70);
    playback->setOldVolume(25);
    controller->updateVolumeUI();
    mouseOnSlider(QEvent::MouseButtonPress, 0);
    mouseOnSlider(QEvent::MouseButtonRelease, 0);
    EXPECT_EQ(controller->volumeSliderStartValue(), 0);
    EXPECT_EQ(playback->currentVolume(), 0);
    EXPECT_EQ(playback->oldVolume(), 25);

    // A press whose first change read 45, then the keyboard down to 0: 45 is remembered.
    playback->setVolume(80);
    controller->updateVolumeUI();
    mouseOnSlider(QEvent::MouseButtonPress, xFor(45));
    mouseOnSlider(QEvent::MouseButtonRelease, xFor(45));
    ASSERT_EQ(controller->volumeSliderStartValue(), 45);
    // Changes the slider without a mouse press, as a key would, so the start value of the last
    // press remains. Reaching 0 then remembers 45, not the 80 set before that press.
    controller->volumeSlider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(controller->volumeSliderStartValue(), 45);
    EXPECT_EQ(playback->currentVolume(), 0);
    EXPECT_EQ(playback->oldVolume(), 45);
}

TEST_F(NowPlayingBar, TheHeartTogglesTheFavouriteOfTheCurrentTrackOnly)
{
    NotificationRecorder recorder({QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)});
    // Without a current track the toggle does nothing, so no track notification may be posted.
    controller->toggleFavorite();
    EXPECT_EQ(recorder.count(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)), 0);

    UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
    QStringList reports;
    // The handler writes to a list local to this test, while the shared reporter lives on. The
    // connection is therefore kept and cut at the end.
    const QMetaObject::Connection reporting = QObject::connect(
        &DataReporter::sharedReporter(), &DataReporter::eventReady, [&](const QString &event, const QVariantMap &data) {
            // Keeps only the favourite events and joins the name with the location, so one string
            // such as "add_favorite window" checks both.
            if (event.endsWith(QLatin1String("_favorite")))
                reports.append(event + QLatin1Char(' ') + data.value(QStringLiteral("location")).toString());
        });
    const TrackPtr song = track(QStringLiteral("Heroes"));
    playback->setCurrentTrack(song);
    controller->updateTrackInfo();
    ASSERT_FALSE(song->isFavoriteTrack());
    controller->favoriteButton()->click();
    EXPECT_EQ(recorder.count(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)), 1);
    EXPECT_TRUE(song->isFavoriteTrack());
    EXPECT_EQ(reports, QStringList{QStringLiteral("add_favorite window")});
    EXPECT_TRUE(controller->favoriteButton()->isChecked());
    EXPECT_EQ(controller->favoriteButton()->toolTip(), QStringLiteral("Unfavorite track"));
    controller->favoriteButton()->click();
    EXPECT_FALSE(song->isFavoriteTrack());
    EXPECT_FALSE(controller->favoriteButton()->isChecked());
    EXPECT_EQ(controller->favoriteButton()->toolTip(), QStringLiteral("Favorite track"));
    QObject::disconnect(reporting);
}

// A click switches from elapsed to remaining time: at 65 of 200 seconds the text is 01:05, and
// then -02:15 for the 135 seconds left.
TEST_F(NowPlayingBar, ThePositionTextIsInTheControlColourAndItsClickSwitchesTheModeKeepingTheFocus)
{
    showWindow();
    playback->setCurrentTrackDuration(200);
    playback->setCurrentPlayerPosition(65);
    controller->updateTrackButton();
    QPushButton *button = controller->playerPositionButton();
    EXPECT_EQ(button->text(), QStringLiteral("01:05"));
    const QColor control = BackgroundSchemeController::sharedController().controlColor();
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), control);

    // The focus is placed in the search field beforehand, so the last check shows that the click
    // did not take it away.
    window->toolbarSearchField()->setFocus(Qt::MouseFocusReason);
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("-02:15"));
    EXPECT_EQ(window->focusWidget(), window->toolbarSearchField());
}

// The position is announced more often than its text changes (a seek to the second shown, a
// reading that agrees with the clock): each repaint of the window costs the program a round
// trip to the display, so a text that stays is not drawn again.
TEST_F(NowPlayingBar, ThePositionTextIsDrawnAgainOnlyWhenItChanges)
{
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Only counts: returning false lets the paint event go on to the button as usual.
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } count;
    showWindow();
    playback->setCurrentTrackDuration(200);
    playback->setCurrentPlayerPosition(65);
    QPushButton *button = controller->playerPositionButton();
    EXPECT_EQ(button->text(), QStringLiteral("01:05"));
    EventWait::drainPosted(); // the first drawing
    button->installEventFilter(&count);

    // Both positions lie within the second already shown, 01:05, so the text stays the same and no
    // paint may follow. Moving to 66 changes it to 01:06 and must cause one.
    playback->setCurrentPlayerPosition(65.5);
    playback->setCurrentPlayerPosition(65);
    EventWait::drainPosted();
    EXPECT_EQ(count.paints, 0);

    playback->setCurrentPlayerPosition(66);
    EXPECT_EQ(button->text(), QStringLiteral("01:06"));
    EXPECT_TRUE(EventWait::until([&] { return count.paints > 0; }));
    button->removeEventFilter(&count);
}

TEST_F(NowPlayingBar, AColourChangeOnScreenFadesTheOldBackgroundOutAndHiddenAppliesAtOnce)
{
    const QColor scheme = BackgroundSchemeController::sharedController().backgroundColor();
    const QColor old(200, 30, 30);
    // Grabbing the view renders its child widgets too, so the pixel includes any overlay lying on
    // top of the new background.
    const auto pixel = [this] {
        return controller->backgroundView()->grab().toImage().pixelColor(2, 2).rgb();
    };

    // Hidden: at once, no overlay.
    controller->backgroundView()->setBackgroundColor(old);
    NotificationCenter::defaultCenter().post(QLatin1String(BackgroundSchemeController::kBackgroundSchemeUpdatedNotification));
    EXPECT_EQ(controller->backgroundView()->backgroundColor(), scheme);
    EXPECT_TRUE(controller->backgroundView()->findChildren<SchemeFadeOverlay *>().isEmpty());

    showWindow();
    ASSERT_TRUE(controller->onScreen());
    // Puts a colour other than the scheme's in place, so that the update has something to fade
    // from. Right after it the overlay still covers the view fully and the pixel is the old red.
    controller->backgroundView()->setBackgroundColor(old);
    controller->updateBackgroundScheme();
    EXPECT_EQ(pixel(), old.rgb());
    clock.advance(100);
    controller->backgroundView()->setBackgroundColor(QColor(30, 30, 200));
    controller->updateBackgroundScheme(); // a second change 0.1 s later
    EXPECT_EQ(controller->backgroundView()->findChildren<SchemeFadeOverlay *>().size(), 2);
    // This is 250 ms after the first change but only 150 ms after the second, so the later overlay
    // still tints the pixel. The next step brings the second fade to 320 ms, by which time it has
    // to be finished and its timer gone.
    clock.advance(150);
    EXPECT_NE(pixel(), scheme.rgb()) << "the second fade is still under way";
    clock.advance(170);
    EXPECT_EQ(pixel(), scheme.rgb());
    EXPECT_EQ(clock.pendingCount(), 0) << "nothing ticks after the fade";
}

// Placeholder art kept past its wait resets the scheme to the default it already is: the
// background stays, so nothing fades and nothing ticks (a fade from a colour to itself would
// repaint the bar for a third of a second and show nothing).
TEST_F(NowPlayingBar, AnUnchangedBackgroundOnScreenStartsNoFade)
{
    showWindow();
    ASSERT_TRUE(controller->onScreen());
    // This first reset only prepares the ground: whatever fade it may start has run out after the
    // 1000 ms, leaving the default colour and an idle clock. The second reset is the one under
    // test.
    BackgroundSchemeController::sharedController().resetScheme();
    clock.advance(1000);
    ASSERT_EQ(controller->backgroundView()->backgroundColor().rgba(),
              BackgroundSchemeController::kDefaultBackgroundColor.rgba());
    ASSERT_EQ(clock.pendingCount(), 0);

    BackgroundSchemeController::sharedController().resetScheme();
    EXPECT_TRUE(controller->backgroundView()->findChildren<SchemeFadeOverlay *>().isEmpty());
    EXPECT_EQ(clock.pendingCount(), 0) << "nothing ticks for a background that stays";
}

} // namespace
