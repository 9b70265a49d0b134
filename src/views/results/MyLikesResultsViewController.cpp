/*
 * Shows the favourite tracks as a one-row header table above a track table, both in one scroll
 * view, with a splash text in their place when there are none. The store holds the list and its
 * sort settings, and the tables ask it again at each reload. Each favourite is shown through a
 * Track, taken from m_rowTracks or m_lookUpsInFlight or else newly made, and a new one has its
 * play keys looked up. Heights are computed first and applied next; the part in view is passed to
 * both tables last.
 */
#include "views/results/MyLikesResultsViewController.h"

#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "model/ModelQueues.h"
#include "model/PlayKeyLookup.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "playback/PlayerController.h"
#include "views/cells/ResultPlayRequests.h"
#include "remote/SocketController.h"
#include "views/cells/MainFavoriteSongCell.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MouseOverScrollView.h"

#include <QLabel>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

namespace {

const QColor kSplashColor(0x9a, 0x9a, 0xa0);
constexpr int kSplashPixelSize = 22;
constexpr int kTitlePixelSize = 22;
constexpr int kTitleLeft = 15;

CoreDataController &store()
{
    return CoreDataController::sharedController();
}

QString lookUpKey(const Favorite &favorite)
{
    // The separator keeps the fields apart: name "ab" with album "c" and name "a" with album "bc"
    // would otherwise give one key. A missing field counts as empty, and favourites equal in all
    // three fields share a key and so a Track.
    return favorite.trackName().value_or(QString()) + QChar(0x1f) + favorite.trackAlbum().value_or(QString())
        + QChar(0x1f) + favorite.trackArtist().value_or(QString());
}

} // namespace

MyLikesResultsViewController::MyLikesResultsViewController(QWidget *parent)
    : ResultsViewController(parent)
{
    // The scene comes first because viewDidLoad works on its widgets. The sources are read before
    // a row can be shown, since making a row's track starts look-ups that depend on them.
    buildScene();
    // What the scene's loading would do before the view loads.
    m_availableSources = ResultPlayRequests::current().availableSources();
    viewDidLoad();
}

MyLikesResultsViewController::~MyLikesResultsViewController()
{
    // The notification handlers capture a bare this, so they must be gone before the controller
    // is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MyLikesResultsViewController::buildScene()
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_scrollView = new MouseOverScrollView(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // applyLayout sets the content's size; with a resizable widget the scroll area would impose a
    // size of its own.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent: setWidget puts it into the scroll area, which then owns it.
    m_contentView = new QWidget;
    m_contentView->setAutoFillBackground(true);
    m_contentView->setPalette(white);
    m_scrollView->setWidget(m_contentView);
    // Scrolling changes no geometry, so applyLayout does not run; the tables learn here which of
    // their rows have come into view.
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });

    m_favoritesHeaderLabel = new QLabel(kTitle, m_contentView);
    QFont title = m_favoritesHeaderLabel->font();
    title.setPixelSize(kTitlePixelSize);
    title.setBold(true);
    m_favoritesHeaderLabel->setFont(title);

    m_trackResultView = new QWidget(m_contentView);
    m_favoriteHeaderTable = new ResultTableView(kFavoriteHeaderTableIdentifier, kFavoriteHeaderColumnIdentifier,
                                                m_trackResultView);
    m_favoriteTrackTable = new ResultTableView(kFavoriteTrackTableIdentifier, kFavoriteTrackColumnIdentifier,
                                               m_trackResultView);
    m_favoriteTrackTable->setRowHeight(int(defaultFavoriteTableRowHeight), int(defaultFavoriteTableRowSpacing));
    m_favoriteHeaderTable->setRowHeight(int(m_c.trackHeaderHeightConstraint), 0);
    m_favoriteTrackTable->setDataSource(this);
    m_favoriteHeaderTable->setDataSource(this);
    m_favoriteTrackTable->registerCell(kFavoriteTrackCellIdentifier, [] { return new MainFavoriteSongCell; });
    m_favoriteHeaderTable->registerCell(kFavoriteHeaderCellIdentifier, [] { return new SearchHeaderCell; });

    m_splashView = new QWidget(this);
    m_splashViewLabel = new ClickThroughTextField(m_splashView);
    QFont splash = m_splashViewLabel->font();
    splash.setPixelSize(kSplashPixelSize);
    m_splashViewLabel->setFont(splash);
    m_splashViewLabel->setTextColor(kSplashColor);
    m_splashViewLabel->setText(kSplashMessage);
    // Hidden until updateFavoriteTrackTable has asked the store whether there are favourites.
    m_splashView->hide();
    resize(900, 600);
}

