/*
 * Shows the playable albums of one feed in a grid and keeps that grid in step with the feed, the
 * available sources and the server link. Notifications about these three rebuild the lists through
 * processAlbums, which sorts the feed's albums into shown and waiting ones and then lets
 * updateAlbumsView size and fill the grid. A waiting album that becomes playable enters later
 * through musicItemUpdated. Sizes are kept as numbers in members, and applyLayout carries them
 * over to the widgets. The grid's width has to be laid out before its height is computed, because
 * the row rule reads the width from the widget.
 */
#include "views/results/AlbumFeedResultsViewController.h"

#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "views/cells/AlbumCollectionView.h"
#include "views/cells/ResultPlayRequests.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/MolloLoadingView.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/results/ResultPage.h"

#include <QLabel>
#include <QWheelEvent>

#include <algorithm>

// shownAlbumsChanged is pure virtual and the subclass part does not exist yet, so nothing in here
// may go through setShownAlbums. Sibling widgets created later lie on top, which puts the splash
// view over the scroll view and the loading view over both.
AlbumFeedResultsViewController::AlbumFeedResultsViewController(AlbumCollectionView *grid,
                                                               const QString &updatedNotification,
                                                               const QString &failedNotification,
                                                               const QString &title, const QString &splashText,
                                                               QWidget *parent)
    : ResultsViewController(parent)
    , m_grid(grid)
{
    // The scene: the scroll view with the header and the grid on its page, the loading and
    // splash views over it (both hidden at first).
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    m_scrollView = new MouseOverScrollView(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentView = new QWidget;
    m_headerLabel = new QLabel(title, m_contentView);
    QFont headerFont = m_headerLabel->font();
    headerFont.setPixelSize(24);
    headerFont.setBold(true);
    m_headerLabel->setFont(headerFont);
    m_headerLabel->setContentsMargins(17, 0, 0, 0);
    m_grid->setParent(m_contentView);
    m_scrollView->setWidget(m_contentView);

    m_splashView = new QWidget(this);
    m_splashLabel = new ClickThroughTextField(m_splashView);
    m_splashLabel->setText(splashText);
    QFont splashFont = m_splashLabel->font();
    splashFont.setPixelSize(17);
    m_splashLabel->setFont(splashFont);
    m_splashLabel->setTextColor(QColor(0x8e, 0x8e, 0x93));
    m_splashView->hide();
    m_loadingView = new MolloLoadingView(this);
    m_loadingView->hide();

    // awakeFromNib
    m_availableSources = ResultPlayRequests::current().availableSources();

    // viewDidLoad
    m_itemSize = m_grid->itemSize();
    // m_headerHeight still holds its initial kHeaderHeight here; updateAlbumsView and
    // adjustContentToFitWindow go back to this value.
    m_defaultHeaderHeight = m_headerHeight;
    m_grid->hide();
    m_scrollView->setMouseOverScrollViewDelegate(this);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, updatedNotification, [this](const Notification &) { shouldUpdateAlbums(); });
    center.addObserver(this, failedNotification, [this](const Notification &) { albumsFetchFailed(); });
    center.addObserver(this, QLatin1String(SocketController::kServerConnectionChangedNotification),
                       [this](const Notification &) { serverConnectionChanged(); });
    center.addObserver(this, QLatin1String(PlayerController::kAvailableSourcesChangedNotification),
                       [this](const Notification &) { updateAvailableSources(); });
    // The splash text: centred, letters spaced by 1.4.
    splashFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    m_splashLabel->setFont(splashFont);
    m_splashLabel->setAlignment(Qt::AlignCenter);
    m_splashLabel->setWordWrap(true);
    applyLayout();
}

