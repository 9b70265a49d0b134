/*
 * Shows search results as one scrolling page of track, album and Pandora sections under a
 * navigation bar, or a splash message or loading figure in their place. Notifications from the
 * search set the display state, which updateUIForDisplayState() turns into heights held in m_c.
 * adjustContentView() sums these into the page height and applyLayout() copies them to the
 * widgets, so a changed value in m_c shows only after a layout pass. Widths must be settled before
 * heights, because the number of album tiles per row follows from the width. The scroll position
 * flows back through updateVisibleRows(), which tells the tables what is in view, and
 * updateNavViewForScroll(), which picks the marked section.
 */
#include "views/results/SearchResultsViewController.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "search/SearchController.h"
#include "views/cells/AlbumCollectionViewItem.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MolloLoadingView.h"
#include "views/controls/MouseDownView.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/controls/SearchResultNavView.h"
#include "views/controls/ToggleHoverTextButton.h"
#include "views/results/ResultPage.h"
#include "views/results/ShellNotificationNames.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kScrollFrameMs = 20; // 25 steps to the half second

SearchController &searchController()
{
    return SearchController::sharedController();
}

void setButtonState(ToggleHoverTextButton *button, qsizetype count)
{
    button->setButtonState(count > 0 ? ToggleHoverTextButtonState::Normal : ToggleHoverTextButtonState::Disabled);
}

// A section's vertical extent on the page.
struct Span {
    qreal top;
    qreal height;
    qreal bottom() const { return top + height; }
};

// Length shared by two extents. Extents that do not meet would give a negative difference, which
// the outer max turns into 0: 0 to 100 against 150 to 250 gives 100 - 150 = -50, so 0.
qreal overlap(const Span &a, const Span &b)
{
    return std::max<qreal>(0, std::min(a.bottom(), b.bottom()) - std::max(a.top, b.top));
}

} // namespace

SearchResultsViewController::SearchResultsViewController(QWidget *parent, const SceneValues &scene)
    : ResultsViewController(parent)
    , m_scene(scene)
{
    // The order matters: buildScene() creates the widgets and fills m_c, and viewDidLoad() then
    // uses those widgets and saves the heights from m_c as defaults.
    buildScene();
    registerCells();
    viewDidLoad();
}

SearchResultsViewController::~SearchResultsViewController()
{
    // The observer callbacks hold a bare this pointer, so they must be gone before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- the scene ------------------------------------------------------------------------------

void SearchResultsViewController::buildScene()
{
    m_navView = new SearchResultNavView(this);
    QWidget *content = nullptr;
    m_scrollView = ResultPage::make(this, &content);
    m_contentView = content;
    QScrollBar *bar = m_scrollView->verticalScrollBar();
    // The wheel reports itself through the scroll view's delegate; every other move of the
    // bar by the user (a drag, a click on its track or arrows) is told apart here, before the
    // value follows it. The shell's jumps set the value and are not the user's.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
        // While actionTriggered is being handled, the slider position is already new and the value
        // still old. Equal numbers therefore mean that nothing will move, as with an arrow click
        // at the end of the track, and the flag must stay false because no valueChanged would
        // follow to clear it. A wheel turn also arrives as SliderMove, but without the slider
        // being held down.
        m_scrollBarMoving = bar->sliderPosition() != bar->value()
            && (action != QAbstractSlider::SliderMove || bar->isSliderDown());
    });
    // Rows are refreshed for every change of value, whoever caused it. The exchange clears the
    // flag as it reads it, so one user action accounts for one change and a later jump from code
    // is not taken for the user's.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        updateVisibleRows();
        if (std::exchange(m_scrollBarMoving, false))
            scrollBarMoved();
    });

    m_trackResultView = new QWidget(m_contentView);
    m_searchHeaderTable = new ResultTableView(kSearchHeaderTableIdentifier, kSearchHeaderColumnIdentifier,
                                              m_trackResultView);
    m_searchResultTrackTable = new ResultTableView(kSearchResultTrackTableIdentifier,
                                                   kSearchResultTrackColumnIdentifier, m_trackResultView);
    m_trackShowMoreView = makeShowMoreStrip(m_trackExpandButton, &SearchResultsViewController::trackExpandButtonSelected);

    m_albumResultView = new QWidget(m_contentView);
    m_albumHeaderLabel = new QLabel(SearchResultNavView::kAlbumsButtonText, m_albumResultView);
    QFont title = m_albumHeaderLabel->font();
    title.setPixelSize(15);
    title.setBold(true);
    m_albumHeaderLabel->setFont(title);
    m_albumGrid = new SearchCollectionView(m_albumResultView);
    m_albumShowMoreView = makeShowMoreStrip(m_albumExpandButton, &SearchResultsViewController::albumExpandButtonSelected);

    m_pandoraResultView = new QWidget(m_contentView);
    m_searchPandoraHeaderTable = new ResultTableView(kPandoraSearchHeaderResultTrackTableIdentifier,
                                                     kPandoraSearchHeaderResultTrackColumnIdentifier,
                                                     m_pandoraResultView);
    m_searchResultPandoraTable = new ResultTableView(kPandoraSearchResultTrackTableIdentifier,
                                                     kPandoraSearchResultTrackColumnIdentifier, m_pandoraResultView);
    m_pandoraShowMoreView =
        makeShowMoreStrip(m_pandoraExpandButton, &SearchResultsViewController::pandoraExpandButtonSelected);

    for (ResultTableView *table : {m_searchResultTrackTable.data(), m_searchResultPandoraTable.data()})
        table->setRowHeight(int(defaultSearchResultTableRowHeight), int(defaultSearchResultTableRowSpacing));
    m_searchHeaderTable->setRowHeight(int(m_scene.trackHeaderHeight), 0);
    m_searchPandoraHeaderTable->setRowHeight(int(m_scene.pandoraHeaderHeight), 0);
    for (ResultTableView *table : {m_searchResultTrackTable.data(), m_searchHeaderTable.data(),
                                   m_searchResultPandoraTable.data(), m_searchPandoraHeaderTable.data()})
        table->setDataSource(this);

    m_splashView = new QWidget(this);
    m_splashViewLabel = ResultPage::makeSplashLabel(m_splashView, kSearchForMusicMessage);
    m_loadingView = new MolloLoadingView(this);
    m_loadingView->hide();

    // The scene's values, as its layout constraints hold them before the view loads.
    m_c.trackHeaderHeightConstraint = m_scene.trackHeaderHeight;
    m_c.albumHeaderHeightConstraint = m_scene.albumHeaderHeight;
    m_c.pandoraHeaderHeightConstraint = m_scene.pandoraHeaderHeight;
    m_c.trackShowMoreViewHeightConstraint = m_scene.showMoreViewHeight;
    m_c.albumShowMoreViewHeightConstraint = m_scene.showMoreViewHeight;
    m_c.pandoraShowMoreViewHeightConstraint = m_scene.showMoreViewHeight;
    m_c.albumViewTopConstraint = m_scene.albumViewTop;
    m_c.pandoraViewTopConstraint = m_scene.pandoraViewTop;
    m_c.navViewHeightConstraint = m_scene.navViewHeight;
    resize(900, 600);
}

