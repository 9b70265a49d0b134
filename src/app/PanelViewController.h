#pragma once

#include "app/PanelConstraints.h"
#include "app/PanelDisplayState.h"
#include "model/MusicItemSourceType.h"
#include "views/controls/MouseOverTableViewDelegate.h"
#include "views/controls/TriangleButtonViewDelegate.h"
#include "views/results/ShellNotificationNames.h"

#include <QWidget>

#include <QMenu>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Album;
class ApplicationControl;
class ClickThroughTextField;
class ColoredView;
class HackSearchField;
class HoverView;
class ImageButton;
class ImageView;
class MouseOverTableView;
class MusicPlayer;
class PanelRowCells;
class PandoraItem;
class PandoraVoteView;
class QAbstractButton;
class QLabel;

class QPushButton;
class SearchField;
class SearchResultAlbumCell;
class SearchResultPandoraCell;
class SearchResultSongCell;
class ServiceHoverView;
class Track;
class TriangleButtonView;
class VolumeSlider;
class iTunesVoteView;
struct Notification;

// The drop-down panel's one content for the whole run: the now-playing controls with the
// search field (the top region), the loading row, and the result area with its three
// sections (songs, albums, Pandora stations), over the panel's body and its arrow. The widget
// is the panel's root view; it lays its children out from its named heights (constraints()),
// and the panel window is always as high as the three regions together.
//
// Made once by the shell, inside the panel window; the view is loaded (viewDidLoad) by the
// constructor. Showing the panel runs viewWillAppear then viewDidAppear (onScreen becomes
// true), hiding it viewDidDisappear. Nothing calls it directly afterwards: it follows its
// controls and sixteen notifications, registered at load and kept for its life.
//
// The window's edge that faces the tray stays where it is through every height change: the
// top edge of a panel that drops down, the bottom edge of one that opens upward (as the last
// "Update Triangle Constraint" said). Frames change at once; onScreen only decides whether
// the panel repaints now.
//
// The focus rule (fixFirstResponderStatus): the root view takes the keyboard focus from the
// search field, then the shortcuts follow "Hotkeys Enabled" when it holds a Boolean.
//
// Main thread only.
class PanelViewController : public QWidget, public TriangleButtonViewDelegate, public MouseOverTableViewDelegate
{
    Q_OBJECT

public:
    // Table, column and cell identifiers, compared whole and exactly; the loading row's texts.
    static constexpr char kSearchResultTrackTableIdentifier[] = "SearchTableSongPanel";
    static constexpr char kSearchResultTrackColumnIdentifier[] = "SearchColumnSong";
    static constexpr char kSearchResultTrackCellIdentifier[] = "SearchCellSong";
    static constexpr char kSearchResultAlbumTableIdentifier[] = "SearchTableAlbum";
    static constexpr char kSearchResultAlbumColumnIdentifier[] = "SearchColumnAlbum";
    static constexpr char kSearchResultAlbumCellIdentifier[] = "SearchCellAlbum";
    static constexpr char kSearchResultPandoraTableIdentifier[] = "SearchTablePandora";
    static constexpr char kSearchResultPandoraColumnIdentifier[] = "SearchColumnPandora";
    static constexpr char kSearchResultPandoraCellIdentifier[] = "SearchCellPandora";
    static constexpr char kLoadingLabelLoadingMessage[] = "Loading";
    static constexpr char kLoadingLabelNoResultsMessage[] = "No Results Found";

    // Notifications this panel posts and observes.
    static constexpr const char *kDisplaySearchTracksNotification = ShellNotificationNames::kDisplaySearchTracks;
    static constexpr const char *kDisplaySearchAlbumsNotification = ShellNotificationNames::kDisplaySearchAlbums;
    static constexpr const char *kDisplaySearchPandoraNotification = ShellNotificationNames::kDisplaySearchPandora;
    static constexpr char kSelectPanelSearchFieldNotification[] = "SelectPanelSearchField";
    static constexpr char kBackgroundSchemeUpdatedNotification[] = "BackgroundSchemeUpdated";

    // The "See more ▸" text of the section headers (U+25B8 at the end).
    static const QString kSeeMoreText;
    // A repeat of the last term within this time of its search does nothing (seconds).
    static constexpr double kRepeatSearchInterval = 3.0;
    // Unmoved by the tray's place, the arrow's tip is this far from the left edge; the shell
    // places the panel by the same number.
    static constexpr qreal kTriangleOffset = 76.0;

