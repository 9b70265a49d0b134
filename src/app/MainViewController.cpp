/*
 * Shows the playing bar at the top and, below it, the navigation list beside the area of the
 * result views. The constructor builds the widgets; viewDidLoad() then adds the first result view
 * and subscribes to the notifications. From there control runs in a circle: a click or a slider
 * move calls the player controller, a change is announced, and an update method reads the
 * controller again and writes the widgets. The handlers share the slider's value at the start of a
 * press and the flag that tells whether the view is on screen.
 */
#include "app/MainViewController.h"

#include "app/MainStoryboard.h"
#include "app/MainWindow.h"
#include "app/NavigationTableView.h"
#include "app/SchemeFadeOverlay.h"
#include "app/StateImageButton.h"
#include "model/CoreDataController.h"
#include "model/MusicItem.h"
#include "model/ReportEventLocation.h"
#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "players/MusicPlayer.h"
#include "remote/RemotePlayer.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ColoredView.h"
#include "views/controls/ImageView.h"
#include "views/controls/iTunesVoteView.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/scheme/BackgroundSchemeController.h"
#include "views/controls/ServiceHoverView.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/controls/VolumeSlider.h"
#include "views/results/ResultsViewController.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 12;
// The names start 16 pixels to the right of the artwork, which itself starts at the margin.
constexpr int kTextLeft = kMargin + MainViewController::kArtSize + 16;
constexpr int kButtonSize = 32;
constexpr int kSmallButtonSize = 22;
constexpr int kSliderWidth = 110;

ClickThroughTextField *barLabel(QWidget *parent, int pixelSize, bool bold)
{
    auto *label = new ClickThroughTextField(parent);
    // Names come from players and other computers: never read as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

StateImageButton *barButton(QWidget *parent, const QString &toolTip = {})
{
    auto *button = new StateImageButton(parent);
    button->setToolTip(toolTip);
    return button;
}

} // namespace

const std::array<const char *, 7> MainViewController::kIdentifiers = {
    kSearchResultsIdentifier,   kDiscoverResultsIdentifier, kNewReleasesResultsIdentifier,
    kTopAlbumsResultsIdentifier, kMyLikesResultsIdentifier, kPandoraResultsIdentifier,
    kTrackListIdentifier,
};

// Both halves must exist before the first resize event, since layoutBar() places widgets of both
// without testing for null.
MainViewController::MainViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainViewController"));
    setFocusPolicy(Qt::StrongFocus);
    makeBar();
    makeResultsArea();
}