// Creates a strip and hands its button back through the reference. The strip is a child of the
// page, not of its section, because a collapsed section clips its children and the strip has to
// stand below that cut.
MouseDownView *SearchResultsViewController::makeShowMoreStrip(QPointer<HoverTextButton> &button,
                                                              void (SearchResultsViewController::*action)())
{
    auto *strip = new MouseDownView(m_contentView);
    button = new HoverTextButton(strip);
    button->setHasBorder(false);
    button->setFontSize(13);
    button->setTitleText(kShowMoreResultsTitle);
    connect(button, &QAbstractButton::clicked, this, action);
    return strip;
}

void SearchResultsViewController::viewDidLoad()
{
    registerForNotifications();
    // These defaults must be saved before a display state is applied: the hide methods set the
    // values in m_c to 0, and the show methods restore them from here. One strip height is enough
    // for the three sections, as buildScene() gives them the same one.
    m_defaultTrackHeaderHeight = m_c.trackHeaderHeightConstraint;
    m_defaultAlbumHeaderHeight = m_c.albumHeaderHeightConstraint;
    m_defaultPandoraHeaderHeight = m_c.pandoraHeaderHeightConstraint;
    m_defaultShowMoreViewHeight = m_c.trackShowMoreViewHeightConstraint;
    m_defaultAlbumViewTopConstraint = m_c.albumViewTopConstraint;
    adjustContentToFitWindow();
    m_searchResultTrackTable->setMouseOverTableViewDelegate(this);
    m_searchResultPandoraTable->setMouseOverTableViewDelegate(this);
    m_scrollView->setMouseOverScrollViewDelegate(this);
    // The tile of the search grid gives the tile size.
    m_defaultSearchResultAlbumSize = QSizeF(m_albumGrid->itemSize());
    ResultPage::setSplashText(m_splashViewLabel, m_splashViewLabel->text());
    m_navView->setDelegate(this);
}

// Runs each time the program shows the page. The display state and the widths are applied at once,
// the heights in a posted pass. A jump that was asked for while the page was hidden waits for that
// pass, since section offsets mean nothing before the heights are known.
void SearchResultsViewController::viewWillAppear()
{
    updateUIForDisplayState();
    m_navView->setupButtons();
    adjustMaxWidthConstraints();
    MainThread::post(this, [this] {
        adjustContentToFitWindow();
        // The exchange takes the stored jump out, so it runs once. If the page is hidden again by
        // now, jumpToSection() simply stores it anew.
        if (const SectionOffset offset = std::exchange(m_pendingJump, nullptr))
            jumpToSection(offset);
    });
}