    // The layout's own values: the arrow, the regions, the rows.
    static constexpr qreal kTriangleWidth = 22;
    static constexpr qreal kTriangleHeight = 11;
    static constexpr int kControlsHeight = 120;
    static constexpr int kSearchRowHeight = 44;
    static constexpr int kLoadingRowHeight = 40;
    static constexpr int kBottomPaddingHeight = 10;
    static constexpr int kHeaderHeight = 26;
    // The result rows' own heights (the song and album cells are drawn for these).
    static constexpr int kTrackRowHeight = 40;
    static constexpr int kAlbumRowHeight = 56;
    static constexpr int kPandoraRowHeight = 36;
    static constexpr int kIntercellSpacing = 1;

    // The link button: the room added to its text's width, its widest, and the menu's gap
    // under it.
    static constexpr qreal kRemoteClientButtonTextMargin = 2.0;
    static constexpr qreal kRemoteClientButtonMaxWidth = 305.0;
    static constexpr qreal kRemoteClientMenuGap = 5.0;

    // What the now-playing area shows for the active player: the service overlay's picture,
    // and whether the stars and the thumbs may show.
    struct NowPlayingService {
        std::optional<MusicItemSourceType> source;
        bool stars = false;
        bool thumbs = false;
        bool operator==(const NowPlayingService &) const = default;
    };
    static NowPlayingService nowPlayingService(const MusicPlayer *activePlayer);

    // `parent`: the panel window, when made inside it.
    explicit PanelViewController(QWidget *parent = nullptr);
    ~PanelViewController() override;

    // How each opening refreshes the list of other computers on the link; by default the link
    // controller's discovery, without a completion.
    void setHostDiscovery(std::function<void()> discoverHosts) { m_discoverHosts = std::move(discoverHosts); }
    // What the quit button asks to terminate: the running application unless set (not owned).
    void setApplicationControl(ApplicationControl *control) { m_applicationControl = control; }

    // --- the view's hooks
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();
    void viewDidDisappear();
    bool onScreen() const { return m_onScreen; }

    // --- layout
    const PanelConstraints &constraints() const { return m_constraints; }
    qreal loadingViewHeight() const { return m_loadingViewHeight; }
    qreal panelBottomPaddingHeight() const { return m_panelBottomPaddingHeight; }
    qreal panelBottomHeaderCellHeight() const { return m_panelBottomHeaderCellHeight; }
    qint64 volumeSliderStartValue() const { return m_volumeSliderStartValue; }
    bool opensUpward() const { return m_opensUpward; }
    bool atIcon() const { return m_atIcon; }
    void setupPanelFrame();
    void setupWindowFrame();
    void updatePanelDisplayState(PanelDisplayState state);
    void showPanelOnly();
    void showLoadingView();
    void showResultsView();

    // --- notifications' handlers
    void windowResigned(const Notification &notification);
    void updateTriangleConstraint(const Notification &notification);
    void updateBackgroundScheme(const Notification &notification);
    void showSearchDisplay(const Notification &notification);
    void searchFinished(const Notification &notification);
    void clearSearchResults(const Notification &notification);
    void selectSearchField();

    // --- the now-playing controls: actions (each applies the focus rule but the position click)
    void previousButtonSelected();
    void playButtonSelected();
    void nextButtonSelected();
    void muteButtonSelected();
    // Every change of the slider by the user; `mouseDown` for the first change of a press.
    void volumeSliderChanged(bool mouseDown = false);
    void favoriteButtonSelected();
    void settingsButtonSelected();
    void quitButtonSelected();
    void showFavoritesButtonSelected();
    void queueButtonSelected();
    void trackPositionButtonSelected();
    // ... and their redraws, each re-reading the playback controller.
    void updateTrackInfo();
    void updateiTunesRating();
    void newPandoraStationAvailable(const Notification &notification);
    void updateTrackButton();
    void updateVolumeUI();
    void updatePlayState();
    void updateAlbumArt();

    // --- the link button and its menu of servers
    void updateServerStateItems();
    void remoteClientHostNameChanged(const Notification &notification);
    void menuDidClose();
    void clientMenuItemSelected(const QString &title);
    void clientMenuItemLocal();
    void selectedDismissButton();
    // The open server menu, or null.
    QMenu *remoteClientMenu() const { return m_remoteClientMenu; }