AlbumFeedResultsViewController::~AlbumFeedResultsViewController()
{
    // The observers registered in the constructor capture this, so they have to go before the
    // object does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void AlbumFeedResultsViewController::setLoading(bool loading)
{
    m_loading = loading;
    if (loading)
        showLoadingView();
    else
        hideLoadingView();
}

// With a list at hand the feed is only asked to check its age; without one a refresh is forced
// under the loading view. The posted calls read m_feed when they run, and test it first because
// calling an empty std::function throws.
void AlbumFeedResultsViewController::viewWillAppear()
{
    willAskForAlbums();
    if (!m_possible.isEmpty()) {
        MainThread::post(this, [this] {
            if (m_feed.check)
                m_feed.check();
        });
    } else {
        setLoading(true);
        // The time-out compares this count with the later one: any list received in between, even
        // an empty one, means the feed answered. m_loading covers the other case, a failure that
        // has already ended the wait.
        const quint64 received = m_listsReceived;
        MainThread::post(this, [this] {
            if (m_feed.refresh)
                m_feed.refresh();
        });
        // A failed fetch brings no list: leave loading for the empty state after a while.
        MainThread::after(kLoadingTimeOutMs, this, [this, received] {
            if (m_listsReceived == received && m_loading)
                updateAlbumsView();
        });
    }
    adjustMaxWidthConstraints();
    MainThread::post(this, [this] { adjustContentToFitWindow(); });
}

void AlbumFeedResultsViewController::shouldUpdateAlbums()
{
    ++m_listsReceived;
    m_possible = m_feed.albums ? m_feed.albums() : QList<AlbumPtr>();
    processAlbums();
}

void AlbumFeedResultsViewController::albumsFetchFailed()
{
    // Outside loading a failure changes nothing, so the albums already in the grid stay.
    if (m_loading)
        updateAlbumsView();
}

void AlbumFeedResultsViewController::updateAvailableSources()
{
    // Has to be read before the rebuild, because sourceCheckAlbums filters by this stored value.
    m_availableSources = ResultPlayRequests::current().availableSources();
    processAlbums();
}

void AlbumFeedResultsViewController::serverConnectionChanged()
{
    ResultPage::lookUpITunesAgain(m_possible);
    processAlbums();
}

void AlbumFeedResultsViewController::processAlbums()
{
    // sourceCheckAlbums appends to the shown list, so without this step each rebuild would add the
    // playable albums once more. The subclass therefore hears of two changes per rebuild, first
    // the empty list and then the filled one.
    setShownAlbums({});
    sourceCheckAlbums();
    updateAlbumsView();
}

void AlbumFeedResultsViewController::sourceCheckAlbums()
{
    // Waiting albums of an earlier rebuild are forgotten first: none waits twice, and those of
    // a replaced list no longer report to the view.
    for (const AlbumPtr &album : std::as_const(m_processing)) {
        // An album has one delegate; if another object has taken that place since, it is left
        // alone.
        if (album->delegate() == this)
            album->setDelegate<AlbumFeedResultsViewController>(nullptr);
    }
    m_processing.clear();
    // Collected in a copy and assigned once at the end, so that shownAlbumsChanged is not called
    // for each album.
    QList<AlbumPtr> shown = m_shown;
    for (const AlbumPtr &album : std::as_const(m_possible)) {
        if ((album->sourceType() & m_availableSources) != ItemSourceType::None) {
            shown << album;
        } else {
            album->setDelegate(this);
            m_processing << album;
        }
    }
    setShownAlbums(shown);
}

// Acts only when the item is a waiting album that an available source can now play. The album
// keeps the view as its delegate afterwards; further updates of it find no match in m_processing
// and end here.
void AlbumFeedResultsViewController::musicItemUpdated(MusicItem *item)
{
    const auto match = std::find_if(m_processing.begin(), m_processing.end(), [this, item](const AlbumPtr &album) {
        return album.get() == item && (album->sourceType() & m_availableSources) != ItemSourceType::None;
    });
    if (match == m_processing.end())
        return;
    // Copied first, because erase invalidates the iterator.
    const AlbumPtr album = *match;
    m_processing.erase(match);
    const auto same = [&album](const AlbumPtr &other) { return other == album; };
    if (std::none_of(m_possible.begin(), m_possible.end(), same) || std::any_of(m_shown.begin(), m_shown.end(), same))
        return;
    setShownAlbums(m_shown + QList<AlbumPtr>{album});
    updateAlbumsView();
}

// The height is computed before the grid gets its content, and an empty list gives 0 and uncovers
// the splash view. The closing resizeContentView is needed because hideLoadingView returns early,
// without fitting the content, when the loading view is already hidden.
void AlbumFeedResultsViewController::updateAlbumsView()
{
    m_splashView->setHidden(!m_shown.isEmpty());
    m_headerHeight = m_defaultHeaderHeight;
    m_gridHeight = m_shown.isEmpty() ? 0 : gridHeightByRowRule();
    applyLayout();
    m_grid->setContent(m_shown);
    setLoading(false);
    m_grid->show();
    resizeContentView();
}

int AlbumFeedResultsViewController::gridHeightByRowRule() const
{
    return AlbumCollectionView::heightForCount(int(m_shown.size()), m_grid->width(), m_itemSize);
}

void AlbumFeedResultsViewController::adjustContentToFitWindow()
{
    if (!m_shown.isEmpty()) {
        m_headerHeight = m_defaultHeaderHeight;
        m_gridHeight = gridHeightByRowRule();
    }
    resizeContentView();
}

void AlbumFeedResultsViewController::resizeContentView()
{
    const int needed = m_headerHeight + m_gridHeight;
    // With a header of 64 and a view 700 high, a grid of 500 needs 564 and the content stays at
    // 700, while a grid of 900 makes it 964.
    m_contentHeight = height() < needed ? needed : height();
    applyLayout();
}

void AlbumFeedResultsViewController::adjustMaxWidthConstraints()
{
    // applyLayout gives the grid this width at once, so a following adjustContentToFitWindow
    // counts its rows with the new value.
    m_gridWidth = int(std::min(maxWidth(), double(width())));
    applyLayout();
}

void AlbumFeedResultsViewController::showLoadingView()
{
    // isHidden, unlike isVisible, does not depend on whether the parents are on screen, so the
    // test also holds before the view itself is shown.
    if (!m_loadingView->isHidden())
        return;
    m_loadingView->show();
    m_splashView->hide();
    m_loadingView->startAnimating();
    adjustContentToFitWindow();
}

void AlbumFeedResultsViewController::hideLoadingView()
{
    if (m_loadingView->isHidden())
        return;
    m_loadingView->stopAnimating();
    adjustContentToFitWindow();
    m_loadingView->hide();
}

void AlbumFeedResultsViewController::mouseOverScrollViewDidScroll(QWheelEvent *event)
{
    // Scrolling moves the tiles under a resting pointer, so the hover state is worked out again
    // from the wheel event.
    m_grid->hoverForEvent(*event);
}

void AlbumFeedResultsViewController::windowResized()
{
    // Width first, then height: the row rule in the second call reads the grid width laid out by
    // the first.
    MainThread::post(this, [this] {
        adjustMaxWidthConstraints();
        adjustContentToFitWindow();
    });
}

void AlbumFeedResultsViewController::windowResizing()
{
    windowResized();
}

void AlbumFeedResultsViewController::setShownAlbums(const QList<AlbumPtr> &albums)
{
    m_shown = albums;
    shownAlbumsChanged();
}

// Computes no rows and changes none of the stored sizes, so it can be called after any of them has
// changed. A page wider than the grid centres it: 1200 against 1000 gives x = 100.
void AlbumFeedResultsViewController::applyLayout()
{
    m_scrollView->setGeometry(rect());
    const int pageWidth = std::max(width(), m_gridWidth);
    m_contentView->resize(pageWidth, m_contentHeight);
    const int x = std::max(0, (pageWidth - m_gridWidth) / 2);
    m_headerLabel->setGeometry(x, 0, m_gridWidth, m_headerHeight);
    m_grid->setGeometry(x, m_headerHeight, m_gridWidth, m_gridHeight);
    const QSize loading = m_loadingView->sizeHint();
    m_loadingView->setGeometry(QRect(QPoint((width() - loading.width()) / 2, (height() - loading.height()) / 2), loading));
    const QRect splash(0, m_headerHeight, width(), std::max(0, height() - m_headerHeight));
    m_splashView->setGeometry(splash);
    // Raising the bottom by the header height centres the text in the whole view, not just below
    // the header. With a height of 700 and a header of 64 the label is 572 high and starts at 64,
    // so its middle is at 64 + 286 = 350.
    m_splashLabel->setGeometry(QRect(QPoint(), splash.size()).adjusted(40, 0, -40, -m_headerHeight));
}

void AlbumFeedResultsViewController::showEvent(QShowEvent *event)
{
    ResultsViewController::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window
    // returns, and do not count as an appearance.
    if (!event->spontaneous())
        viewWillAppear();
}

void AlbumFeedResultsViewController::resizeEvent(QResizeEvent *event)
{
    ResultsViewController::resizeEvent(event);
    applyLayout();
}