void MyLikesResultsViewController::viewDidLoad()
{
    m_favoriteTrackTable->setMouseOverTableViewDelegate(this);
    m_scrollView->setMouseOverScrollViewDelegate(this);
    registerForNotifications();
    toggleTrackSortButtons();
    // The splash text keeps its font and colour, centred, letters 1.4 apart.
    QFont font = m_splashViewLabel->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, kSplashKerning);
    m_splashViewLabel->setFont(font);
    m_splashViewLabel->setAlignment(Qt::AlignCenter);
    const QString text = m_splashViewLabel->text();
    m_splashViewLabel->setText(QString());
    m_splashViewLabel->setText(text);
}

void MyLikesResultsViewController::viewWillAppear()
{
    // With the cached tracks dropped, the reload makes tracks afresh from the stored favourites
    // and looks their keys up again. A track whose queued look-up is still running is the
    // exception: trackForFavorite finds it in m_lookUpsInFlight.
    m_rowTracks.clear();
    updateFavoriteTrackTable();
    adjustContentToFitWindow();
}

void MyLikesResultsViewController::registerForNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(CoreDataController::kFavoritesUpdateNotification),
                       [this](const auto &) { updateFavoriteTrackTable(); });
    center.addObserver(this, QLatin1String(SocketController::kServerConnectionChangedNotification),
                       [this](const auto &) { serverConnectionChanged(); });
    center.addObserver(this, QLatin1String(PlayerController::kAvailableSourcesChangedNotification),
                       [this](const auto &) { updateAvailableSources(); });
}

void MyLikesResultsViewController::serverConnectionChanged()
{
    // Where the iTunes key is looked up depends on whether a Mac is linked, so tracks filled under
    // the earlier link are dropped before the rows are made again.
    m_rowTracks.clear();
    m_favoriteTrackTable->reloadData();
}

void MyLikesResultsViewController::updateAvailableSources()
{
    // The new sources must be in place before the reload, because the rows made by it start their
    // look-ups with m_availableSources.
    m_availableSources = ResultPlayRequests::current().availableSources();
    m_rowTracks.clear();
    m_favoriteTrackTable->reloadData();
}

void MyLikesResultsViewController::updateFavoriteTrackTable()
{
    // Unlike the two handlers above, this keeps m_rowTracks: a change in the list of favourites
    // does not make the keys already found for the others out of date. The heights are fitted at
    // the end because they follow the new number of rows.
    const bool any = !store().favoriteTracks().isEmpty();
    m_splashView->setVisible(!any);
    m_trackResultView->setVisible(any);
    m_favoriteTrackTable->reloadData();
    m_favoriteHeaderTable->reloadData();
    adjustContentToFitWindow();
}

// ---- rows -------------------------------------------------------------------------------------

int MyLikesResultsViewController::numberOfRowsInTableView(ResultTableView *tableView)
{
    // Both tables have this object as their data source, so the identifier tells them apart. The
    // header has one row while there are favourites and none otherwise, so it comes and goes with
    // the list.
    const QString identifier = tableView ? tableView->identifier() : QString();
    if (identifier == kFavoriteTrackTableIdentifier)
        return int(store().favoriteTracks().size());
    if (identifier == kFavoriteHeaderTableIdentifier)
        return store().favoriteTracks().isEmpty() ? 0 : 1;
    return 0;
}

QWidget *MyLikesResultsViewController::viewForRow(ResultTableView *, const QString &columnIdentifier, int row)
{
    if (columnIdentifier == kFavoriteTrackColumnIdentifier) {
        // One copy of the list serves both the range check and the access. A row number beyond its
        // end, as when the list has become shorter, gets no view.
        const QList<FavoritePtr> favorites = store().favoriteTracks();
        if (row < 0 || row >= favorites.size())
            return nullptr;
        return makeTrackCell(trackForFavorite(favorites.at(row)));
    }
    if (columnIdentifier == kFavoriteHeaderColumnIdentifier) {
        // A header made again keeps the arrows of the one it replaces.
        const QPointer<SearchHeaderCell> previous = m_searchHeaderCell;
        // The arrows are copied out before makeView is called, so they hold even if it hands back
        // the same cell.
        HoverTextButtonArrowType arrows[3] = {HoverTextButtonArrowType::None, HoverTextButtonArrowType::None,
                                              HoverTextButtonArrowType::None};
        if (previous) {
            arrows[0] = previous->nameButton()->arrowType();
            arrows[1] = previous->artistButton()->arrowType();
            arrows[2] = previous->albumButton()->arrowType();
        }
        m_searchHeaderCell =
            qobject_cast<SearchHeaderCell *>(m_favoriteHeaderTable->makeView(kFavoriteHeaderCellIdentifier));
        if (!m_searchHeaderCell)
            return nullptr;
        m_searchHeaderCell->setDelegate(this);
        if (previous) {
            m_searchHeaderCell->nameButton()->setArrowType(arrows[0]);
            m_searchHeaderCell->artistButton()->setArrowType(arrows[1]);
            m_searchHeaderCell->albumButton()->setArrowType(arrows[2]);
        }
        return m_searchHeaderCell;
    }
    return nullptr;
}