MainViewController::~MainViewController()
{
    // The handlers registered in registerForNotifications() capture this object, so a notification
    // posted after its end would call into freed memory.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainViewController::makeBar()
{
    m_backgroundView = new ColoredView(this);
    m_backgroundView->setObjectName(QStringLiteral("NowPlayingBar"));
    m_backgroundView->setBackgroundColor(BackgroundSchemeController::kDefaultBackgroundColor);
    QWidget *bar = m_backgroundView;

    m_albumArtView = new QLabel(bar);
    // Artwork of whatever size is stretched to the label's square.
    m_albumArtView->setScaledContents(true);
    m_albumArtView->setPixmap(QPixmap::fromImage(MusicItem::sharedAlbumArtworkImage()));
    m_serviceHoverView = new ServiceHoverView(bar);

    m_nowPlayingLabel = barLabel(bar, 11, false);
    m_nowPlayingLabel->setText(QLatin1String(kNowPlayingText));
    m_trackLabel = barLabel(bar, 17, true);
    m_artistLabel = barLabel(bar, 13, false);
    m_albumLabel = barLabel(bar, 13, false);

    m_previousButton = barButton(bar);
    // Previous and next act once per click and have no on and off state to show, unlike play, mute
    // and favourite.
    m_previousButton->setCheckable(false);
    m_playPauseButton = barButton(bar, QLatin1String(kPauseToolTip));
    m_nextButton = barButton(bar);
    m_nextButton->setCheckable(false);
    m_muteButton = barButton(bar, QLatin1String(kMuteToolTip));
    m_favoriteButton = barButton(bar);
    m_volumeSlider = new VolumeSlider(bar);
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setFocusPolicy(Qt::NoFocus);
    // The filter sees a press before the slider handles it, so eventFilter() can still read the
    // value from before the press.
    m_volumeSlider->installEventFilter(this);

    m_playerPositionButton = new QPushButton(bar);
    m_playerPositionButton->setFlat(true);
    m_playerPositionButton->setFocusPolicy(Qt::NoFocus);
    m_playerPositionButton->setCursor(Qt::PointingHandCursor);
    m_playerPositionButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    QFont positionFont = m_playerPositionButton->font();
    positionFont.setPixelSize(12);
    positionFont.setFamily(QStringLiteral("monospace"));
    m_playerPositionButton->setFont(positionFont);

    // Both vote views stay hidden until updateTrackInfo() finds a player whose tracks take that
    // kind of vote.
    m_itunesVoteView = new iTunesVoteView(bar);
    m_itunesVoteView->hide();
    m_pandoraVoteView = new PandoraVoteView(bar);
    m_pandoraVoteView->hide();

    connect(m_playPauseButton, &QAbstractButton::clicked, this, &MainViewController::playPause);
    connect(m_previousButton, &QAbstractButton::clicked, this, &MainViewController::previous);
    connect(m_nextButton, &QAbstractButton::clicked, this, &MainViewController::next);
    connect(m_muteButton, &QAbstractButton::clicked, this, &MainViewController::toggleMute);
    connect(m_favoriteButton, &QAbstractButton::clicked, this, &MainViewController::toggleFavorite);
    connect(m_playerPositionButton, &QAbstractButton::clicked, this, &MainViewController::playerPositionButtonSelected);
    // Every change the user makes (mouse, keyboard) is the slider's action; the bar's own
    // writes (updateVolumeUI) are made with the signals blocked.
    connect(m_volumeSlider, &QAbstractSlider::valueChanged, this, &MainViewController::setVolume);

    // Images and colours of the scheme in force.
    const BackgroundSchemeController &scheme = BackgroundSchemeController::sharedController();
    // A scheme notification may not come before the bar is first shown, so the current scheme is
    // applied here as well. updateBackgroundScheme() sets the same images and colours later: an
    // image added to one place belongs in the other too.
    m_backgroundView->setBackgroundColor(scheme.backgroundColor());
    for (ClickThroughTextField *label : {m_trackLabel, m_albumLabel, m_artistLabel, m_nowPlayingLabel})
        label->setTextColor(scheme.controlColor());
    m_favoriteButton->setImage(scheme.heartOffImage());
    m_favoriteButton->setAlternateImage(scheme.heartOnImage());
    m_muteButton->setImage(scheme.muteOffImage());
    m_muteButton->setAlternateImage(scheme.muteOnImage());
    m_nextButton->setImage(scheme.nextImage());
    m_previousButton->setImage(scheme.previousImage());
    m_playPauseButton->setImage(scheme.pauseImage());
    m_playPauseButton->setAlternateImage(scheme.playImage());
    // State true shows the alternate image, here the play image. The bar starts by offering play,
    // and this tool tip replaces the pause text given when the button was made.
    m_playPauseButton->setState(true);
    m_playPauseButton->setToolTip(QLatin1String(kPlayToolTip));
    m_volumeSlider->cell().setBarImage(scheme.sliderBarImage());
    m_volumeSlider->cell().setKnobImage(scheme.sliderKnobImage());
}

void MainViewController::makeResultsArea()
{
    m_leftSide = new ColoredView(this);
    m_leftSide->setBackgroundColor(NavigationTableView::backdropColor());
    m_navigationTableView = new NavigationTableView(m_leftSide);
    m_navigationTableView->setFrameShape(QFrame::NoFrame);
    m_navigationTableView->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
    m_verticalLine = new QFrame(this);
    m_verticalLine->setFrameShape(QFrame::VLine);
    m_verticalLine->setStyleSheet(QStringLiteral("color: rgb(214, 214, 214);"));

    // The area starts empty; viewDidLoad() puts the first result view into it.
    m_resultsView = new QWidget(this);
    m_resultsView->setObjectName(QStringLiteral("ResultsView"));
    m_resultsLayout = new QVBoxLayout(m_resultsView);
    m_resultsLayout->setContentsMargins(0, 0, 0, 0);
    m_resultsLayout->setSpacing(0);
}

void MainViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

// Places everything by hand, as no Qt layout manages the bar. Positions are relative to each
// widget's parent: the bar's widgets count from the bar's corner, the navigation list from the
// corner of the left side.
void MainViewController::layoutBar()
{
    const int w = width();
    const int h = height();
    m_backgroundView->setGeometry(0, 0, w, kBarHeight);
    m_leftSide->setGeometry(0, kBarHeight, kNavigationWidth, h - kBarHeight);
    // The list begins 12 pixels below the bar. In a window lower than the bar plus that gap the
    // height would be negative, so it stops at 0.
    m_navigationTableView->setGeometry(0, 12, kNavigationWidth, std::max(0, h - kBarHeight - 12));
    m_verticalLine->setGeometry(kNavigationWidth, kBarHeight, 1, h - kBarHeight);
    m_resultsView->setGeometry(kNavigationWidth + 1, kBarHeight, std::max(0, w - kNavigationWidth - 1),
                               h - kBarHeight);

    const int artTop = (kBarHeight - kArtSize) / 2;
    m_albumArtView->setGeometry(kMargin, artTop, kArtSize, kArtSize);
    // The hover view covers the artwork exactly and must be moved along with it.
    m_serviceHoverView->setGeometry(m_albumArtView->geometry());

    // The transport in the middle, the volume at the right, the names between.
    const int centre = std::max(w / 2, kTextLeft + 300);
    const int controlsTop = 26;
    // With centre at 600, previous covers 526 to 550, play 584 to 616 and next 650 to 674, which
    // leaves 34 pixels on either side of play. The smaller buttons sit 4 pixels lower so that
    // their middles line up with play's.
    m_previousButton->setGeometry(centre - 58 - kButtonSize / 2, controlsTop + 4, kButtonSize - 8, kButtonSize - 8);
    m_playPauseButton->setGeometry(centre - kButtonSize / 2, controlsTop, kButtonSize, kButtonSize);
    m_nextButton->setGeometry(centre + 50, controlsTop + 4, kButtonSize - 8, kButtonSize - 8);
    m_playerPositionButton->setGeometry(centre - 40, controlsTop + kButtonSize + 8, 80, 20);

    // The names end 90 pixels before the centre, clear of the previous button. As the centre lies
    // at least 300 pixels right of kTextLeft, the names keep at least 210 pixels in a narrow
    // window, where the transport moves off the middle instead.
    const int textWidth = std::max(60, centre - 90 - kTextLeft);
    m_nowPlayingLabel->setGeometry(kTextLeft, artTop, textWidth, 16);
    m_trackLabel->setGeometry(kTextLeft, artTop + 18, textWidth, 24);
    m_artistLabel->setGeometry(kTextLeft, artTop + 44, textWidth, 18);
    m_albumLabel->setGeometry(kTextLeft, artTop + 62, textWidth, 18);
    // Stars and thumbs share one place, which works because updateTrackInfo() shows at most one of
    // them.
    m_itunesVoteView->setGeometry(kTextLeft, artTop + 82, 96, 18);
    m_pandoraVoteView->setGeometry(kTextLeft, artTop + 82, 48, 18);

    // The right-hand group is measured from the right edge. At a width of 1000 the slider covers
    // 878 to 988, the mute button 848 to 870 and the favourite button, one row lower, 966 to 988.
    const int right = w - kMargin;
    m_volumeSlider->setGeometry(right - kSliderWidth, controlsTop + 8, kSliderWidth, 16);
    m_muteButton->setGeometry(right - kSliderWidth - 8 - kSmallButtonSize, controlsTop + 5, kSmallButtonSize,
                              kSmallButtonSize);
    m_favoriteButton->setGeometry(right - kSmallButtonSize, controlsTop + kButtonSize + 8, kSmallButtonSize,
                                  kSmallButtonSize);
}

// A controller set on this view goes before the shared one. Handlers should reach the player
// through this method, or they would act on a different controller than the rest of the bar.
PlayerController &MainViewController::player() const
{
    return m_playerController ? *m_playerController : PlayerController::sharedController();
}

BackgroundSchemeController &MainViewController::scheme() const
{
    return m_schemeController ? *m_schemeController : BackgroundSchemeController::sharedController();
}

MainWindow *MainViewController::mainWindow() const
{
    // Null when the view stands in some other window or in none.
    return qobject_cast<MainWindow *>(window());
}

// Has an effect once the view is inside its MainWindow; called earlier, it finds no window and
// sets no delegate.
void MainViewController::awakeFromNib()
{
    if (MainWindow *window = mainWindow())
        window->setMainWindowDelegate(this);
}

// Call this once the widgets exist, as the constructor leaves them. Notifications posted before it
// runs do not reach this view, since the subscription is its last step.
void MainViewController::viewDidLoad()
{
    for (ClickThroughTextField *label : {m_trackLabel, m_albumLabel, m_artistLabel})
        label->setText(QString());
    m_playerPositionButton->setText(QString());

    // The first result view: the search results.
    auto *search = MainStoryboard::current().instantiateController(QLatin1String(kSearchResultsIdentifier));
    // With no maker registered for the search view, the area stays empty and no view is selected.
    if (search) {
        // The slot is indexed by the navigation item's type, so the controller is found again for
        // that item instead of being made twice.
        m_controllers[int(MainWindowNavigationItemType::Search)] = search;
        m_selectedResultsViewController = search;
        // The maker returns the view without a parent; from here on the results area owns it and
        // deletes it.
        search->setParent(m_resultsView);
        placeView(search);
    }

    m_navigationTableView->setNavigationTableViewDelegate(this);
    registerForNotifications();
}

void MainViewController::registerForNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto observe = [&](const char *name, auto handler) {
        // Each handler is registered under this object, which lets the destructor drop them all
        // with one call.
        center.addObserver(this, QLatin1String(name), handler);
    };
    observe(PlayerController::kNewVolumeInfoAvailableNotification, [this](const Notification &) { updateVolumeUI(); });
    // The three search notifications lead to the same view, so one handler serves them.
    for (const char *name : {"Display Search Tracks", "Display Search Albums", "Display Search Pandora"})
        observe(name, [this](const Notification &) { showSearchResultsView(); });
    observe(PlayerController::kNewTrackInfoAvailableNotification, [this](const Notification &) { updateTrackInfo(); });
    observe(PlayerController::kNewAlbumArtAvailableNotification, [this](const Notification &) { updateAlbumArt(); });
    observe(PlayerController::kNewPlayStateAvailableNotification, [this](const Notification &) { updatePlayState(); });
    observe("Show Favorites View", [this](const Notification &) { showFavoritesView(); });
    observe("Show Window View", [this](const Notification &) { showSearchView(); });
    observe(BackgroundSchemeController::kBackgroundSchemeUpdatedNotification,
            [this](const Notification &) { updateBackgroundScheme(); });
    observe(PlayerController::kTrackPositionUpdatedNotification, [this](const Notification &) { updateTrackButton(); });
    observe(kShowTrackListViewNotification, [this](const Notification &notification) { showTrackListView(notification); });
    observe(PlayerController::kNewPandoraStationAvailableNotification,
            [this](const Notification &) { newPandoraStationAvailable(); });
    // The window's key changes come through the window delegate (MainWindowDelegate).
}

void MainViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt's show and hide events drive the appear and disappear steps, which also holds when a
    // parent is shown or hidden.
    viewWillAppear();
    viewDidAppear();
}

void MainViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    viewDidDisappear();
}

void MainViewController::viewDidAppear()
{
    // updateBackgroundScheme() reads this flag: while it is false a new background is set without
    // a fade.
    m_onScreen = true;
    // The position button is on screen: its clock runs while the player plays.
    player().setPositionShown(this, true);
}

void MainViewController::viewDidDisappear()
{
    m_onScreen = false;
    // Undoes the call made in viewDidAppear(); without it the controller would go on counting the
    // position as shown by this view.
    player().setPositionShown(this, false);
}

// --- actions

void MainViewController::fixFirstResponderStatus()
{
    // window() returns the widget itself when it has no parent window, and then null is passed.
    // Inside a window, this view is given as the one to restore the focus to. The transport,
    // volume, mute and favourite actions end with this call.
    ShortcutFocusRule::restore(window() != this ? this : nullptr);
}

void MainViewController::playPause()
{
    // The button is not set here: updatePlayState() sets it when the player's new state is
    // announced.
    player().playPause();
    fixFirstResponderStatus();
}

void MainViewController::previous()
{
    player().previousTrack();
    fixFirstResponderStatus();
}