    // --- the result tables: rows by table, row views by column identifier
    int numberOfRowsInTableView(const MouseOverTableView *tableView) const;
    // Made (or a reused cell refilled) and placed at `row`; null for an unknown column.
    QWidget *viewForTableColumn(MouseOverTableView *tableView, const QString &columnIdentifier, int row);
    SearchResultSongCell *makeTrackCell(const std::shared_ptr<Track> &track);
    SearchResultAlbumCell *makeAlbumCell(const std::shared_ptr<Album> &album);
    SearchResultPandoraCell *makePandoraCell(const std::shared_ptr<PandoraItem> &item);
    // The cell shown at `row`, without making one.
    QWidget *viewAtRow(const MouseOverTableView *tableView, int row) const;
    void unhighlightAllViews(MouseOverTableView *tableView);

    // --- the search field and the headers
    void searchFieldAction();
    void controlTextDidEndEditing();
    void selectedTopTracksButton();
    void selectedTopAlbumsButton();
    void selectedTopPandoraButton();
    void reloadAllData();
    void fixFirstResponderStatus();
    // The scheme's control colour on the now-playing texts and the text buttons.
    void applyControlColor(const QColor &color);

    // --- delegates of the arrow button and the tables (filled by the now-playing, link-menu and
    // result-table sides of the panel)
    void triangleButtonSelected() override;
    void mouseOverRow(int row, MouseOverTableView *tableView) override;
    void mouseOverNothing(MouseOverTableView *tableView) override;

    // --- the views
    ColoredView *controlsBackgroundView() const { return m_controlsBackgroundView; }
    ImageView *albumArtView() const { return m_albumArtView; }
    ServiceHoverView *serviceHoverView() const { return m_serviceHoverView; }
    ClickThroughTextField *trackLabel() const { return m_trackLabel; }
    ClickThroughTextField *albumLabel() const { return m_albumLabel; }
    ClickThroughTextField *artistLabel() const { return m_artistLabel; }
    ClickThroughTextField *pandoraStationLabel() const { return m_pandoraStationLabel; }
    ClickThroughTextField *pandoraArtistLabel() const { return m_pandoraArtistLabel; }
    ImageButton *previousButton() const { return m_previousButton; }
    ImageButton *playButton() const { return m_playButton; }
    ImageButton *nextButton() const { return m_nextButton; }
    ImageButton *muteButton() const { return m_muteButton; }
    ImageButton *favoriteButton() const { return m_favoriteButton; }
    iTunesVoteView *itunesVoteView() const { return m_itunesVoteView; }
    PandoraVoteView *pandoraVoteView() const { return m_pandoraVoteView; }
    QPushButton *trackPositionButton() const { return m_trackPositionButton; }
    QPushButton *settingsButton() const { return m_settingsButton; }
    QPushButton *queueButton() const { return m_queueButton; }
    QPushButton *quitButton() const { return m_quitButton; }
    QPushButton *showFavoritesButton() const { return m_showFavoritesButton; }
    VolumeSlider *volumeSlider() const { return m_volumeSlider; }
    QPushButton *dismissButton() const { return m_dismissButton; }
    TriangleButtonView *remoteClientButton() const { return m_remoteClientButton; }
    SearchField *searchField() const { return m_searchField; }
    HackSearchField *hackSearchField() const { return m_hackSearchField; }
    QLabel *loadingLabel() const { return m_loadingLabel; }
    HoverView *panelBottomTracksHeader() const { return m_sections[0].header; }
    HoverView *panelBottomAlbumsHeader() const { return m_sections[1].header; }
    HoverView *panelBottomPandoraHeader() const { return m_sections[2].header; }
    QLabel *topTracksSeeMoreLabel() const { return m_sections[0].seeMoreLabel; }
    QLabel *topAlbumsSeeMoreLabel() const { return m_sections[1].seeMoreLabel; }
    QLabel *topPandoraSeeMoreLabel() const { return m_sections[2].seeMoreLabel; }
    // The click surface over each header.
    QAbstractButton *topTracksButton() const { return m_sections[0].button; }
    QAbstractButton *topAlbumsButton() const { return m_sections[1].button; }
    QAbstractButton *topPandoraButton() const { return m_sections[2].button; }
    MouseOverTableView *searchResultTrackTable() const { return m_sections[0].table; }
    MouseOverTableView *searchResultAlbumTable() const { return m_sections[1].table; }
    MouseOverTableView *searchResultPandoraTable() const { return m_sections[2].table; }

