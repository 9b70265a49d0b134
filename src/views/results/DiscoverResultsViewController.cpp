/*
 * Shows two album sections on one scrolling page, one related to the current artist and one to the
 * favourites, with a loading view and a splash view shared by both. A new list for a section
 * replaces its possible albums; sourceCheck then sorts them into shown and waiting ones, and the
 * section's update method sizes and fills its grid. A change of sources or of the server link
 * rebuilds both sections, and musicItemUpdated moves single albums from waiting to shown. Heights
 * build up in a fixed order: grid, section, content. Each step reads what the one before it
 * stored, and applyLayout places the widgets from those numbers.
 */
#include "views/results/DiscoverResultsViewController.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "views/cells/AlbumCollectionView.h"
#include "views/cells/ResultPlayRequests.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MolloLoadingView.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/results/DiscoverSection.h"
#include "views/results/DiscoverSizes.h"
#include "views/results/ResultPage.h"

#include <QLabel>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The functions fill Lists by position, so exchanging two of the same type would still compile but
// feed the wrong section. The controller is looked up at each call and not held.
DiscoverResultsViewController::Lists searchControllerLists()
{
    return {[] { return SearchController::sharedController().currentRelatedAlbums(); },
            [] { return SearchController::sharedController().favoriteRelatedAlbums(); },
            [] { return SearchController::sharedController().currentRelatedAlbumsArtistName(); },
            [] { SearchController::sharedController().refreshRelatedArtists(true); },
            [] { SearchController::sharedController().refreshFavoriteArtists(true); }};
}

// Source types are bit sets: one source in common with the available ones is enough.
bool playable(const AlbumPtr &album, ItemSourceType available)
{
    return (album->sourceType() & available) != ItemSourceType::None;
}

bool holds(const QList<AlbumPtr> &albums, const AlbumPtr &album)
{
    return std::find(albums.begin(), albums.end(), album) != albums.end();
}

} // namespace

// Widgets created later lie above their earlier siblings, so the loading view covers the splash
// view and both cover the scroll view. The sections stay hidden until their first update shows
// them.
DiscoverResultsViewController::DiscoverResultsViewController(QWidget *parent)
    : ResultsViewController(parent)
    , m_lists(searchControllerLists())
{
    // The scene: the scroll view with the title and the two sections on its page, the loading
    // and splash views over it (both hidden at first).
    m_scrollView = ResultPage::make(this, &m_contentView);
    m_titleLabel = new QLabel(QStringLiteral("Discover"), m_contentView);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_current = new DiscoverSection(new DiscoverCurrentCollectionView, m_contentView);
    m_favorite = new DiscoverSection(new DiscoverFavoriteCollectionView, m_contentView);

    m_splashView = new QWidget(this);
    m_splashLabel = ResultPage::makeSplashLabel(
        m_splashView, QStringLiteral("Play some music or like a few songs to discover related albums"));
    m_splashView->hide();
    m_loadingView = new MolloLoadingView(this);
    m_loadingView->hide();

    // awakeFromNib
    m_availableSources = ResultPlayRequests::current().availableSources();

    // viewDidLoad. Every grid's tile is the search grid's size; each grid makes its own kind.
    m_itemSize = SearchCollectionViewItem::kTileSize;
    m_current->grid()->setItemSize(m_itemSize);
    m_favorite->grid()->setItemSize(m_itemSize);
    // Kept because updateCurrentRelatedAlbumsView sets the gap to 0 while the current section is
    // empty and needs the value back afterwards.
    m_defaultSectionGap = m_sectionGap;
    m_current->hide();
    m_favorite->hide();
    m_scrollView->setMouseOverScrollViewDelegate(this);
    m_refreshButtonDefaultLeading = DiscoverSection::kRefreshButtonDefaultLeading;
    m_current->animateButtonLeading(m_refreshButtonDefaultLeading);
    m_favorite->animateButtonLeading(m_refreshButtonDefaultLeading);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(SearchController::kUpdatedCurrentRelatedNotification),
                       [this](const Notification &) { shouldUpdateCurrentRelatedAlbums(); });
    center.addObserver(this, QLatin1String(SearchController::kUpdatedFavoriteRelatedNotification),
                       [this](const Notification &) { shouldUpdateFavoriteRelatedAlbums(); });
    center.addObserver(this, QLatin1String(SocketController::kServerConnectionChangedNotification),
                       [this](const Notification &) { serverConnectionChanged(); });
    center.addObserver(this, QLatin1String(PlayerController::kAvailableSourcesChangedNotification),
                       [this](const Notification &) { updateAvailableSources(); });
    ResultPage::setSplashText(m_splashLabel, m_splashLabel->text());
    m_splashLabel->setWordWrap(true);
    const QColor grey = QColor::fromRgbF(0.729, 0.729, 0.729, 1.0);
    for (HoverTextButton *button : {refreshCurrentButton(), refreshFavoriteButton()}) {
        button->setOffColor(grey);
        button->setDrawColor(grey);
        button->toggleTextColor();
    }
    connect(refreshCurrentButton(), &QAbstractButton::clicked, this, [this] { selectedCurrentRefreshButton(); });
    connect(refreshFavoriteButton(), &QAbstractButton::clicked, this, [this] { selectedFavoriteRefreshButton(); });
    applyLayout();
}