void MainViewController::next()
{
    player().nextTrack();
    fixFirstResponderStatus();
}

bool MainViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_volumeSlider) {
        switch (event->type()) {
        // Stores the value from before the press and marks the press as fresh. If the slider then
        // jumps to the clicked place, the first setVolume() call replaces the stored value by the
        // new one.
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                // The press's first action reads the value the press leaves: a press that moves
                // nothing leaves the value it found.
                m_volumeSliderStartValue = m_volumeSlider->value();
                m_sliderPressing = true;
            }
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // Once the mouse moves or is released, later changes belong to the drag and must not
            // replace the start value.
            m_sliderPressing = false;
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the slider still receives the event it was watched for.
    return QWidget::eventFilter(watched, event);
}

// Runs at each change of the slider's value and remembers the volume to return to after a mute.
// Example: the knob is pressed at 70 and dragged to 0; the start value is still 70, so 70 becomes
// the old volume. If the press itself jumps from 70 to 40 and the drag then goes to 0, the old
// volume is 40.
void MainViewController::setVolume()
{
    PlayerController &controller = player();
    if (m_sliderPressing) {
        m_volumeSliderStartValue = m_volumeSlider->value();
        m_sliderPressing = false;
    }
    // A start value of 0 is not stored, as unmuting would then return to silence.
    if (m_volumeSlider->value() <= 0 && m_volumeSliderStartValue != 0)
        controller.setOldVolume(m_volumeSliderStartValue);
    controller.setVolume(m_volumeSlider->value());
    // Read back from the controller after the volume is set, so the button follows what the
    // controller holds and not the slider.
    setMuteButtonFromController();
    fixFirstResponderStatus();
}