// Connects the two sources of control. The search controller's notifications move the page between
// its display states: a started search leads to Loading, a finished one to All or NoResults, a
// clear to None. The shell's notifications only scroll to a section.
void SearchResultsViewController::registerForNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(SearchController::kClearResultsNotification),
                       [this](const auto &) { clearSearchResults(); });
    center.addObserver(this, QLatin1String(SearchController::kFinishedNotification),
                       [this](const auto &) { searchFinished(); });
    center.addObserver(this, QLatin1String(SearchController::kSearchActionNotification),
                       [this](const auto &) { resetSearchUI(); });
    center.addObserver(this, QLatin1String(ShellNotificationNames::kDisplaySearchTracks),
                       [this](const auto &) { showTracksResultView(); });
    center.addObserver(this, QLatin1String(ShellNotificationNames::kDisplaySearchAlbums),
                       [this](const auto &) { showAlbumsResultView(); });
    center.addObserver(this, QLatin1String(ShellNotificationNames::kDisplaySearchPandora),
                       [this](const auto &) { showPandoraResultView(); });
}

// ---- display states ---------------------------------------------------------------------------

void SearchResultsViewController::setDisplayState(SearchResultsViewState state)
{
    // Applies the state even when it is the same as before, because the results behind it may have
    // changed.
    m_displayState = state;
    updateUIForDisplayState();
}

// The Reset set here is what searchFinished() later looks for to tell that no section has been
// chosen yet.
void SearchResultsViewController::resetSearchUI()
{
    setDisplayState(SearchResultsViewState::Loading);
    setNavState(SearchResultNavViewState::Reset);
}

void SearchResultsViewController::clearSearchResults()
{
    setDisplayState(SearchResultsViewState::None);
    setNavState(SearchResultNavViewState::Reset);
    reloadAllData();
}

// Starts a new result set with all sections collapsed, then fills the tables and the grid, and
// last picks the navigation button. The button comes last because the choice depends on the
// section heights, which are final only after reloadAllData().
void SearchResultsViewController::searchFinished()
{
    const qsizetype tracks = searchController().searchTracks().size();
    const qsizetype albums = searchController().searchAlbums().size();
    const qsizetype pandora = searchController().searchPandora().size();
    m_trackExpandableState = ExpandableViewState::Collapsed;
    m_albumExpandableState = ExpandableViewState::Collapsed;
    m_pandoraExpandableState = ExpandableViewState::Collapsed;
    setDisplayState(tracks > 0 || albums > 0 || pandora > 0 ? SearchResultsViewState::All
                                                           : SearchResultsViewState::NoResults);
    setButtonState(m_navView->songsButton(), tracks);
    setButtonState(m_navView->albumsButton(), albums);
    setButtonState(m_navView->pandoraButton(), pandora);
    updateTrackHeaderLabels();
    // The layout made by setDisplayState() above still counted the tiles of the previous m_albums.
    // This call replaces m_albums and lays out again, so the album height fits the new results
    // before the scroll position is judged.
    reloadAllData();
    updateNavViewForScroll();
    // A search start left the bar at Reset; when the scroll position chose no section, the
    // section the top of the page shows is selected, so the bar never stands dead over results.
    if (m_navView->state() == SearchResultNavViewState::Reset) {
        if (tracks > 0)
            setNavState(SearchResultNavViewState::Songs);
        else if (albums > 0)
            setNavState(SearchResultNavViewState::Albums);
        else if (pandora > 0)
            setNavState(SearchResultNavViewState::Pandora);
    }
    // The setButtonState() calls above set the buttons to Normal or Disabled, so the bar is asked
    // once more to show its own state on them.
    m_navView->updateViewForState();
}

void SearchResultsViewController::reloadAllData()
{
    takeSnapshot();
    m_searchResultTrackTable->reloadData();
    m_searchHeaderTable->reloadData();
    m_searchResultPandoraTable->reloadData();
    m_searchPandoraHeaderTable->reloadData();
    // The grid and resizeAlbumView() both work from m_albums, which keeps the height in step with
    // the tiles shown. It has to be set before the closing updateUIForDisplayState(), which
    // computes that height.
    m_albums = searchController().searchAlbums();
    m_albumGrid->setContent(m_albums);
    updateUIForDisplayState();
}

// Rebuilds the page for the current state from a blank start: everything is hidden first, so each
// case only has to bring back what it needs. New heights stay in m_c until
// adjustContentToFitWindow() at the end puts them on the widgets.
void SearchResultsViewController::updateUIForDisplayState()
{
    hideLoadingView();
    hideTrackView();
    hideAlbumView();
    hidePandoraView();
    switch (m_displayState) {
    case SearchResultsViewState::None:
        changeSplashMessage(kSearchForMusicMessage);
        m_splashView->show();
        break;
    case SearchResultsViewState::Loading:
        m_splashView->hide();
        showLoadingImageView();
        break;
    case SearchResultsViewState::All:
        m_splashView->hide();
        // Tracks must come before albums, since showAlbumView() looks at the track header height
        // to decide on the gap above it. The show methods must all precede the expand updates,
        // which cut the full heights that the show methods work out.
        showTrackView();
        showAlbumView();
        showPandoraView();
        updateTrackExpandButtonTitles();
        updateTrackExpandView();
        updateAlbumExpandButtonTitles();
        updateAlbumExpandView();
        updatePandoraExpandButtonTitles();
        updatePandoraExpandView();
        break;
    case SearchResultsViewState::NoResults:
        changeSplashMessage(kNoResultsMessage);
        m_splashView->show();
        break;
    }
    adjustContentToFitWindow();
}

