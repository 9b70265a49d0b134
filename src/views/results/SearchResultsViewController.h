#pragma once

// Result views: the pages of results in the main window and their shared pieces (search
// results, My Likes, album and artist pages, Discover, the store feeds, Pandora).

#include "model/Album.h"
#include "platform/Scheduler.h"
#include "views/cells/PandoraItemMainHeaderCell.h"
#include "views/cells/SearchHeaderCell.h"
#include "views/controls/MouseOverScrollViewDelegate.h"
#include "views/controls/MouseOverTableViewDelegate.h"
#include "views/controls/SearchResultNavViewDelegate.h"
#include "views/results/ResultPage.h"
#include "views/results/ResultTableView.h"
#include "views/results/ResultsViewController.h"

#include <QList>
#include <QPointer>
#include <QSizeF>

#include <memory>

#include "views/controls/ClickThroughTextField.h"
#include "views/controls/HoverTextButton.h"
class MainSearchResultSongCell;
#include "views/controls/MolloLoadingView.h"
#include "views/controls/MouseDownView.h"
#include "views/controls/MouseOverScrollView.h"
class PandoraItem;
class PandoraItemMainCell;
#include <QLabel>
class QSinglePointEvent;
#include "views/cells/AlbumCollectionView.h"
#include "views/controls/ToggleHoverTextButton.h"
// after the button it holds
#include "views/controls/SearchResultNavView.h"
class Track;

enum class SearchResultsViewState { None = 0, Loading = 1, All = 2, NoResults = 3 };
enum class ExpandableViewState { Collapsed = 0, Expanded = 1 };

// The scene's own values of the search results view, read at load into its defaults.
struct SearchResultsSceneValues {
    qreal trackHeaderHeight = SearchHeaderCell::kHeight;
    qreal albumHeaderHeight = 40;
    qreal pandoraHeaderHeight = PandoraItemMainHeaderCell::kHeight;
    qreal showMoreViewHeight = 44;
    qreal albumViewTop = 50;
    qreal pandoraViewTop = 50;
    qreal navViewHeight = 44;
};