void MainViewController::setMuteButtonFromController()
{
    // A player whose volume is not shown does not count as muted, so the button keeps its plain
    // image and the mute tool tip.
    const bool muted = player().muted() && player().volumeShown();
    m_muteButton->setState(muted);
    m_muteButton->setToolTip(QLatin1String(muted ? kUnmuteToolTip : kMuteToolTip));
}

void MainViewController::toggleMute()
{
    // The controller receives the slider's value as it stands before the switch; updateVolumeUI()
    // then moves the slider to the resulting volume.
    player().toggleMute(m_volumeSlider->value());
    updateVolumeUI();
    fixFirstResponderStatus();
}

void MainViewController::toggleFavorite()
{
    // Without a current track there is nothing to mark, and just the focus is restored.
    if (const std::shared_ptr<Track> track = player().currentTrack()) {
        CoreDataController::sharedController().toggleFavoriteTrack(track, ReportEventLocation::Window);
        // The button is not set directly. The notification makes updateTrackInfo() read the
        // track's favourite state again, and other observers of it refresh at the same time.
        NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kNewTrackInfoAvailableNotification));
    }
    fixFirstResponderStatus();
}

void MainViewController::playerPositionButtonSelected()
{
    player().togglePlayerPositionType();
    // The new form of the position is shown at once instead of at the next position notification.
    updateTrackButton();
}

// --- handlers

void MainViewController::updateVolumeUI()
{
    // Without the blocker, setValue() would emit valueChanged and setVolume() would send the
    // player's own volume back to it as if the user had moved the slider. It lasts until the end
    // of the method.
    const QSignalBlocker quiet(m_volumeSlider);
    m_volumeSlider->setValue(player().currentVolume());
    // A volume the player has not told, or no player's, is not shown, nor stepped from.
    m_volumeSlider->setEnabled(player().volumeShown());
    m_muteButton->setEnabled(player().volumeShown());
    m_volumeSlider->update();
    setMuteButtonFromController();
}