void SearchResultsViewController::changeSplashMessage(const QString &message)
{
    ResultPage::setSplashText(m_splashViewLabel, message);
}

void SearchResultsViewController::hideLoadingView()
{
    hideLoadingImageView();
}

void SearchResultsViewController::hideLoadingImageView()
{
    m_loadingView->hide();
    m_loadingView->stopAnimating();
}

void SearchResultsViewController::showLoadingImageView()
{
    m_loadingView->show();
    // The figure is a sibling of the scroll view and the splash view, so it is raised to be drawn
    // above them.
    m_loadingView->raise();
    m_loadingView->startAnimating();
}

// ---- sections and expansion ---------------------------------------------------------------

void SearchResultsViewController::hideTrackView()
{
    // A section is hidden by giving it no height rather than by hide(). The sums in
    // adjustContentView() and the section offsets then need no special case, and a header height
    // of 0 tells showAlbumView() that there are no tracks above.
    m_c.trackHeaderHeightConstraint = 0;
    m_c.trackTableHeightConstraint = 0;
    m_c.trackViewHeightConstraint = 0;
    m_c.trackShowMoreViewHeightConstraint = 0;
}

void SearchResultsViewController::hideAlbumView()
{
    m_c.albumHeaderHeightConstraint = 0;
    m_c.albumCollectionViewHeightConstraint = 0;
    m_c.albumViewHeightConstraint = 0;
    m_c.albumShowMoreViewHeightConstraint = 0;
}

void SearchResultsViewController::hidePandoraView()
{
    m_c.pandoraHeaderHeightConstraint = 0;
    m_c.pandoraTableHeightConstraint = 0;
    m_c.pandoraViewHeightConstraint = 0;
    m_c.pandoraShowMoreViewHeightConstraint = 0;
}

// Sets the full height for all rows, whatever the expansion state. updateTrackExpandView() must
// follow to cut the section if it is collapsed and to size the strip. Without results the section
// is hidden instead.
void SearchResultsViewController::showTrackView()
{
    const qsizetype n = searchController().searchTracks().size();
    if (n == 0) {
        hideTrackView();
        return;
    }
    m_c.trackHeaderHeightConstraint = m_defaultTrackHeaderHeight;
    m_c.trackTableHeightConstraint = m_searchResultTrackTable->heightForRows(n);
    m_c.trackViewHeightConstraint = m_c.trackHeaderHeightConstraint + m_c.trackTableHeightConstraint;
}

void SearchResultsViewController::showPandoraView()
{
    const qsizetype n = searchController().searchPandora().size();
    if (n == 0) {
        hidePandoraView();
        return;
    }
    m_c.pandoraHeaderHeightConstraint = m_defaultPandoraHeaderHeight;
    m_c.pandoraTableHeightConstraint = m_searchResultPandoraTable->heightForRows(n);
    m_c.pandoraViewHeightConstraint = m_c.pandoraHeaderHeightConstraint + m_c.pandoraTableHeightConstraint;
}

void SearchResultsViewController::showAlbumView()
{
    if (searchController().searchAlbums().isEmpty()) {
        hideAlbumView();
        return;
    }
    // The gap only separates albums from tracks, so it is dropped when the albums come first on
    // the page. This reads what showTrackView() has just set.
    m_c.albumViewTopConstraint = m_c.trackHeaderHeightConstraint == 0 ? 0 : m_defaultAlbumViewTopConstraint;
    resizeAlbumView();
}

static QString expandTitle(ExpandableViewState state)
{
    return state == ExpandableViewState::Expanded ? SearchResultsViewController::kShowFewerResultsTitle
                                                  : SearchResultsViewController::kShowMoreResultsTitle;
}

void SearchResultsViewController::updateTrackExpandButtonTitles()
{
    m_trackExpandButton->setTitleText(expandTitle(m_trackExpandableState));
}

void SearchResultsViewController::updateAlbumExpandButtonTitles()
{
    m_albumExpandButton->setTitleText(expandTitle(m_albumExpandableState));
}

void SearchResultsViewController::updatePandoraExpandButtonTitles()
{
    m_pandoraExpandButton->setTitleText(expandTitle(m_pandoraExpandableState));
}

// Decides how much of a section shows. The section and strip arguments refer to values in m_c and
// are written here, while the header and list heights are only read, so the full height can be
// worked out again at the next flip.
void SearchResultsViewController::updateExpandView(qreal header, qreal list, qreal collapsed,
                                                   ExpandableViewState state, qreal &section, qreal &strip,
                                                   HoverTextButton *button)
{
    const qreal full = header + list;
    // A hidden section keeps the zeros its hide method wrote; going on would give it a height and
    // a strip setting of its own.
    if (full == 0)
        return;
    // Say the collapsed height is 300. A header of 40 and a list of 400 make 440, so the section
    // gets 300 when collapsed and 440 when expanded, with the strip shown both times so that it
    // can be folded back. With a list of 200 the full 240 fits, and the strip goes away. A full
    // height of exactly 300 also needs no strip.
    if (collapsed < full) {
        section = state == ExpandableViewState::Expanded ? full : collapsed;
        button->setVisible(true);
        strip = m_defaultShowMoreViewHeight;
    } else {
        section = full;
        button->setVisible(false);
        strip = 0;
    }
}