    // A table's row height and the spacing between its rows, read from its own settings.
    static int rowHeight(const MouseOverTableView *table);
    static int intercellSpacing(const MouseOverTableView *table);

protected:
    // The search controller's three top lists, read at every call.
    virtual QList<std::shared_ptr<Track>> topSearchTracks() const;
    virtual QList<std::shared_ptr<Album>> topSearchAlbums() const;
    virtual QList<std::shared_ptr<PandoraItem>> topSearchPandora() const;
    // The sizes of those lists: songs, albums, Pandora items.
    std::array<qsizetype, 3> topResultCounts() const;
    // The local library player's rating of its track (0 to 100), none for any other player.
    virtual std::optional<int> iTunesRating() const;
    // Whether the player in control keeps a rating set now (the stars take clicks only then).
    virtual bool iTunesRatingSettable() const;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Section {
        QWidget *view = nullptr;
        HoverView *header = nullptr;
        QLabel *titleLabel = nullptr;
        QLabel *seeMoreLabel = nullptr;
        QAbstractButton *button = nullptr;
        MouseOverTableView *table = nullptr;
        PanelRowCells *cells = nullptr;
        QString columnIdentifier;
        PanelSectionConstraints PanelConstraints::*constraints = nullptr;
    };

    void loadView();
    void makeControls();
    void connectNowPlayingControls();
    // The scheme's images on the image buttons, each by its state, and on the slider.
    void applySchemeImages();
    void showMuteState();
    void setVoteViewsVisible(bool stars, bool thumbs);
    Section *sectionOf(const MouseOverTableView *tableView);
    const Section *sectionOf(const MouseOverTableView *tableView) const;
    void placeResultCells();
    void makeSections();
    void registerForNotifications();
    void setupHeaderButtons();
    void setupHeaderButton(Section &section, void (PanelViewController::*action)());
    void selectedHeader(const char *notification);
    void zeroSections();
    void applyWindowHeight(qreal height);
    void layoutContent();
    bool isInWindow() const;
    qreal bodyTop() const;

    PanelConstraints m_constraints;
    qreal m_loadingViewHeight = 40;
    qreal m_panelBottomPaddingHeight = 10;
    qint64 m_volumeSliderStartValue = 0;
    // A press on the slider has not changed its value yet.
    bool m_volumeSliderPressing = false;
    bool m_onScreen = false;
    qreal m_panelBottomHeaderCellHeight = 0;
    bool m_opensUpward = false;
    bool m_atIcon = true;
    std::function<void()> m_discoverHosts;
    ApplicationControl *m_applicationControl = nullptr;
    QPointer<QMenu> m_remoteClientMenu;

    QWidget *m_panelTop = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_panelBottom = nullptr;
    ColoredView *m_controlsBackgroundView = nullptr;
    ImageView *m_albumArtView = nullptr;
    ServiceHoverView *m_serviceHoverView = nullptr;
    ClickThroughTextField *m_trackLabel = nullptr;
    ClickThroughTextField *m_albumLabel = nullptr;
    ClickThroughTextField *m_artistLabel = nullptr;
    ClickThroughTextField *m_pandoraStationLabel = nullptr;
    ClickThroughTextField *m_pandoraArtistLabel = nullptr;
    ImageButton *m_previousButton = nullptr;
    ImageButton *m_playButton = nullptr;
    ImageButton *m_nextButton = nullptr;
    ImageButton *m_muteButton = nullptr;
    ImageButton *m_favoriteButton = nullptr;
    iTunesVoteView *m_itunesVoteView = nullptr;
    PandoraVoteView *m_pandoraVoteView = nullptr;
    QPushButton *m_dismissButton = nullptr;
    QPushButton *m_trackPositionButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_queueButton = nullptr;
    QPushButton *m_quitButton = nullptr;
    QPushButton *m_showFavoritesButton = nullptr;
    VolumeSlider *m_volumeSlider = nullptr;
    TriangleButtonView *m_remoteClientButton = nullptr;
    SearchField *m_searchField = nullptr;
    HackSearchField *m_hackSearchField = nullptr;
    QLabel *m_loadingLabel = nullptr;
    Section m_sections[3];
};