// The main window's search results: the outcome of the search controller's last search in
// three sections stacked in one scrolling page (songs in a table, albums in a grid, Pandora
// stations in a table), under a bar with one button per section. A splash text fills the
// view before any search ("Search for music") and after one that found nothing ("No results
// found"); the loading figure plays while a search runs. The view follows the search
// controller only through its notifications and re-reads its three lists when told.
//
// Layout: the page is laid out from named values (the *Constraint members: heights, widths
// and gaps, each as its layout constraint would hold it; the scene's own values are read at
// load). Every section clips its content to its height. The page's sections stand one below
// the other: songs (header row, table), its show-more strip, the gap above the albums, the
// albums (title, grid), its strip, the gap above the Pandora section, Pandora (header row,
// table), its strip; content wider than maxWidth is laid out maxWidth wide, centred. The
// scroll position is the page's vertical scroll value (the distance from the top of the page).
//
// The result tables keep row views only for the part of the page in view, filled from a
// snapshot of the search controller's lists taken at each reload: the controller empties its
// lists when a search starts, without telling the view, and a paint, hover or click in that
// time must neither read past a list nor act on an item it released.
//
// Deferred work (the last fit of viewWillAppear, the resize hooks) runs on later turns of the
// main queue with the view as context; successive windowResizing() calls in one turn make one
// pass. The scroll animation runs on the scheduler's clock. Main thread only.
class SearchResultsViewController : public ResultsViewController,
                                    public MouseOverTableViewDelegate,
                                    public MouseOverScrollViewDelegate,
                                    public SearchResultNavViewDelegate,
                                    public SearchHeaderCellDelegate,
                                    public PandoraHeaderCellDelegate,
                                    public ResultTableDataSource
{
    Q_OBJECT

public:
    inline static const QString kSearchResultTrackTableIdentifier = QStringLiteral("SearchTableSong");
    inline static const QString kSearchResultTrackColumnIdentifier = QStringLiteral("SearchColumnSong");
    inline static const QString kSearchResultTrackCellIdentifier = QStringLiteral("SearchCellSong");
    inline static const QString kSearchHeaderTableIdentifier = QStringLiteral("SearchHeaderTable");
    inline static const QString kSearchHeaderColumnIdentifier = QStringLiteral("SearchHeaderColumn");
    inline static const QString kSearchHeaderCellIdentifier = QStringLiteral("SearchHeaderCell");
    inline static const QString kPandoraSearchResultTrackTableIdentifier = QStringLiteral("PandoraSearchTableSong");
    inline static const QString kPandoraSearchResultTrackColumnIdentifier = QStringLiteral("PandoraSearchColumnSong");
    inline static const QString kPandoraSearchResultTrackCellIdentifier = QStringLiteral("PandoraSearchCellSong");
    inline static const QString kPandoraSearchHeaderResultTrackTableIdentifier =
        QStringLiteral("PandoraSearchHeaderTableSong");
    inline static const QString kPandoraSearchHeaderResultTrackColumnIdentifier =
        QStringLiteral("PandoraSearchHeaderColumnSong");
    inline static const QString kPandoraSearchHeaderResultTrackCellIdentifier =
        QStringLiteral("PandoraSearchHeaderCellSong");

    inline static const QString kSearchForMusicMessage = QStringLiteral("Search for music");
    inline static const QString kNoResultsMessage = QStringLiteral("No results found");
    inline static const QString kShowMoreResultsTitle = QStringLiteral("Show more results");
    inline static const QString kShowFewerResultsTitle = QStringLiteral("Show fewer results");

    static constexpr qreal defaultSearchResultTableRowHeight = 40;
    static constexpr qreal defaultSearchResultTableRowSpacing = 2;
    static constexpr qreal kTrackCollapsedMinimumHeight = 408;
    static constexpr qreal kAlbumCollapsedMinimumHeight = 608;
    static constexpr qreal kPandoraCollaspedMinimumHeight = 408;
    static constexpr qreal kSplashKerning = ResultPage::kSplashKerning;
    static constexpr int kScrollAnimationMs = 500;

    using SceneValues = SearchResultsSceneValues;

    // The layout's named values (each what its layout constraint would hold).
    struct Constraints {
        qreal contentViewConstraint = 0;
        qreal trackViewHeightConstraint = 0;
        qreal trackHeaderHeightConstraint = 0;
        qreal trackTableHeightConstraint = 0;
        qreal albumViewHeightConstraint = 0;
        qreal albumHeaderHeightConstraint = 0;
        qreal albumCollectionViewHeightConstraint = 0;
        qreal albumCollectionViewWidthConstraint = 0;
        qreal pandoraViewHeightConstraint = 0;
        qreal pandoraHeaderHeightConstraint = 0;
        qreal pandoraTableHeightConstraint = 0;
        qreal trackShowMoreViewWidthConstraint = 0;
        qreal trackShowMoreViewHeightConstraint = 0;
        qreal albumShowMoreViewWidthConstraint = 0;
        qreal albumShowMoreViewHeightConstraint = 0;
        qreal pandoraShowMoreViewWidthConstraint = 0;
        qreal pandoraShowMoreViewHeightConstraint = 0;
        qreal albumViewTopConstraint = 0;
        qreal pandoraViewTopConstraint = 0;
        qreal navViewHeightConstraint = 0;
    };

    explicit SearchResultsViewController(QWidget *parent = nullptr,
                                         const SceneValues &scene = SceneValues());
    ~SearchResultsViewController() override;

    // --- structure and states
    SearchResultsViewState displayState() const { return m_displayState; }
    // Every assignment, also of the value held, stores it and runs updateUIForDisplayState().
    void setDisplayState(SearchResultsViewState state);
    QList<std::shared_ptr<Album>> albums() const { return m_albums; }
    const Constraints &constraints() const { return m_c; }
    qreal defaultTrackHeaderHeight() const { return m_defaultTrackHeaderHeight; }
    qreal defaultAlbumHeaderHeight() const { return m_defaultAlbumHeaderHeight; }
    qreal defaultPandoraHeaderHeight() const { return m_defaultPandoraHeaderHeight; }
    qreal defaultShowMoreViewHeight() const { return m_defaultShowMoreViewHeight; }
    qreal defaultAlbumViewTopConstraint() const { return m_defaultAlbumViewTopConstraint; }
    QSizeF defaultSearchResultAlbumSize() const { return m_defaultSearchResultAlbumSize; }
    ExpandableViewState trackExpandableState() const { return m_trackExpandableState; }
    ExpandableViewState albumExpandableState() const { return m_albumExpandableState; }
    ExpandableViewState pandoraExpandableState() const { return m_pandoraExpandableState; }

    QWidget *contentView() const { return m_contentView; }
    MouseOverScrollView *scrollView() const { return m_scrollView; }
    SearchResultNavView *navView() const { return m_navView; }
    QWidget *trackResultView() const { return m_trackResultView; }
    QWidget *albumResultView() const { return m_albumResultView; }
    QWidget *pandoraResultView() const { return m_pandoraResultView; }
    MouseDownView *trackShowMoreView() const { return m_trackShowMoreView; }
    MouseDownView *albumShowMoreView() const { return m_albumShowMoreView; }
    MouseDownView *pandoraShowMoreView() const { return m_pandoraShowMoreView; }
    HoverTextButton *trackExpandButton() const { return m_trackExpandButton; }
    HoverTextButton *albumExpandButton() const { return m_albumExpandButton; }
    HoverTextButton *pandoraExpandButton() const { return m_pandoraExpandButton; }
    ResultTableView *searchResultTrackTable() const { return m_searchResultTrackTable; }
    ResultTableView *searchHeaderTable() const { return m_searchHeaderTable; }
    ResultTableView *searchResultPandoraTable() const { return m_searchResultPandoraTable; }
    ResultTableView *searchPandoraHeaderTable() const { return m_searchPandoraHeaderTable; }
    SearchCollectionView *searchResultAlbumCollectionView() const { return m_albumGrid; }
    MolloLoadingView *loadingView() const { return m_loadingView; }
    QWidget *splashView() const { return m_splashView; }
    ClickThroughTextField *splashViewLabel() const { return m_splashViewLabel; }
    SearchHeaderCell *searchHeaderCell() const { return m_searchHeaderCell; }
    PandoraItemMainHeaderCell *searchPandoraHeaderCell() const { return m_searchPandoraHeaderCell; }

    // The shell's calls: once after the view is made, and before each showing.
    void viewDidLoad();
    void viewWillAppear();

    void resetSearchUI();
    void clearSearchResults();
    void searchFinished();
    void reloadAllData();
    void updateUIForDisplayState();
    void changeSplashMessage(const QString &message);
    void hideLoadingView();
    void hideLoadingImageView();
    void showLoadingImageView();

    // --- sections and expansion
    void hideTrackView();
    void hideAlbumView();
    void hidePandoraView();
    void showTrackView();
    void showAlbumView();
    void showPandoraView();
    void updateTrackExpandButtonTitles();
    void updateAlbumExpandButtonTitles();
    void updatePandoraExpandButtonTitles();
    void updateTrackExpandView();
    void updateAlbumExpandView();
    void updatePandoraExpandView();
    void trackExpandButtonSelected();
    void albumExpandButtonSelected();
    void pandoraExpandButtonSelected();

    // --- layout and navigation
    void adjustContentToFitWindow();
    void adjustContentView();
    void resizeAlbumView();
    void adjustMaxWidthConstraints();
    void windowResizing() override;
    void windowResized() override;
    void searchResultNavViewButtonSelected(SearchResultNavViewButtonType type) override;
    void searchResultWantsToScroll(QWheelEvent *event) override;
    void animateScrollToPoint(int scrollValue);
    void showTracksResultView();
    void showAlbumsResultView();
    void showPandoraResultView();
    void updateNavViewForScroll();
    // The page's vertical scroll value.
    int scrollPosition() const;
    // The distance of each section's top from the top of the page.
    qreal songsOffset() const { return 0; }
    qreal albumsOffset() const;
    qreal pandoraOffset() const;

    // --- tables, headers and sorting
    int numberOfRowsInTableView(ResultTableView *tableView) override;
    QWidget *viewForRow(ResultTableView *tableView, const QString &columnIdentifier, int row) override;
    MainSearchResultSongCell *makeTrackCell(const std::shared_ptr<Track> &track);
    PandoraItemMainCell *makePandoraCell(const std::shared_ptr<PandoraItem> &item);
    void searchHeaderNameSelected() override;
    void searchHeaderArtistSelected() override;
    void searchHeaderAlbumSelected() override;
    void pandoraHeaderNameSelected() override;
    void updateTrackHeaderLabels();
    void updatePandoraHeaderLabels();
    void mouseOverRow(int row, MouseOverTableView *tableView) override;
    void mouseOverNothing(MouseOverTableView *tableView) override;
    void unhighlightAllViews(MouseOverTableView *tableView);
    void mouseOverScrollViewDidScroll(QWheelEvent *event) override;
    // The user moved the page with its scroll bar (a drag, a click on its track or arrows, a
    // key): the same re-checks as after a wheel turn, at the pointer's place.
    void scrollBarMoved();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Each showing runs viewWillAppear() first.
    void showEvent(QShowEvent *event) override;

private:
    void buildScene();
    MouseDownView *makeShowMoreStrip(QPointer<HoverTextButton> &button, void (SearchResultsViewController::*action)());
    void registerForNotifications();
    void registerCells();
    // Places every part of the page from the named values, then realises the rows in view.
    void applyLayout();
    void updateVisibleRows();
    void setNavState(SearchResultNavViewState state);
    // The expansion update of one section (header + list against the collapsed height).
    void updateExpandView(qreal header, qreal list, qreal collapsed, ExpandableViewState state, qreal &section,
                          qreal &strip, HoverTextButton *button);
    void flipExpansion(ExpandableViewState &state, void (SearchResultsViewController::*titles)(),
                       void (SearchResultsViewController::*update)());
    // The snapshot of the search controller's lists the tables read, taken at each reload.
    void takeSnapshot();
    void stepScrollAnimation();
    void scrollToValue(int value);
    // The hover re-checks and the bar's section after the page moved under the pointer.
    void afterScroll(const QSinglePointEvent &event);
    using SectionOffset = qreal (SearchResultsViewController::*)() const;
    // The shell's jump to a section: at once while the page shows, else once it has appeared
    // and fitted its content (a hidden page has no room to scroll in).
    void jumpToSection(SectionOffset offset);

    SearchResultsViewState m_displayState = SearchResultsViewState::None;
    QList<std::shared_ptr<Album>> m_albums;
    QList<std::shared_ptr<Track>> m_shownTracks;
    QList<std::shared_ptr<PandoraItem>> m_shownPandora;
    SceneValues m_scene;
    Constraints m_c;
    qreal m_defaultTrackHeaderHeight = 0;
    qreal m_defaultAlbumHeaderHeight = 0;
    qreal m_defaultPandoraHeaderHeight = 0;
    qreal m_defaultShowMoreViewHeight = 44;
    qreal m_defaultAlbumViewTopConstraint = 50;
    QSizeF m_defaultSearchResultAlbumSize{210, 284};
    ExpandableViewState m_trackExpandableState = ExpandableViewState::Collapsed;
    ExpandableViewState m_albumExpandableState = ExpandableViewState::Collapsed;
    ExpandableViewState m_pandoraExpandableState = ExpandableViewState::Collapsed;
    bool m_resizePassQueued = false;

    QPointer<SearchResultNavView> m_navView;
    QPointer<MouseOverScrollView> m_scrollView;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_trackResultView;
    QPointer<QWidget> m_albumResultView;
    QPointer<QWidget> m_pandoraResultView;
    QPointer<QLabel> m_albumHeaderLabel;
    QPointer<MouseDownView> m_trackShowMoreView;
    QPointer<MouseDownView> m_albumShowMoreView;
    QPointer<MouseDownView> m_pandoraShowMoreView;
    QPointer<HoverTextButton> m_trackExpandButton;
    QPointer<HoverTextButton> m_albumExpandButton;
    QPointer<HoverTextButton> m_pandoraExpandButton;
    QPointer<ResultTableView> m_searchResultTrackTable;
    QPointer<ResultTableView> m_searchHeaderTable;
    QPointer<ResultTableView> m_searchResultPandoraTable;
    QPointer<ResultTableView> m_searchPandoraHeaderTable;
    QPointer<SearchCollectionView> m_albumGrid;
    QPointer<MolloLoadingView> m_loadingView;
    QPointer<QWidget> m_splashView;
    QPointer<ClickThroughTextField> m_splashViewLabel;
    QPointer<SearchHeaderCell> m_searchHeaderCell;
    QPointer<PandoraItemMainHeaderCell> m_searchPandoraHeaderCell;

    // The running scroll animation: from, to, start time on the scheduler's clock.
    Timer m_scrollTimer;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
    qint64 m_scrollStartMs = 0;
    // A scroll bar action by the user is moving the page (its value follows).
    bool m_scrollBarMoving = false;
    // The section the shell asked for while the page was hidden.
    SectionOffset m_pendingJump = nullptr;
};