void SearchResultsViewController::updateTrackExpandView()
{
    updateExpandView(m_c.trackHeaderHeightConstraint, m_c.trackTableHeightConstraint, kTrackCollapsedMinimumHeight,
                     m_trackExpandableState, m_c.trackViewHeightConstraint, m_c.trackShowMoreViewHeightConstraint,
                     m_trackExpandButton);
}

void SearchResultsViewController::updateAlbumExpandView()
{
    updateExpandView(m_c.albumHeaderHeightConstraint, m_c.albumCollectionViewHeightConstraint,
                     kAlbumCollapsedMinimumHeight, m_albumExpandableState, m_c.albumViewHeightConstraint,
                     m_c.albumShowMoreViewHeightConstraint, m_albumExpandButton);
}

void SearchResultsViewController::updatePandoraExpandView()
{
    updateExpandView(m_c.pandoraHeaderHeightConstraint, m_c.pandoraTableHeightConstraint,
                     kPandoraCollaspedMinimumHeight, m_pandoraExpandableState, m_c.pandoraViewHeightConstraint,
                     m_c.pandoraShowMoreViewHeightConstraint, m_pandoraExpandButton);
}

// Common path of the three expand buttons; the member pointers select which section's title and
// height are refreshed. The update only writes to m_c, so adjustContentView() must follow it to
// resize the page and move the sections below.
void SearchResultsViewController::flipExpansion(ExpandableViewState &state,
                                                void (SearchResultsViewController::*titles)(),
                                                void (SearchResultsViewController::*update)())
{
    state = state == ExpandableViewState::Expanded ? ExpandableViewState::Collapsed : ExpandableViewState::Expanded;
    (this->*titles)();
    (this->*update)();
    adjustContentView();
    updateNavViewForScroll();
}

void SearchResultsViewController::trackExpandButtonSelected()
{
    flipExpansion(m_trackExpandableState, &SearchResultsViewController::updateTrackExpandButtonTitles,
                  &SearchResultsViewController::updateTrackExpandView);
}

void SearchResultsViewController::albumExpandButtonSelected()
{
    flipExpansion(m_albumExpandableState, &SearchResultsViewController::updateAlbumExpandButtonTitles,
                  &SearchResultsViewController::updateAlbumExpandView);
}

void SearchResultsViewController::pandoraExpandButtonSelected()
{
    flipExpansion(m_pandoraExpandableState, &SearchResultsViewController::updatePandoraExpandButtonTitles,
                  &SearchResultsViewController::updatePandoraExpandView);
}

// ---- layout -------------------------------------------------------------------------------------

void SearchResultsViewController::adjustContentToFitWindow()
{
    // Only the album section changes height with the width, because its tiles wrap. The test for 0
    // is needed since resizeAlbumView() restores the header height and would bring a hidden
    // section back.
    if (m_c.albumViewHeightConstraint != 0)
        resizeAlbumView();
    adjustContentView();
}

// Works out the page height from the sections, strips and gaps, then lays out and marks the
// section in view. A new vertical element on the page has to be added to this sum, or the end of
// the page cannot be scrolled to.
void SearchResultsViewController::adjustContentView()
{
    const qreal sum = m_c.trackViewHeightConstraint + m_c.albumViewTopConstraint + m_c.albumViewHeightConstraint
                      + m_c.trackShowMoreViewHeightConstraint + m_c.albumShowMoreViewHeightConstraint
                      + m_c.pandoraShowMoreViewHeightConstraint + m_c.pandoraViewHeightConstraint
                      + m_c.pandoraViewTopConstraint;
    const qreal visible = height() - m_c.navViewHeightConstraint;
    // The page is never shorter than the area under the bar. With a height of 600 and a bar of 40,
    // a sum of 300 gives a page of 560, while a sum of 900 stays 900 and scrolls.
    m_c.contentViewConstraint = visible < sum ? sum : visible;
    applyLayout();
    updateNavViewForScroll();
}

// Computes the height of the album grid from the current width, the tile size and m_albums, and
// passes it on to updateAlbumExpandView(), which sets the height of the section itself.
void SearchResultsViewController::resizeAlbumView()
{
    m_c.albumHeaderHeightConstraint = m_defaultAlbumHeaderHeight;
    const qreal tileWidth = m_defaultSearchResultAlbumSize.width();
    // Only whole tiles count: a width of 900 and tiles of 200 give 4 per row. A width narrower
    // than one tile, or a tile size of 0, ends up as 1 per row, which also keeps the division
    // below from dividing by zero.
    qint64 perRow = tileWidth > 0 ? qint64(std::floor(m_c.albumCollectionViewWidthConstraint / tileWidth)) : 0;
    if (perRow < 1)
        perRow = 1;
    const qint64 count = m_albums.size();
    // Rounds up so that a part-filled last row gets its space: 10 albums at 4 per row are 2 full
    // rows and 1 more, so 3.
    const qint64 rows = count / perRow + (count % perRow ? 1 : 0);
    m_c.albumCollectionViewHeightConstraint = rows * m_defaultSearchResultAlbumSize.height();
    updateAlbumExpandView();
}