std::shared_ptr<Track> MyLikesResultsViewController::trackForFavorite(const std::shared_ptr<Favorite> &favorite)
{
    const QString key = lookUpKey(*favorite);
    // A row made again (a reload after a save, a sort, a row scrolled back into view) shows the
    // track its favourite's look-ups fill: a fresh track would start without the keys found,
    // and the look-ups are not run again for it.
    std::shared_ptr<Track> track = m_rowTracks.value(key);
    // After m_rowTracks has been cleared, a running look-up still fills the track it was started
    // with. Showing that same track lets its keys reach the row and saves a second look-up for the
    // favourite.
    if (!track)
        track = m_lookUpsInFlight.value(key);
    if (track) {
        m_rowTracks.insert(key, track);
        // The store may hand out a new record for the same favourite after a fetch.
        track->setFavorite(favorite);
        return track;
    }
    track = makeTrackForFavorite(favorite);
    m_rowTracks.insert(key, track);
    startLookUps(track, key);
    return track;
}

std::shared_ptr<Track> MyLikesResultsViewController::makeTrackForFavorite(const std::shared_ptr<Favorite> &favorite)
{
    const QString name = favorite->trackName().value_or(QString());
    const std::shared_ptr<Track> track = Track::UnknownTrack(name, name, favorite->trackAlbum().value_or(QString()),
                                                             favorite->trackArtist().value_or(QString()), 0, false, 0);
    // The stored iTunes key is not trusted: the library or the linked Mac is asked afresh.
    track->setSpotifyPlayKey(favorite->spotifyPlayKey());
    track->setRdioPlayKey(favorite->rdioPlayKey());
    // The source types set here are what startLookUps tests: a stored Spotify key means Spotify
    // alone gives no reason for a remote look-up. Rdio is asked whenever it is available, stored
    // key or not.
    if (track->spotifyPlayKey())
        track->insertSourceType(ItemSourceType::Spotify);
    if (track->rdioPlayKey())
        track->insertSourceType(ItemSourceType::Rdio);
    track->setFavorite(favorite);
    return track;
}

void MyLikesResultsViewController::startLookUps(const std::shared_ptr<Track> &track, const QString &key)
{
    // A local copy goes to the queue, so the task does not read m_availableSources while the main
    // thread may be changing it. As an example, take Spotify alone available and a track with a
    // Spotify key but no iTunes type: wantsRemote is false and wantsITunes true. With a linked Mac
    // the question is asked at once and nothing is queued; without one a task is queued for the
    // library.
    const ItemSourceType sources = m_availableSources;
    const bool wantsRemote = (sources.contains(ItemSourceType::Spotify) && !track->isTrackType(ItemSourceType::Spotify))
        || sources.contains(ItemSourceType::Rdio);
    const bool wantsITunes = !track->isTrackType(ItemSourceType::iTunes);
    if (!wantsRemote && !wantsITunes)
        return;
    // The linked Mac's answer comes by the link, so that question is asked here; the library
    // walk and the catalogue search block, so they run on the play-key queue.
    const bool linked = PlayKeyLookup::remotePlayerPresent();
    if (linked && wantsITunes) {
        // Its answer comes whenever it comes, into this track.
        track->getFavoritesiTunesPlayKey();
    }
    // The iTunes question has already been sent, so with no service to ask there is no work left
    // for the queue.
    if (!wantsRemote && linked)
        return;
    // Entered before the task is queued, so the removal that the task posts cannot come before the
    // entry.
    m_lookUpsInFlight.insert(key, track);
    // The controller may be destroyed while the task waits or runs, so the task holds a guarded
    // pointer to it and tests that on the main thread. The track is shared, so it stays alive for
    // the look-ups whatever becomes of the view.
    QPointer<MyLikesResultsViewController> self(this);
    ModelQueues::kPlayKeyQueue().async([self, track, key, sources, linked, wantsITunes] {
        track->getRemotePlayKeys(sources);
        if (!linked && wantsITunes)
            track->getFavoritesiTunesPlayKey();
        // The map has no lock, so its entry is removed on the main thread, where the rows are
        // made. The track itself stays in m_rowTracks if it is there.
        MainThread::post([self, key] {
            if (self)
                self->m_lookUpsInFlight.remove(key);
        });
    });
}