// Works in two steps. The active player's type first picks the service overlay and whether stars
// or thumbs are possible; the current track then fills the names and may withdraw the votes. With
// no track, the second step clears what the first one chose, so a player without a track shows
// neither overlay nor votes.
void MainViewController::updateTrackInfo()
{
    PlayerController &controller = player();
    std::optional<MusicItemSourceType> overlay;
    bool stars = false;
    bool thumbs = false;
    if (const std::shared_ptr<MusicPlayer> active = controller.activePlayer()) {
        switch (active->type()) {
        case MusicPlayerType::iTunes:
            overlay = MusicItemSourceType::iTunes;
            stars = true;
            break;
        case MusicPlayerType::Spotify:
            overlay = MusicItemSourceType::Spotify;
            break;
        case MusicPlayerType::Rdio:
            overlay = MusicItemSourceType::Rdio;
            break;
        case MusicPlayerType::Pandora:
            overlay = MusicItemSourceType::Pandora;
            thumbs = true;
            break;
        case MusicPlayerType::Remote:
            // For a linked computer the source there decides, not the link: a remote iTunes gets
            // stars and a remote Pandora gets thumbs, as the local players do.
            if (const auto remote = std::dynamic_pointer_cast<RemotePlayer>(active)) {
                overlay = remote->remoteSource();
                stars = remote->remoteSource() == MusicItemSourceType::iTunes;
                thumbs = remote->remoteSource() == MusicItemSourceType::Pandora;
            }
            break;
        }
    }
    m_serviceHoverView->setSourceType(overlay);

    if (const std::shared_ptr<Track> track = controller.currentTrack()) {
        // A track without a name cannot be rated, even when the player is iTunes.
        stars = stars && !track->name().isEmpty();
        m_artistLabel->setText(track->artistName());
        m_trackLabel->setText(track->name());
        m_albumLabel->setText(track->albumName());
        const bool favorite = track->isFavoriteTrack();
        m_favoriteButton->setState(favorite);
        m_favoriteButton->setToolTip(QLatin1String(favorite ? kUnfavoriteToolTip : kFavoriteToolTip));
        // Apple Music tracks have no favourite button; the branch without a track shows it again,
        // so it does not stay hidden after such a track.
        m_favoriteButton->setHidden(track->isTrackType(ItemSourceType::AppleMusic));
    } else {
        for (ClickThroughTextField *label : {m_artistLabel, m_albumLabel, m_trackLabel})
            label->setText(QString());
        // The position goes too, or the last track's time would stay on the bar until the next
        // position notification.
        m_playerPositionButton->setText(QString());
        m_favoriteButton->setState(false);
        m_favoriteButton->setToolTip(QString());
        m_favoriteButton->show();
        m_serviceHoverView->setSourceType(std::nullopt);
        stars = false;
        thumbs = false;
    }
    m_itunesVoteView->setVisible(stars);
    m_pandoraVoteView->setVisible(thumbs);
    // This comes after the visibility is set, because updateiTunesRating() may hide the stars
    // again for an Apple Music track.
    if (stars)
        updateiTunesRating();
}

// Turns a rating of 1 to 100 into one to five stars, rounding up in steps of 20: 1 and 20 give 1,
// 21 gives 2, and 100 gives 5. A missing rating, 0 and values outside the range give None. The
// cast needs the enum's values 1 to 5 to follow the number of stars.
iTunesVoteCount MainViewController::voteCountForRating(std::optional<int> rating)
{
    if (!rating || *rating < 1 || *rating > 100)
        return iTunesVoteCount::None;
    return iTunesVoteCount((*rating - 1) / 20 + 1);
}