// Limits the page width to maxWidth() and to the width of this view. Heights are not recomputed
// here, so callers run adjustContentToFitWindow() afterwards to wrap the album tiles to the new
// width.
void SearchResultsViewController::adjustMaxWidthConstraints()
{
    const qreal w = std::min<qreal>(maxWidth(), width());
    m_c.albumCollectionViewWidthConstraint = w;
    m_c.trackShowMoreViewWidthConstraint = w;
    m_c.albumShowMoreViewWidthConstraint = w;
    m_c.pandoraShowMoreViewWidthConstraint = w;
    applyLayout();
}

// Merges a burst of resize calls into one posted pass; calls made while one is waiting add
// nothing, because the pass reads the size when it runs.
void SearchResultsViewController::windowResizing()
{
    if (m_resizePassQueued)
        return;
    m_resizePassQueued = true;
    MainThread::post(this, [this] {
        // Cleared before the work, so a resize that arrives during the pass can queue another one.
        m_resizePassQueued = false;
        adjustMaxWidthConstraints();
        adjustContentToFitWindow();
    });
}

// Widths and heights are handled in two separate posted passes, so the new widths are already laid
// out when the heights are computed from them.
void SearchResultsViewController::windowResized()
{
    MainThread::post(this, [this] {
        adjustMaxWidthConstraints();
        MainThread::post(this, [this] { adjustContentToFitWindow(); });
    });
}

void SearchResultsViewController::resizeEvent(QResizeEvent *event)
{
    // Only places the widgets again with the values in m_c. New widths and album rows come from
    // windowResizing() and windowResized().
    ResultsViewController::resizeEvent(event);
    applyLayout();
}

void SearchResultsViewController::showEvent(QShowEvent *event)
{
    // A spontaneous show event comes from the window system, for example when a minimized window
    // is restored. The page was already set up then, so only a show made by the program runs
    // viewWillAppear().
    if (!event->spontaneous())
        viewWillAppear();
    ResultsViewController::showEvent(event);
}

// Turns the values in m_c into widget geometry and computes none of them itself. The sections are
// stacked from top to bottom with a running y, in the same order that albumsOffset(),
// pandoraOffset() and updateNavViewForScroll() assume; a change to the stacking has to be made in
// all of them.
void SearchResultsViewController::applyLayout()
{
    const int navHeight = int(m_c.navViewHeightConstraint);
    m_navView->setGeometry(0, 0, width(), navHeight);
    const QRect below(0, navHeight, width(), std::max(0, height() - navHeight));
    m_scrollView->setGeometry(below);
    m_splashView->setGeometry(below);
    m_splashViewLabel->setGeometry(0, 0, below.width(), below.height());
    const int side = MolloLoadingView::kFigureSide;
    m_loadingView->setGeometry((below.width() - side) / 2, navHeight + (below.height() - side) / 2, side, side);

    // Read after the scroll view has its new geometry. The viewport width leaves out the space
    // taken by the scroll bar.
    const int viewportWidth = m_scrollView->viewport()->width();
    m_contentView->resize(viewportWidth, int(m_c.contentViewConstraint));
    // Until adjustMaxWidthConstraints() has set a positive width, the page takes the whole
    // viewport.
    const int pageWidth = m_c.trackShowMoreViewWidthConstraint > 0 ? int(m_c.trackShowMoreViewWidthConstraint)
                                                                    : viewportWidth;
    // Centers a page that is narrower than the viewport: 1000 against 800 leaves 100 on the left.
    // A wider page would give a negative number and starts at 0 instead.
    const int x = std::max(0, (viewportWidth - pageWidth) / 2);
    const auto h = [](qreal value) { return int(value); };

    // The running y stays fractional and is cut to an integer only where it is used, so fractions
    // do not add up to an error further down.
    qreal y = 0;
    m_trackResultView->setGeometry(x, h(y), pageWidth, h(m_c.trackViewHeightConstraint));
    m_searchHeaderTable->setGeometry(0, 0, pageWidth, h(m_c.trackHeaderHeightConstraint));
    // The table keeps the height of all its rows even when the section is collapsed. The section
    // widget is then shorter, and clipping to the parent hides the rest.
    m_searchResultTrackTable->setGeometry(0, h(m_c.trackHeaderHeightConstraint), pageWidth,
                                          h(m_c.trackTableHeightConstraint));
    y += m_c.trackViewHeightConstraint;
    m_trackShowMoreView->setGeometry(x, h(y), h(m_c.trackShowMoreViewWidthConstraint),
                                     h(m_c.trackShowMoreViewHeightConstraint));
    y += m_c.trackShowMoreViewHeightConstraint + m_c.albumViewTopConstraint;

    m_albumResultView->setGeometry(x, h(y), pageWidth, h(m_c.albumViewHeightConstraint));
    m_albumHeaderLabel->setGeometry(SearchHeaderCell::kHeight / 2, 0, pageWidth, h(m_c.albumHeaderHeightConstraint));
    m_albumGrid->setGeometry(0, h(m_c.albumHeaderHeightConstraint), h(m_c.albumCollectionViewWidthConstraint),
                             h(m_c.albumCollectionViewHeightConstraint));
    y += m_c.albumViewHeightConstraint;
    m_albumShowMoreView->setGeometry(x, h(y), h(m_c.albumShowMoreViewWidthConstraint),
                                     h(m_c.albumShowMoreViewHeightConstraint));
    y += m_c.albumShowMoreViewHeightConstraint + m_c.pandoraViewTopConstraint;

    m_pandoraResultView->setGeometry(x, h(y), pageWidth, h(m_c.pandoraViewHeightConstraint));
    m_searchPandoraHeaderTable->setGeometry(0, 0, pageWidth, h(m_c.pandoraHeaderHeightConstraint));
    m_searchResultPandoraTable->setGeometry(0, h(m_c.pandoraHeaderHeightConstraint), pageWidth,
                                            h(m_c.pandoraTableHeightConstraint));
    y += m_c.pandoraViewHeightConstraint;
    m_pandoraShowMoreView->setGeometry(x, h(y), h(m_c.pandoraShowMoreViewWidthConstraint),
                                       h(m_c.pandoraShowMoreViewHeightConstraint));

    for (MouseDownView *strip : {m_trackShowMoreView.data(), m_albumShowMoreView.data(), m_pandoraShowMoreView.data()}) {
        auto *button = strip->findChild<HoverTextButton *>();
        // The title changes between the more and fewer texts, and with it the size hint, so the
        // button is sized and centered again at each layout. The extra 16 by 8 is room around the
        // text.
        const QSize size = button->sizeHint() + QSize(16, 8);
        button->setGeometry((strip->width() - size.width()) / 2, (strip->height() - size.height()) / 2, size.width(),
                            size.height());
    }
    // Sections and tables may have moved without any change of the scroll value, so the visible
    // bands are worked out again here.
    updateVisibleRows();
}