MainFavoriteSongCell *MyLikesResultsViewController::makeTrackCell(const std::shared_ptr<Track> &track)
{
    auto *cell = qobject_cast<MainFavoriteSongCell *>(m_favoriteTrackTable->makeView(kFavoriteTrackCellIdentifier));
    if (!cell)
        return nullptr;
    // Labels, the icons by service and availability, the alert, the heart on; the row becomes
    // the track's delegate. The gaps follow the track's types, not which icons show.
    cell->fill(track);
    cell->setGapsByTrackTypes(WindowSongCell::kDefaultIconSpacing);
    return cell;
}

// ---- sorting ----------------------------------------------------------------------------------

void MyLikesResultsViewController::sortBy(int option)
{
    const auto chosen = FavoriteTrackSortOptions(option);
    CoreDataController &controller = store();
    // Choosing the current column again turns the direction round; another column starts
    // ascending. From artist ascending, artist gives artist descending, and name then gives name
    // ascending. The comparison needs the old option, so the direction is set before the option
    // is.
    controller.setFavoriteTrackSortAscending(controller.favoriteTrackSortOption() == chosen
                                                 ? !controller.favoriteTrackSortAscending()
                                                 : true);
    controller.setFavoriteTrackSortOption(chosen);
    // The arrow is derived from the store, so this has to follow both settings. The reload then
    // finds each row's track by its key, whatever its new position.
    toggleTrackSortButtons();
    m_favoriteTrackTable->reloadData();
}

void MyLikesResultsViewController::searchHeaderNameSelected()
{
    sortBy(int(FavoriteTrackSortOptions::TrackName));
}

void MyLikesResultsViewController::searchHeaderArtistSelected()
{
    sortBy(int(FavoriteTrackSortOptions::ArtistName));
}

void MyLikesResultsViewController::searchHeaderAlbumSelected()
{
    sortBy(int(FavoriteTrackSortOptions::AlbumName));
}

void MyLikesResultsViewController::resetTrackSortButtons()
{
    // The cell is made when the header table asks for its row, so until then there are no arrows
    // to clear.
    if (!m_searchHeaderCell)
        return;
    m_searchHeaderCell->nameButton()->setArrowType(HoverTextButtonArrowType::None);
    m_searchHeaderCell->artistButton()->setArrowType(HoverTextButtonArrowType::None);
    m_searchHeaderCell->albumButton()->setArrowType(HoverTextButtonArrowType::None);
}

void MyLikesResultsViewController::toggleTrackSortButtons()
{
    // Clearing all three first leaves one arrow at most, whichever column had it before.
    resetTrackSortButtons();
    if (!m_searchHeaderCell)
        return;
    // The name button is the fallback: it gets the arrow for an option that is neither album nor
    // artist.
    HoverTextButton *button = m_searchHeaderCell->nameButton();
    if (store().favoriteTrackSortOption() == FavoriteTrackSortOptions::AlbumName)
        button = m_searchHeaderCell->albumButton();
    else if (store().favoriteTrackSortOption() == FavoriteTrackSortOptions::ArtistName)
        button = m_searchHeaderCell->artistButton();
    // Ascending order is shown by the down arrow, descending by the up arrow.
    button->setArrowType(store().favoriteTrackSortAscending() ? HoverTextButtonArrowType::Down
                                                              : HoverTextButtonArrowType::Up);
}

// ---- hover ------------------------------------------------------------------------------------

void MyLikesResultsViewController::mouseOverRow(int row, MouseOverTableView *tableView)
{
    // The old highlight is cleared before a new one is set, so at most one row is lit even when
    // the pointer jumps from row to row. Row −1 stands for no row and leaves all of them unlit.
    unhighlightAllViews(tableView);
    if (row == -1 || tableView != m_favoriteTrackTable)
        return;
    if (auto *cell = qobject_cast<SearchResultCell *>(m_favoriteTrackTable->viewAtRow(row)))
        cell->setHighlighted(true);
}

void MyLikesResultsViewController::mouseOverNothing(MouseOverTableView *tableView)
{
    unhighlightAllViews(tableView);
}