void MainViewController::updateiTunesRating()
{
    PlayerController &controller = player();
    m_itunesVoteView->setCurrentVote(voteCountForRating(controller.getiTunesRating()));
    // A click the player cannot keep would show a rating that is not there.
    m_itunesVoteView->setTakesClicks(controller.canSetiTunesRating());
    // The track is asked of the active player itself here. This check can hide the stars but does
    // not show them; that is left to updateTrackInfo().
    if (const std::shared_ptr<MusicPlayer> active = controller.activePlayer()) {
        const std::shared_ptr<Track> track = active->getCurrentTrack();
        if (track && track->isTrackType(ItemSourceType::AppleMusic))
            m_itunesVoteView->hide();
    }
}

void MainViewController::updatePlayState()
{
    // Only 0 is playing: every other state (a linked server's 2 among them) offers play.
    const bool playing = player().currentPlayState() == 0;
    // The state is the reverse of playing, because the alternate image is the play image.
    m_playPauseButton->setState(!playing);
    m_playPauseButton->setToolTip(QLatin1String(playing ? kPauseToolTip : kPlayToolTip));
}

void MainViewController::updateAlbumArt()
{
    QImage art = player().currentAlbumArt();
    // A track without artwork gets the shared default picture, so the previous track's art does
    // not stay.
    if (art.isNull())
        art = MusicItem::sharedAlbumArtworkImage();
    m_albumArtView->setPixmap(QPixmap::fromImage(art));
}

void MainViewController::updateBackgroundScheme()
{
    const BackgroundSchemeController &scheme = this->scheme();
    const QColor background = scheme.backgroundColor();
    const QColor control = scheme.controlColor();
    for (ClickThroughTextField *label : {m_trackLabel, m_albumLabel, m_artistLabel})
        label->setTextColor(control);
    m_favoriteButton->setImage(scheme.heartOffImage());
    m_favoriteButton->setAlternateImage(scheme.heartOnImage());
    m_muteButton->setImage(scheme.muteOffImage());
    m_muteButton->setAlternateImage(scheme.muteOnImage());
    m_nextButton->setImage(scheme.nextImage());
    m_volumeSlider->cell().setBarImage(scheme.sliderBarImage());
    m_volumeSlider->cell().setKnobImage(scheme.sliderKnobImage());
    m_playPauseButton->setImage(scheme.pauseImage());
    m_playPauseButton->setAlternateImage(scheme.playImage());
    m_previousButton->setImage(scheme.previousImage());
    m_nowPlayingLabel->setTextColor(control);
    m_volumeSlider->update();
    m_itunesVoteView->updateStarImages();
    m_pandoraVoteView->updateThumbImages();

    // A fade from a colour to itself shows nothing, yet it would repaint the whole bar for a
    // third of a second (the scheme is announced again unchanged, e.g. when a track without
    // art keeps the default): only a change of background fades.
    if (m_onScreen && m_backgroundView->backgroundColor().rgba() != background.rgba()) {
        // The overlay starts from the old background, which is still set at this point. It becomes
        // a child of the bar's background view, which owns it, so no pointer is kept here.
        new SchemeFadeOverlay(m_backgroundView->backgroundColor(), int(BackgroundSchemeController::fadeTime * 1000),
                              m_backgroundView);
    }
    // Set after the fade is made: in the other order the old colour would be lost, and the
    // comparison above would find no change. Off screen the colour is set just the same.
    m_backgroundView->setBackgroundColor(background);
}

void MainViewController::newPandoraStationAvailable()
{
    const QString station = player().pandoraStationName();
    // A null name means no station and brings back the standard text; a name that is empty but not
    // null is shown as it is.
    m_nowPlayingLabel->setText(station.isNull() ? QLatin1String(kNowPlayingText) : station);
}

void MainViewController::updateTrackButton()
{
    const QString text = player().currentPlayerPositionString();
    const QColor color = scheme().controlColor();
    // Position updates come often while a track plays, and setting a style sheet makes Qt work out
    // the button's style again, so it is rebuilt just when the colour differs from the last one
    // used. HexArgb keeps the colour's transparency.
    if (color != m_playerPositionColor) {
        m_playerPositionColor = color;
        m_playerPositionButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                                  .arg(color.name(QColor::HexArgb)));
    }
    // An unchanged text is not drawn again.
    m_playerPositionButton->setText(text);
}