void SearchResultsViewController::updateVisibleRows()
{
    const int top = scrollPosition();
    const int bottom = top + m_scrollView->viewport()->height();
    // Each table sees the page's visible band, cut to the part its section does not clip.
    const auto band = [top, bottom](ResultTableView *table, QWidget *section) {
        // The page position is converted to the table's own coordinates. With a section at 500,
        // 300 high, its table at 40 and a view from 600 to 1000, the table top is 540 and the band
        // runs from 60 to 260, as the section ends at 800. For a section out of view the bottom
        // does not exceed the top, which makes the band empty.
        const int tableTop = section->y() + table->y();
        const int visibleTop = std::max(top, section->y()) - tableTop;
        const int visibleBottom = std::min(bottom, section->y() + section->height()) - tableTop;
        table->setVisibleRange(visibleTop, visibleBottom);
    };
    band(m_searchHeaderTable, m_trackResultView);
    band(m_searchResultTrackTable, m_trackResultView);
    band(m_searchPandoraHeaderTable, m_pandoraResultView);
    band(m_searchResultPandoraTable, m_pandoraResultView);
}

// ---- navigation -----------------------------------------------------------------------------

int SearchResultsViewController::scrollPosition() const
{
    return m_scrollView->verticalScrollBar()->value();
}

// Where each section starts on the page as laid out: a cut section's "show more" strip stands
// between it and the next gap, so it counts too (0 when the section is not cut).
qreal SearchResultsViewController::albumsOffset() const
{
    return m_c.trackViewHeightConstraint + m_c.trackShowMoreViewHeightConstraint + m_c.albumViewTopConstraint;
}

qreal SearchResultsViewController::pandoraOffset() const
{
    return albumsOffset() + m_c.albumViewHeightConstraint + m_c.albumShowMoreViewHeightConstraint
        + m_c.pandoraViewTopConstraint;
}

void SearchResultsViewController::setNavState(SearchResultNavViewState state)
{
    // Every assignment marks the state's button again, also one that repeats the state.
    if (m_navView->state() == state)
        m_navView->updateViewForState();
    else
        m_navView->setState(state);
}

// The offset is read from m_c at the time of the click, so it includes sections that have been
// expanded since the last search.
void SearchResultsViewController::searchResultNavViewButtonSelected(SearchResultNavViewButtonType type)
{
    qreal offset = songsOffset();
    if (type == SearchResultNavViewButtonType::Album)
        offset = albumsOffset();
    else if (type == SearchResultNavViewButtonType::Pandora)
        offset = pandoraOffset();
    animateScrollToPoint(int(offset));
}

// Starts from the current position, so a click during a running scroll turns it smoothly towards
// the new target. The timer goes on until stepScrollAnimation() reaches the end or jumpToSection()
// stops it.
void SearchResultsViewController::animateScrollToPoint(int scrollValue)
{
    m_scrollFrom = scrollPosition();
    m_scrollTo = scrollValue;
    m_scrollStartMs = Scheduler::current().nowMs();
    m_scrollTimer.start(kScrollFrameMs, true, this, [this] { stepScrollAnimation(); });
}

