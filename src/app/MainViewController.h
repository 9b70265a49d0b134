#pragma once

#include "app/MainWindowDelegate.h"
#include "app/NavigationTableViewDelegate.h"
#include "platform/MainWindowNavigationItemType.h"
#include "views/controls/iTunesVoteView.h"
#include "views/results/ResultsViewController.h"
#include "views/results/TrackListViewController.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class Album;
class BackgroundSchemeController;
class ClickThroughTextField;
class ColoredView;
class MainStoryboard;
class MainWindow;
class NavigationTableView;
class PandoraVoteView;
class PlayerController;
class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ServiceHoverView;
class StateImageButton;
class VolumeSlider;
struct Notification;

// The main window's content: the now-playing bar (album art with the service overlay, the
// station line, the track, album and artist names, previous, play/pause and next, the volume
// slider and mute button, the favourite heart, the position button, the iTunes stars or the
// Pandora thumbs) over the navigation list and the results area, which shows one result view
// at a time.
//
// The bar owns no playback state: every handler re-reads what it shows from the playback
// controller, every control calls it. Observers are registered when the view loads and kept
// for its life, so the bar stays current while the window is hidden; onScreen (between the
// view's show and hide) only decides whether a colour change fades.
//
// Result views are made from the storyboard by identifier the first time their item is
// chosen and kept for the run; the results area holds one at a time, placed over its whole
// area. navigationType is the last list view placed (never TrackList): the shell reports it to
// the search controller, so beneath an album page it names the list the page was opened from.
//
// The focus rule (fixFirstResponderStatus): the view takes the keyboard focus (ending any
// typing in a search field), then the shortcuts follow "Hotkeys Enabled" when it holds a
// Boolean. Main thread only.
class MainViewController : public QWidget,
                           public NavigationTableViewDelegate,
                           public MainWindowDelegate,
                           public TrackListViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr char kSearchResultsIdentifier[] = "Search Results View Controller";
    static constexpr char kDiscoverResultsIdentifier[] = "Discover Results View Controller";
    static constexpr char kNewReleasesResultsIdentifier[] = "New Releases Results View Controller";
    static constexpr char kTopAlbumsResultsIdentifier[] = "Top Albums Results View Controller";
    static constexpr char kMyLikesResultsIdentifier[] = "My Likes Results View Controller";
    static constexpr char kPandoraResultsIdentifier[] = "Pandora Results View Controller";
    static constexpr char kTrackListIdentifier[] = "Track List View Controller";
    // The storyboard identifier of each navigation item, by raw value.
    static const std::array<const char *, 7> kIdentifiers;

    static constexpr char kNowPlayingText[] = "Now Playing";
    static constexpr char kFavoriteToolTip[] = "Favorite track";
    static constexpr char kUnfavoriteToolTip[] = "Unfavorite track";
    static constexpr char kPlayToolTip[] = "Play";
    static constexpr char kPauseToolTip[] = "Pause";
    static constexpr char kMuteToolTip[] = "Mute";
    static constexpr char kUnmuteToolTip[] = "Unmute";
    static constexpr char kPandoraWindowTerm[] = "quirk";
    static constexpr char kShowPandoraWindowNotification[] = "ShowPandowWindow";
    static constexpr char kShowTrackListViewNotification[] = "Show Track List View";
    static constexpr double kRepeatSearchInterval = 3.0;

    static constexpr int kBarHeight = 124;
    static constexpr int kArtSize = 100;
    static constexpr int kNavigationWidth = 200;

    // Made inside the main window (its content).
    explicit MainViewController(QWidget *parent = nullptr);
    ~MainViewController() override;

    // The playback controller the bar reads and drives (the shared one unless a test gives its
    // own; not owned).
    void setPlayerController(PlayerController *controller) { m_playerController = controller; }
    // The colour scheme the bar reads (the shared one unless a picture or test gives its own;
    // not owned).
    void setSchemeController(BackgroundSchemeController *scheme) { m_schemeController = scheme; }

    // --- set-up
    void awakeFromNib();
    void viewDidLoad();
    void registerForNotifications();
    void viewWillAppear();
    void viewDidAppear();
    void viewDidDisappear();
    bool onScreen() const { return m_onScreen; }

    // --- the bar's actions
    void playPause();
    void previous();
    void next();
    void setVolume();
    void toggleMute();
    void toggleFavorite();
    void playerPositionButtonSelected();
    void selectedAlbumButton() {}

    // --- the bar's handlers
    void updateVolumeUI();
    void updateTrackInfo();
    void updateiTunesRating();
    void updatePlayState();
    void updateAlbumArt();
    void updateBackgroundScheme();
    void newPandoraStationAvailable();
    void updateTrackButton();
    // The stars for a rating on the scale 0 to 100 (none outside 1 to 100).
    static iTunesVoteCount voteCountForRating(std::optional<int> rating);

    // --- the results area
    void selectedNavigationItem(MainWindowNavigationItemType type) override;
    void toolbarSearchAction() override;
    void trackListBackButtonSelected() override;
    void showTrackListView(const Notification &notification);
    void showSearchResultsView();
    void showFavoritesView();
    void showSearchView();
    void windowDidResize() override;
    void windowDidEndLiveResize() override;
    void windowBecameActive() override;
    void windowResigned() override;
    void pandoraWindowSelected();
    void fixFirstResponderStatus();

    MainWindowNavigationItemType navigationType() const { return m_navigationType; }
    std::shared_ptr<Album> trackListAlbum() const { return m_trackListAlbum; }
    // The controller made for `type`, or null while none was needed.
    ResultsViewController *resultsViewController(MainWindowNavigationItemType type) const;
    ResultsViewController *selectedResultsViewController() const { return m_selectedResultsViewController; }
    QWidget *selectedNavigationItemView() const { return m_selectedNavigationItemView; }

    // --- the views
    QWidget *resultsView() const { return m_resultsView; }
    NavigationTableView *navigationTableView() const { return m_navigationTableView; }
    ColoredView *backgroundView() const { return m_backgroundView; }
    ColoredView *leftSide() const { return m_leftSide; }
    ServiceHoverView *serviceHoverView() const { return m_serviceHoverView; }
    QLabel *albumArtView() const { return m_albumArtView; }
    ClickThroughTextField *trackLabel() const { return m_trackLabel; }
    ClickThroughTextField *albumLabel() const { return m_albumLabel; }
    ClickThroughTextField *artistLabel() const { return m_artistLabel; }
    ClickThroughTextField *nowPlayingLabel() const { return m_nowPlayingLabel; }
    StateImageButton *playPauseButton() const { return m_playPauseButton; }
    StateImageButton *previousButton() const { return m_previousButton; }
    StateImageButton *nextButton() const { return m_nextButton; }
    StateImageButton *muteButton() const { return m_muteButton; }
    StateImageButton *favoriteButton() const { return m_favoriteButton; }
    VolumeSlider *volumeSlider() const { return m_volumeSlider; }
    QPushButton *playerPositionButton() const { return m_playerPositionButton; }
    iTunesVoteView *itunesVoteView() const { return m_itunesVoteView; }
    PandoraVoteView *pandoraVoteView() const { return m_pandoraVoteView; }
    int volumeSliderStartValue() const { return m_volumeSliderStartValue; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void makeBar();
    void makeResultsArea();
    void layoutBar();
    void placeView(QWidget *view);
    PlayerController &player() const;
    BackgroundSchemeController &scheme() const;
    MainWindow *mainWindow() const;
    void setMuteButtonFromController();

    PlayerController *m_playerController = nullptr;
    BackgroundSchemeController *m_schemeController = nullptr;

    // The results area.
    QWidget *m_resultsView = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    std::array<QPointer<ResultsViewController>, 7> m_controllers;
    QPointer<QWidget> m_selectedNavigationItemView;
    QPointer<ResultsViewController> m_selectedResultsViewController;
    MainWindowNavigationItemType m_navigationType = MainWindowNavigationItemType::Search;
    std::shared_ptr<Album> m_trackListAlbum;
    // Counts placements, so that a selection can tell a nested run placed its view already.
    quint64 m_placements = 0;

    // The bar.
    ColoredView *m_leftSide = nullptr;
    ServiceHoverView *m_serviceHoverView = nullptr;
    NavigationTableView *m_navigationTableView = nullptr;
    StateImageButton *m_playPauseButton = nullptr;
    StateImageButton *m_previousButton = nullptr;
    StateImageButton *m_nextButton = nullptr;
    VolumeSlider *m_volumeSlider = nullptr;
    StateImageButton *m_muteButton = nullptr;
    ClickThroughTextField *m_trackLabel = nullptr;
    ClickThroughTextField *m_albumLabel = nullptr;
    ClickThroughTextField *m_artistLabel = nullptr;
    QLabel *m_albumArtView = nullptr;
    ClickThroughTextField *m_nowPlayingLabel = nullptr;
    StateImageButton *m_favoriteButton = nullptr;
    ColoredView *m_backgroundView = nullptr;
    QFrame *m_verticalLine = nullptr;
    QPushButton *m_playerPositionButton = nullptr;
    // The colour the position text's style sheet was last given: a style sheet set again,
    // even the same, restyles and repaints the button.
    QColor m_playerPositionColor;
    PandoraVoteView *m_pandoraVoteView = nullptr;
    iTunesVoteView *m_itunesVoteView = nullptr;

    bool m_onScreen = false;
    int m_volumeSliderStartValue = 0;
    // A left press on the slider is being handled: its first value change is the press's.
    bool m_sliderPressing = false;
};