// Only the rows the table has: the others have no view to clear.
void MyLikesResultsViewController::unhighlightAllViews(MouseOverTableView *tableView)
{
    if (tableView != m_favoriteTrackTable)
        return;
    for (int row : m_favoriteTrackTable->realisedRows()) {
        if (auto *cell = qobject_cast<SearchResultCell *>(m_favoriteTrackTable->viewAtRow(row))) {
            cell->setHighlighted(false);
            cell->updateUI();
        }
    }
}

void MyLikesResultsViewController::mouseOverScrollViewDidScroll(QWheelEvent *event)
{
    // Scrolling moves the rows under a pointer that may itself be still, so no mouse move need
    // arrive. The wheel event is passed on for the table and the header buttons to work out their
    // hover state again.
    m_favoriteTrackTable->hoverForEvent(*event);
    if (m_searchHeaderCell) {
        m_searchHeaderCell->nameButton()->hoverForEvent(*event);
        m_searchHeaderCell->artistButton()->hoverForEvent(*event);
        m_searchHeaderCell->albumButton()->hoverForEvent(*event);
    }
}

// ---- heights and layout -----------------------------------------------------------------------

void MyLikesResultsViewController::adjustContentToFitWindow()
{
    // Each height builds on the one before it. Say the rows take 400, the track header 30 and the
    // title area 60: the track view is 430 and the content 490, which a view 600 high raises to
    // 600. With no favourites the content still fills the view.
    const qsizetype n = store().favoriteTracks().size();
    m_c.trackTableHeightConstraint = m_favoriteTrackTable->heightForRows(n);
    m_c.trackViewHeightConstraint = m_c.trackHeaderHeightConstraint + m_c.trackTableHeightConstraint;
    m_c.contentHeightConstraint =
        std::max<qreal>(m_c.trackViewHeightConstraint + m_c.headerViewHeightConstraint, height());
    applyLayout();
}

void MyLikesResultsViewController::windowResized()
{
    adjustContentToFitWindow();
}

void MyLikesResultsViewController::windowResizing()
{
    adjustContentToFitWindow();
}

void MyLikesResultsViewController::resizeEvent(QResizeEvent *event)
{
    ResultsViewController::resizeEvent(event);
    // The content's least height is the view's own, so it is worked out again at each resize.
    adjustContentToFitWindow();
}

void MyLikesResultsViewController::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, as when a minimised window is restored. The
    // program did not hide the view then, so the cached tracks are kept and no look-ups are
    // repeated.
    if (!event->spontaneous())
        viewWillAppear();
    ResultsViewController::showEvent(event);
}

void MyLikesResultsViewController::applyLayout()
{
    // The scroll view is sized first because the page width is read from its viewport. The splash
    // is its sibling, not part of the content, so it does not scroll; its height is held at 0 when
    // the view is lower than the title area.
    m_scrollView->setGeometry(rect());
    m_splashView->setGeometry(0, int(m_c.headerViewHeightConstraint), width(),
                              std::max(0, height() - int(m_c.headerViewHeightConstraint)));
    m_splashViewLabel->setGeometry(m_splashView->rect());
    const int pageWidth = m_scrollView->viewport()->width();
    m_contentView->resize(pageWidth, int(m_c.contentHeightConstraint));
    m_favoritesHeaderLabel->setGeometry(kTitleLeft, 0, pageWidth - kTitleLeft, int(m_c.headerViewHeightConstraint));
    m_trackResultView->setGeometry(0, int(m_c.headerViewHeightConstraint), pageWidth,
                                   int(m_c.trackViewHeightConstraint));
    m_favoriteHeaderTable->setGeometry(0, 0, pageWidth, int(m_c.trackHeaderHeightConstraint));
    m_favoriteTrackTable->setGeometry(0, int(m_c.trackHeaderHeightConstraint), pageWidth,
                                      int(m_c.trackTableHeightConstraint));
    // Comes last because it reads the positions just given to the tables and the viewport's new
    // height.
    updateVisibleRows();
}

void MyLikesResultsViewController::updateVisibleRows()
{
    // The range in view is turned from content coordinates into each table's own. Scrolled to 500
    // in a viewport 600 high, a table starting 90 down the content gets 410 to 1010. Unscrolled it
    // gets −90 to 510: the range is passed on without being cut to the table's bounds.
    const int top = m_scrollView->verticalScrollBar()->value();
    const int bottom = top + m_scrollView->viewport()->height();
    for (ResultTableView *table : {m_favoriteHeaderTable.data(), m_favoriteTrackTable.data()}) {
        const int tableTop = m_trackResultView->y() + table->y();
        table->setVisibleRange(top - tableTop, bottom - tableTop);
    }
}