void SearchResultsViewController::stepScrollAnimation()
{
    // Progress follows the clock and not the number of frames, so late or dropped frames make the
    // movement coarser but not longer.
    const double t = double(Scheduler::current().nowMs() - m_scrollStartMs) / kScrollAnimationMs;
    if (t >= 1.0) {
        m_scrollTimer.stop();
        // The last step sets the target itself, so no rounding from the eased steps remains.
        scrollToValue(m_scrollTo);
        return;
    }
    // Ease in and out.
    const double eased = t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
    // The curve meets in the middle, where both halves give 0.5. Going from 100 to 500, a quarter
    // of the time gives 0.125 and position 150, and three quarters give 0.875 and position 450.
    scrollToValue(m_scrollFrom + int(std::lround((m_scrollTo - m_scrollFrom) * eased)));
}

void SearchResultsViewController::scrollToValue(int value)
{
    // The bar clamps the value to its range, so a section near the end of the page may stop below
    // the top of the view. Setting the value triggers no slider action, so the valueChanged
    // handler refreshes the rows but does not call scrollBarMoved().
    m_scrollView->verticalScrollBar()->setValue(value);
}

void SearchResultsViewController::searchResultWantsToScroll(QWheelEvent *event)
{
    // Passes the wheel event to the viewport so that the page as a whole scrolls. sendEvent()
    // delivers it at once and does not take ownership.
    QCoreApplication::sendEvent(m_scrollView->viewport(), event);
}

void SearchResultsViewController::showTracksResultView()
{
    jumpToSection(&SearchResultsViewController::songsOffset);
}

void SearchResultsViewController::showAlbumsResultView()
{
    jumpToSection(&SearchResultsViewController::albumsOffset);
}

void SearchResultsViewController::showPandoraResultView()
{
    jumpToSection(&SearchResultsViewController::pandoraOffset);
}

void SearchResultsViewController::jumpToSection(SectionOffset offset)
{
    // An animation left running would pull the page away from the section with its next step.
    m_scrollTimer.stop();
    // The panel's "see more" reaches this page before the shell shows the main window: a
    // scroll now would be clamped to the top of a page that has not been laid out.
    if (!isVisible()) {
        // What is stored is the method, not its result: the offset is worked out after the layout
        // that viewWillAppear() posts. A later request replaces an earlier one.
        m_pendingJump = offset;
        return;
    }
    m_pendingJump = nullptr;
    scrollToValue(int((this->*offset)()));
}

// Chooses the navigation button from what is in view, using the heights in m_c and the viewport,
// so it must run after the layout. With no results the state is left alone, and with a single kind
// of result that kind is marked wherever the page is scrolled to.
void SearchResultsViewController::updateNavViewForScroll()
{
    const qsizetype tracks = searchController().searchTracks().size();
    const qsizetype albums = searchController().searchAlbums().size();
    const qsizetype pandora = searchController().searchPandora().size();
    const int kinds = (tracks > 0) + (albums > 0) + (pandora > 0);
    if (kinds == 0)
        return;
    if (kinds == 1) {
        setNavState(tracks > 0 ? SearchResultNavViewState::Songs
                               : albums > 0 ? SearchResultNavViewState::Albums : SearchResultNavViewState::Pandora);
        return;
    }
    // The page's sections as laid out (strips and gaps between them), and the part in view.
    const Span songs{0, m_c.trackViewHeightConstraint};
    const Span albumsSpan{songs.bottom() + m_c.trackShowMoreViewHeightConstraint + m_c.albumViewTopConstraint,
                          m_c.albumViewHeightConstraint};
    const Span pandoraSpan{albumsSpan.bottom() + m_c.albumShowMoreViewHeightConstraint + m_c.pandoraViewTopConstraint,
                           m_c.pandoraViewHeightConstraint};
    const Span visible{qreal(scrollPosition()), qreal(m_scrollView->viewport()->height())};
    const auto contains = [&visible](const Span &span) {
        // True only when the whole section is in view; edges that touch the edges of the view
        // still count.
        return span.top >= visible.top && span.bottom() <= visible.bottom();
    };
    const qreal hT = overlap(visible, songs);
    const qreal hA = overlap(visible, albumsSpan);
    const qreal hP = overlap(visible, pandoraSpan);
    // A section wholly in view goes first, tracks before Pandora, even if the albums fill more of
    // the view. Otherwise tracks and then Pandora are each compared with the albums only. With a
    // view from 100 to 700, tracks from 0 to 300 and albums from 320 to 800, the overlaps are 200
    // and 380, so Albums is marked. If no test holds, as when tracks and albums show equally much
    // and Pandora no more, the old state stays. The count checks keep an empty section from being
    // chosen.
    if (tracks > 0 && contains(songs))
        setNavState(SearchResultNavViewState::Songs);
    else if (pandora > 0 && contains(pandoraSpan))
        setNavState(SearchResultNavViewState::Pandora);
    else if (tracks > 0 && hA < hT)
        setNavState(SearchResultNavViewState::Songs);
    else if (pandora > 0 && hA < hP)
        setNavState(SearchResultNavViewState::Pandora);
    else if (albums > 0 && hT < hA)
        setNavState(SearchResultNavViewState::Albums);
}