DiscoverResultsViewController::~DiscoverResultsViewController()
{
    // The observers registered in the constructor capture this and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QList<AlbumPtr> DiscoverResultsViewController::currentRelatedAlbums() const { return m_current->shown; }
QList<AlbumPtr> DiscoverResultsViewController::favoriteRelatedAlbums() const { return m_favorite->shown; }

const QList<AlbumPtr> &DiscoverResultsViewController::possibleCurrentRelatedAlbums() const
{
    return m_current->possible;
}

const QList<AlbumPtr> &DiscoverResultsViewController::possibleFavoriteRelatedAlbums() const
{
    return m_favorite->possible;
}

const QList<AlbumPtr> &DiscoverResultsViewController::processingCurrentRelatedAlbums() const
{
    return m_current->processing;
}

const QList<AlbumPtr> &DiscoverResultsViewController::processingFavoriteRelatedAlbums() const
{
    return m_favorite->processing;
}

DiscoverCurrentCollectionView *DiscoverResultsViewController::currentRelatedCollectionView() const
{
    // The cast holds because the constructor builds this section around a
    // DiscoverCurrentCollectionView; a change there has to be made here too. The same goes for the
    // favourite grid below.
    return static_cast<DiscoverCurrentCollectionView *>(m_current->grid());
}

DiscoverFavoriteCollectionView *DiscoverResultsViewController::favoriteRelatedCollectionView() const
{
    return static_cast<DiscoverFavoriteCollectionView *>(m_favorite->grid());
}

QLabel *DiscoverResultsViewController::currentRelatedHeaderLabel() const { return m_current->headerLabel(); }
QLabel *DiscoverResultsViewController::favoriteRelatedHeaderLabel() const { return m_favorite->headerLabel(); }
HoverTextButton *DiscoverResultsViewController::refreshCurrentButton() const { return m_current->refreshButton(); }
HoverTextButton *DiscoverResultsViewController::refreshFavoriteButton() const { return m_favorite->refreshButton(); }

bool DiscoverResultsViewController::currentRelatedLoading() const { return m_current->loading; }
bool DiscoverResultsViewController::favoriteRelatedLoading() const { return m_favorite->loading; }
void DiscoverResultsViewController::setCurrentRelatedLoading(bool loading) { setLoading(*m_current, loading); }
void DiscoverResultsViewController::setFavoriteRelatedLoading(bool loading) { setLoading(*m_favorite, loading); }

// The loading flag belongs to the section, but the loading view is shared: the first section to
// finish hides it, even if the other is still waiting for its list.
void DiscoverResultsViewController::setLoading(DiscoverSection &section, bool loading)
{
    // Every assignment shows or hides, also of the value held.
    section.loading = loading;
    if (loading)
        showLoadingView();
    else
        hideLoadingView();
}

// Each section is judged by itself: one without a list starts loading and asks for a refresh, one
// that has a list is not fetched again. The refresh functions are tested when the posted call
// runs, since calling an empty std::function throws.
void DiscoverResultsViewController::viewWillAppear()
{
    if (m_current->possible.isEmpty()) {
        setCurrentRelatedLoading(true);
        MainThread::post(this, [this] {
            if (m_lists.refreshRelatedArtists)
                m_lists.refreshRelatedArtists();
        });
    }
    if (m_favorite->possible.isEmpty()) {
        setFavoriteRelatedLoading(true);
        MainThread::post(this, [this] {
            if (m_lists.refreshFavoriteArtists)
                m_lists.refreshFavoriteArtists();
        });
    }
    // Runs before the posted fit, which needs the grid widths laid out here to compute the
    // heights.
    adjustMaxWidthConstraints();
    MainThread::post(this, [this] { adjustContentToFitWindow(); });
}

void DiscoverResultsViewController::serverConnectionChanged()
{
    ResultPage::lookUpITunesAgain(m_current->possible + m_favorite->possible);
    processCurrentRelatedAlbums();
    processFavoriteRelatedAlbums();
}

// Both sections are tried, with no early return, because the same album can wait in both and has
// to join each grid.
void DiscoverResultsViewController::musicItemUpdated(MusicItem *item)
{
    if (takeUpdatedAlbum(*m_current, item))
        updateCurrentRelatedAlbumsView();
    if (takeUpdatedAlbum(*m_favorite, item))
        updateFavoriteRelatedAlbumsView();
}

// Returns true only when the album was added to the section's grid, which is the caller's sign to
// lay the section out again. An album that can be played now stops waiting in either case, but one
// that left the possible list or is already shown is not added.
bool DiscoverResultsViewController::takeUpdatedAlbum(DiscoverSection &section, MusicItem *item)
{
    const auto match = std::find_if(section.processing.begin(), section.processing.end(),
                                    [this, item](const AlbumPtr &album) {
                                        return album.get() == item && playable(album, m_availableSources);
                                    });
    if (match == section.processing.end())
        return false;
    // Keeps the album after erase has invalidated the iterator.
    const AlbumPtr album = *match;
    section.processing.erase(match);
    if (!holds(section.possible, album) || holds(section.shown, album))
        return false;
    setShownAlbums(section, section.shown + QList<AlbumPtr>{album});
    return true;
}

void DiscoverResultsViewController::updateAvailableSources()
{
    // sourceCheck filters by this stored value, so it is renewed before either section is rebuilt.
    m_availableSources = ResultPlayRequests::current().availableSources();
    processCurrentRelatedAlbums();
    processFavoriteRelatedAlbums();
}

void DiscoverResultsViewController::shouldUpdateCurrentRelatedAlbums()
{
    // The new list replaces the old one whole. Without a list function the section gets an empty
    // list and collapses.
    m_current->possible = m_lists.currentRelatedAlbums ? m_lists.currentRelatedAlbums() : QList<AlbumPtr>();
    processCurrentRelatedAlbums();
}

void DiscoverResultsViewController::processCurrentRelatedAlbums()
{
    // Emptied first, so that the rebuild follows the order of the possible list and drops albums
    // that can no longer be played; sourceCheck itself only adds to what is shown.
    setShownAlbums(*m_current, {});
    sourceCheckCurrentRelatedAlbums();
    updateCurrentRelatedAlbumsView();
}

void DiscoverResultsViewController::sourceCheckCurrentRelatedAlbums()
{
    sourceCheck(*m_current);
}

void DiscoverResultsViewController::shouldUpdateFavoriteRelatedAlbums()
{
    m_favorite->possible = m_lists.favoriteRelatedAlbums ? m_lists.favoriteRelatedAlbums() : QList<AlbumPtr>();
    processFavoriteRelatedAlbums();
}

void DiscoverResultsViewController::processFavoriteRelatedAlbums()
{
    setShownAlbums(*m_favorite, {});
    sourceCheckFavoriteRelatedAlbums();
    updateFavoriteRelatedAlbumsView();
}

void DiscoverResultsViewController::sourceCheckFavoriteRelatedAlbums()
{
    sourceCheck(*m_favorite);
}

// Splits the section's possible albums by what can be played now, keeping their order and dropping
// repeats. If A is playable and B is not, the list A, B, A gives A as shown and B as waiting.
void DiscoverResultsViewController::sourceCheck(DiscoverSection &section)
{
    // Albums waiting since an earlier check are let go first: none waits twice, and those of a
    // replaced list no longer report to the view (unless the other section still waits for it).
    for (const AlbumPtr &album : std::as_const(section.processing)) {
        // Both sections register the same delegate, this view, so clearing it for one section
        // would also cut off the other if it waits for the same album.
        DiscoverSection &other = &section == m_current ? *m_favorite : *m_current;
        if (album->delegate() == this && !holds(other.processing, album))
            album->setDelegate<DiscoverResultsViewController>(nullptr);
    }
    section.processing.clear();
    QList<AlbumPtr> shown = section.shown;
    for (const AlbumPtr &album : std::as_const(section.possible)) {
        if (playable(album, m_availableSources)) {
            if (!holds(shown, album))
                shown << album;
        } else if (!holds(section.processing, album)) {
            album->setDelegate(this);
            section.processing << album;
        }
    }
    // Assigned once after the loop, so the change signal is not emitted for each album.
    setShownAlbums(section, shown);
}

// The header height and the grid height must be set before resizeCurrentRelatedView, which adds
// them up. The last resizeContentView is more than a repeat: the one inside hideLoadingView runs
// while the loading view still counts as shown and keeps the splash view hidden, so this one
// decides whether the splash appears.
void DiscoverResultsViewController::updateCurrentRelatedAlbumsView()
{
    DiscoverSection &section = *m_current;
    if (!section.shown.isEmpty()) {
        section.headerHeight = DiscoverSection::kDefaultHeaderHeight;
        // Also puts the normal title back after a refresh has replaced the header's text.
        resizeCurrentRelatedCollectionView();
        m_sectionGap = m_defaultSectionGap;
    } else {
        // The section collapses and the gap above the favourite section closes.
        section.gridHeight = 0;
        section.headerHeight = 0;
        m_sectionGap = 0;
    }
    resizeCurrentRelatedView();
    section.grid()->setContent(section.shown);
    setCurrentRelatedLoading(false);
    section.show();
    resizeContentView();
}

// Works like its counterpart for the current section but leaves m_sectionGap alone: the gap lies
// between the two sections and depends on whether the upper one shows albums.
void DiscoverResultsViewController::updateFavoriteRelatedAlbumsView()
{
    DiscoverSection &section = *m_favorite;
    if (!section.shown.isEmpty()) {
        section.headerHeight = DiscoverSection::kDefaultHeaderHeight;
        resizeFavoriteRelatedCollectionView();
    } else {
        section.gridHeight = 0;
        section.headerHeight = 0;
    }
    resizeFavoriteRelatedView();
    section.grid()->setContent(section.shown);
    setFavoriteRelatedLoading(false);
    section.show();
    resizeContentView();
}

void DiscoverResultsViewController::showLoadingView()
{
    // Once a loading phase has ended, the view is not shown again; later refreshes are announced
    // by the section's header text instead.
    if (!m_loadingView->isHidden() || m_initialLoadComplete)
        return;
    m_splashView->hide();
    m_loadingView->show();
    m_loadingView->startAnimating();
    resizeContentView();
}

void DiscoverResultsViewController::hideLoadingView()
{
    if (m_loadingView->isHidden())
        return;
    m_loadingView->stopAnimating();
    // Runs before the loading view is hidden, so resizeContentView still keeps the splash view
    // away. A caller that ends loading has to call resizeContentView again afterwards to get the
    // splash for an empty page.
    resizeContentView();
    m_loadingView->hide();
    // Set only after the early return above, so ending a load that never showed the loading view
    // does not count as the initial one.
    m_initialLoadComplete = true;
}

void DiscoverResultsViewController::selectedCurrentRefreshButton()
{
    refreshSection(*m_current, m_lists.refreshRelatedArtists);
}

void DiscoverResultsViewController::selectedFavoriteRefreshButton()
{
    refreshSection(*m_favorite, m_lists.refreshFavoriteArtists);
}

// Empties the section's grid at once and asks for a new list on a later turn. The possible list is
// kept until the answer replaces it. A second click while the section is loading is ignored.
void DiscoverResultsViewController::refreshSection(DiscoverSection &section, const std::function<void()> &refresh)
{
    if (section.loading)
        return;
    const bool current = &section == m_current;
    setLoading(section, true);
    setShownAlbums(section, {});
    section.gridHeight = 0;
    section.grid()->setContent({});
    if (current) {
        // These calls renew the section's height without albums and also write the normal title.
        // The refreshing text is therefore set after the whole layout; set earlier, it would be
        // overwritten.
        resizeCurrentRelatedCollectionView();
        resizeCurrentRelatedView();
    } else {
        resizeFavoriteRelatedCollectionView();
        resizeFavoriteRelatedView();
    }
    adjustMaxWidthConstraints();
    // The current grid's refresh fits the whole content again; the favourite grid's only the
    // content height (it leaves the other header's text alone).
    if (current)
        adjustContentToFitWindow();
    else
        resizeContentView();
    // The header keeps its height: the text shows only where the grid showed albums.
    section.headerLabel()->setText(QLatin1String(kRefreshingTitle));
    // refresh is captured by value, since the parameter is only a reference to a member of m_lists
    // that could be replaced before the posted call runs.
    MainThread::post(this, [refresh] {
        if (refresh)
            refresh();
    });
}

// The page moves under a resting pointer, so both grids and both buttons, which scroll with it,
// work out their hover state again.
void DiscoverResultsViewController::mouseOverScrollViewDidScroll(QWheelEvent *event)
{
    m_current->grid()->hoverForEvent(*event);
    m_favorite->grid()->hoverForEvent(*event);
    refreshCurrentButton()->hoverForEvent(*event);
    refreshFavoriteButton()->hoverForEvent(*event);
}

QString DiscoverResultsViewController::currentRelatedTitle() const
{
    // With no name function, or an empty name, the title is just the prefix.
    const QString artist = m_lists.currentRelatedAlbumsArtistName ? m_lists.currentRelatedAlbumsArtistName() : QString();
    return QLatin1String(kCurrentRelatedTitlePrefix) + artist;
}

// Reads the width from the grid widget, so the width must have been laid out before. It only
// stores the new height: the matching resize method of the section has to follow, to renew
// viewHeight and apply the layout.
void DiscoverResultsViewController::resizeCollectionView(DiscoverSection &section, const QString &title)
{
    section.gridHeight = int(DiscoverSizes::gridHeight(int(section.shown.size()), section.grid()->width(), m_itemSize));
    section.headerLabel()->setText(title);
}

void DiscoverResultsViewController::resizeFavoriteRelatedCollectionView()
{
    resizeCollectionView(*m_favorite, QLatin1String(kFavoriteRelatedTitle));
}

void DiscoverResultsViewController::resizeCurrentRelatedCollectionView()
{
    resizeCollectionView(*m_current, currentRelatedTitle());
}

void DiscoverResultsViewController::resizeFavoriteRelatedView()
{
    m_favorite->viewHeight = m_favorite->headerHeight + m_favorite->gridHeight;
    applyLayout();
}

void DiscoverResultsViewController::resizeCurrentRelatedView()
{
    // applyLayout places the favourite section below this height, so a change here moves that
    // section as well.
    m_current->viewHeight = m_current->headerHeight + m_current->gridHeight;
    applyLayout();
}

// The splash view appears only when both grids are empty and the loading view is hidden. The
// content is never lower than the view: with a height of 700, a need of 500 gives 700 and a need
// of 900 gives 900.
void DiscoverResultsViewController::resizeContentView()
{
    m_splashView->setHidden(!m_current->shown.isEmpty() || !m_favorite->shown.isEmpty());
    if (!m_loadingView->isHidden())
        m_splashView->hide();
    const int needed = kHeaderViewHeight + m_current->viewHeight + m_favorite->viewHeight + m_sectionGap;
    m_contentHeight = std::max(needed, height());
    applyLayout();
}

// Recomputes everything from the bottom up: the grid height first, then the section height made of
// it, and at the end the content height that adds up both sections. It writes both normal titles
// on the way.
void DiscoverResultsViewController::adjustContentToFitWindow()
{
    resizeFavoriteRelatedCollectionView();
    resizeFavoriteRelatedView();
    resizeCurrentRelatedCollectionView();
    resizeCurrentRelatedView();
    resizeContentView();
}

void DiscoverResultsViewController::adjustMaxWidthConstraints()
{
    // Both sections get the same width, and have to, because applyLayout takes the page width and
    // the left edge from the current section alone.
    const int gridWidth = int(DiscoverSizes::gridWidth(width(), maxWidth()));
    m_current->gridWidth = gridWidth;
    m_favorite->gridWidth = gridWidth;
    // Needed before the button positions, which are computed from the width the grid widgets
    // really have.
    applyLayout();
    // Each button's trailing edge 20 points inside the end of its grid's last whole column, at
    // the width just laid out.
    const auto leading = [this](const DiscoverSection &section) {
        return int(DiscoverSizes::refreshButtonLeading(section.grid()->width(), m_itemSize,
                                                       m_refreshButtonDefaultLeading, section.buttonWidth));
    };
    m_favorite->animateButtonLeading(leading(*m_favorite));
    m_current->animateButtonLeading(leading(*m_current));
}

void DiscoverResultsViewController::windowResized()
{
    // Posted to a later turn of the main loop. The widths go first, since the grid heights depend
    // on how many tiles fit in a row.
    MainThread::post(this, [this] {
        adjustMaxWidthConstraints();
        adjustContentToFitWindow();
    });
}

void DiscoverResultsViewController::windowResizing()
{
    windowResized();
}

// Emits the section's signal on every assignment, even of an equal list, so a rebuild is heard
// twice: once for the emptied list and once for the new one.
void DiscoverResultsViewController::setShownAlbums(DiscoverSection &section, const QList<AlbumPtr> &albums)
{
    section.shown = albums;
    if (&section == m_current)
        emit currentRelatedAlbumsChanged();
    else
        emit favoriteRelatedAlbumsChanged();
}

// Only carries stored numbers over to the widgets and computes no heights, so the resize methods
// call it after each change.
void DiscoverResultsViewController::applyLayout()
{
    m_scrollView->setGeometry(rect());
    const int gridWidth = m_current->gridWidth;
    const int pageWidth = std::max(width(), gridWidth);
    m_contentView->resize(pageWidth, m_contentHeight);
    const int x = std::max(0, (pageWidth - gridWidth) / 2);
    m_titleLabel->setGeometry(x + DiscoverSection::kTitleInset, 0, std::max(0, gridWidth - DiscoverSection::kTitleInset),
                              kHeaderViewHeight);
    m_current->move(x, kHeaderViewHeight);
    m_current->applyLayout();
    // With the current section empty its height and the gap are both 0, so the favourite section
    // moves up directly under the title.
    m_favorite->move(x, kHeaderViewHeight + m_current->viewHeight + m_sectionGap);
    m_favorite->applyLayout();
    const QSize loading = m_loadingView->sizeHint();
    m_loadingView->setGeometry(
        QRect(QPoint((width() - loading.width()) / 2, (height() - loading.height()) / 2), loading));
    const QRect splash(0, kHeaderViewHeight, width(), std::max(0, height() - kHeaderViewHeight));
    m_splashView->setGeometry(splash);
    // The bottom is raised by the title's height, as much as the splash view starts below the top,
    // so the centred text stands in the middle of the whole view.
    m_splashLabel->setGeometry(QRect(QPoint(), splash.size()).adjusted(40, 0, -40, -kHeaderViewHeight));
}

void DiscoverResultsViewController::showEvent(QShowEvent *event)
{
    ResultsViewController::showEvent(event);
    // A spontaneous event comes from the window system, such as a restored window, and must not
    // start another fetch.
    if (!event->spontaneous())
        viewWillAppear();
}

void DiscoverResultsViewController::resizeEvent(QResizeEvent *event)
{
    ResultsViewController::resizeEvent(event);
    // Places the widgets for the new size with the stored widths and heights; these are renewed
    // separately by windowResized.
    applyLayout();
}
