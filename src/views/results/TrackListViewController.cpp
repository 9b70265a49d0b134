/*
 * Shows one album as a scrolling page: a header with art, names, service icons and a quick-play
 * button, then a one-row column header and the track rows. updateView() is the central pass: it
 * follows the album's signals, asks for its tracks, works out which services need room beside the
 * titles, and reloads both tables, which fetch their cells back through viewForRow(). The icon
 * width must be settled before those reloads, because header and rows share it. Geometry is set in
 * layoutPage(), which ends by telling the tables which part of them is on screen. Changes of the
 * available services or the server connection run the same pass again.
 */
#include "views/results/TrackListViewController.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "services/reporting/DataReporter.h"
#include "views/cells/AlbumCollectionViewItem.h"
#include "views/cells/ResultPlayRequests.h"
#include "views/cells/ServiceIconGroup.h"
#include "views/cells/TrackListHeaderCell.h"
#include "views/cells/TrackListSongCell.h"
#include "views/controls/HoverButton.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/results/ResultPage.h"
#include "views/controls/SearchResultServiceIcon.h"

#include <QLabel>
#include <QScrollBar>
#include <QShowEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kMargin = 24;
constexpr int kArtSide = 176;
constexpr int kArtTop = 52;
// The text column starts right of the art: 24 + 176 + 24 = 224.
constexpr int kTextLeft = kMargin + kArtSide + 24;
// The index into this array is also the index into m_icons, m_show, m_iconWidth and m_iconSpacing,
// and the order is the left-to-right order of the icons. The loops count to 3 by hand, so another
// service means changing them and those arrays too.
constexpr MusicItemSourceType kServices[3] = {MusicItemSourceType::iTunes, MusicItemSourceType::Spotify,
                                              MusicItemSourceType::Rdio};

ItemSourceType setOf(MusicItemSourceType service)
{
    return MusicItemSource::toSourceSet(service);
}

QLabel *makeLabel(QWidget *parent, int pixelSize, bool bold, const QColor &color)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The text as it fits in the label's width, ending in "…" when it does not.
void setElidedText(QLabel *label, const QString &text)
{
    label->setToolTip(text);
    // The label's own text may be the shortened one, so the full text is kept in a property;
    // layoutPage() reads it back to elide afresh at a new width.
    label->setProperty("fullText", text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, label->width())));
}

} // namespace

TrackListViewController::TrackListViewController(QWidget *parent)
    : ResultsViewController(parent)
{
    // What awakeFromNib reads: the services that can play now.
    m_availableSources = ResultPlayRequests::current().availableSources();
    buildScene();
    // Needs the widgets of buildScene(): it sets delegates on the table and scroll view and takes
    // the art's geometry for the button.
    viewDidLoad();
}

TrackListViewController::~TrackListViewController()
{
    // The observers registered in viewDidLoad() capture this, so they must not outlive the page.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TrackListViewController::buildScene()
{
    QWidget *content = nullptr;
    m_scrollView = ResultPage::make(this, &content);
    m_contentView = content;
    // Rows are realised only for the part in view, so each move of the page, by wheel or by scroll
    // bar, has to pass the new range on.
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });

    m_headerView = new QWidget(m_contentView);
    m_backButton = new HoverTextButton(QRect(kMargin, 12, 72, 26), m_headerView);
    m_backButton->setFontSize(13);
    m_backButton->setTitleText(tr("Back"));
    connect(m_backButton, &QAbstractButton::clicked, this, &TrackListViewController::backButtonSelected);
    m_artImageView = new ImageView(m_headerView);
    m_artImageView->setGeometry(kMargin, kArtTop, kArtSide, kArtSide);
    m_albumName = makeLabel(m_headerView, 22, true, Qt::black);
    m_artistName = makeLabel(m_headerView, 15, false, QColor(0x6e, 0x6e, 0x73));
    for (int i = 0; i < 3; ++i) {
        m_icons[i] = new SearchResultServiceIcon(m_headerView);
        m_icons[i]->setImage(ServiceIconGroup::logo(kServices[i]));
        m_icons[i]->hide();
    }

    m_trackListHeaderTable = new ResultTableView(kTrackListHeaderTableIdentifier, kTrackListHeaderColumnIdentifier,
                                                 m_contentView);
    m_trackListHeaderTable->setRowHeight(int(kTrackListHeaderHeight), 0);
    m_trackListHeaderTable->registerCell(kTrackListHeaderCellIdentifier, [] { return new TrackListHeaderCell; });
    m_trackListTable = new ResultTableView(kTrackListTableIdentifier, kTrackListColumnIdentifier, m_contentView);
    m_trackListTable->setRowHeight(int(defaultTrackListTableRowHeight), int(defaultTrackListTableRowSpacing));
    m_trackListTable->registerCell(kTrackListCellIdentifier, [] { return new TrackListSongCell; });
    // Both tables share this data source; the callbacks tell them apart by table or column
    // identifier.
    m_trackListHeaderTable->setDataSource(this);
    m_trackListTable->setDataSource(this);
    // A widget not yet shown gets its resize event only when it is shown, so this does not run
    // layoutPage() before viewDidLoad() has made the quick-play button.
    resize(900, 600);
}

void TrackListViewController::viewDidLoad()
{
    m_trackListTable->setMouseOverTableViewDelegate(this);
    m_scrollView->setMouseOverScrollViewDelegate(this);
    // Made now and placed over the art whenever the header lays out.
    m_quickPlayButton = new HoverButton(m_artImageView->geometry(), m_headerView);
    m_quickPlayButton->setOnImage(AlbumCollectionViewItem::quickPlayImage());
    m_quickPlayButton->setDelegate(this);
    connect(m_quickPlayButton, &QAbstractButton::clicked, this, &TrackListViewController::quickPlayButtonSelected);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(PlayerController::kAvailableSourcesChangedNotification),
                       [this](const auto &) { updateAvailableSources(); });
    center.addObserver(this, QLatin1String(SocketController::kServerConnectionChangedNotification),
                       [this](const auto &) { serverConnectionChanged(); });
    layoutPage();
}

void TrackListViewController::viewWillAppear()
{
    updateView();
}

void TrackListViewController::viewDidDisappear()
{
    m_backButton->forceToggleOff();
}

void TrackListViewController::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; only a showing made by the program refreshes the page.
    if (!event->spontaneous())
        viewWillAppear();
    ResultsViewController::showEvent(event);
}

void TrackListViewController::hideEvent(QHideEvent *event)
{
    ResultsViewController::hideEvent(event);
    if (!event->spontaneous())
        viewDidDisappear();
}

void TrackListViewController::updateAvailableSources()
{
    // The cached set is renewed first, because updateView() and the cells it makes read the cache.
    m_availableSources = ResultPlayRequests::current().availableSources();
    updateView();
}

void TrackListViewController::serverConnectionChanged()
{
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return;
    ResultPage::lookUpITunesAgain({shown});
    updateView();
}

void TrackListViewController::updateView()
{
    const std::shared_ptr<Album> shown = album();
    // Cleared on each pass, so a service of the album shown before does not keep its column.
    m_show[0] = m_show[1] = m_show[2] = false;
    updateAlbumInfo();
    // Each pass connects again, so the former connections go first; otherwise they would pile up
    // and an earlier album could still trigger header updates.
    disconnect(m_imageConnection);
    disconnect(m_sourcesConnection);
    if (shown) {
        // The album's own art and services: the header follows them (its tracks' changes come
        // through the album delegate).
        m_imageConnection = connect(shown.get(), &MusicItem::imageChanged, this, [this] { updateAlbumInfo(); });
        m_sourcesConnection =
            connect(shown.get(), &MusicItem::sourceTypeChanged, this, [this] { updateAlbumInfo(); });
        // Set before the tracks are asked for, so that changes they bring reach this page.
        shown->setAlbumDelegate(this);
        if (!shown->fetchingSpotifyTracks())
            shown->getSpotifyTracks();
        shown->getRdioTracks();
        // A service gets a column once a single track has it and it can play now. With one iTunes
        // track and one Spotify track, both services available, m_show becomes true, true, false.
        for (const TrackPtr &track : shown->tracks()) {
            for (int i = 0; i < 3; ++i) {
                const ItemSourceType service = setOf(kServices[i]);
                if (track->isTrackType(service) && m_availableSources.contains(service))
                    m_show[i] = true;
            }
        }
    }
    // The pass's icon group, the same for the header and every row made in it.
    m_iconsWrapperWidth = 0;
    // Each service shown adds an icon and a gap, the last one included: two services give twice
    // the sum of both constants, none gives 0.
    for (bool show : m_show)
        m_iconsWrapperWidth += show ? kDefaultIconWidth + kDefaultIconSpacing : 0;
    m_trackListTable->reloadData();
    // The posted reload reads m_iconsWrapperWidth when it runs, so it must come after the sum
    // above.
    MainThread::post(this, [this] { m_trackListHeaderTable->reloadData(); });
    adjustContentToFitWindow();
}

// Fills the header from the album and ends in layoutPage(), since a change of services moves the
// icons. It runs in each updateView() pass and again when the album's image or source type
// changes.
void TrackListViewController::updateAlbumInfo()
{
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return;
    const QImage image = shown->image();
    m_artImageView->setImage(image.isNull() ? MusicItem::sharedAlbumArtworkImage() : image);
    QString artist = shown->artistName();
    // Disc 2 of an album turns the artist line into "Artist Disc 2"; disc numbers below 2 add
    // nothing.
    if (shown->discNumber() >= 2)
        artist += QStringLiteral(" Disc %1").arg(shown->discNumber());
    setElidedText(m_artistName, artist);
    setElidedText(m_albumName, shown->name());
    for (int i = 0; i < 3; ++i) {
        const ItemSourceType service = setOf(kServices[i]);
        // The header icons go by the album's own types, whereas m_show goes by its tracks, so the
        // two sets can differ.
        const bool showIcon = shown->isAlbumType(service) && m_availableSources.contains(service);
        m_icons[i]->setVisible(showIcon);
        m_iconWidth[i] = showIcon ? kDefaultIconWidth : 0;
        // The gap stands before an icon, so the first slot has none. A service not shown gets zero
        // width and zero gap and takes up no room in layoutPage().
        m_iconSpacing[i] = showIcon && i > 0 ? kDefaultIconSpacing : 0;
        if (showIcon) {
            m_icons[i]->setServiceType(kServices[i]);
            m_icons[i]->setDelegate(this);
        }
    }
    layoutPage();
}

int TrackListViewController::numberOfRowsInTableView(ResultTableView *tableView)
{
    if (!tableView)
        return 0;
    if (tableView->identifier() == kTrackListTableIdentifier) {
        const std::shared_ptr<Album> shown = album();
        return shown ? int(shown->tracks().size()) : 0;
    }
    // The column header counts one row even without an album; viewForRow() then returns null for
    // it.
    if (tableView->identifier() == kTrackListHeaderTableIdentifier)
        return 1;
    return 0;
}

QWidget *TrackListViewController::viewForRow(ResultTableView *, const QString &columnIdentifier, int row)
{
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return nullptr;
    if (columnIdentifier == kTrackListColumnIdentifier) {
        const QList<TrackPtr> tracks = shown->tracks();
        // The track list is read anew on each call and may have changed since the rows were
        // counted, hence the range check.
        return row >= 0 && row < tracks.size() ? makeTrackCell(tracks.at(row)) : nullptr;
    }
    if (columnIdentifier == kTrackListHeaderColumnIdentifier) {
        m_trackListHeaderCell =
            qobject_cast<TrackListHeaderCell *>(m_trackListHeaderTable->makeView(kTrackListHeaderCellIdentifier));
        if (m_trackListHeaderCell) {
            // With no icon column the name label is hidden; otherwise it starts after the icons,
            // in line with the width the rows are given.
            m_trackListHeaderCell->nameLabel()->setVisible(m_iconsWrapperWidth != 0);
            m_trackListHeaderCell->setNameLabelLeadingConstraint(m_iconsWrapperWidth + kHeaderLabelLead);
        }
        return m_trackListHeaderCell;
    }
    return nullptr;
}

TrackListSongCell *TrackListViewController::makeTrackCell(const std::shared_ptr<Track> &track)
{
    auto *cell = qobject_cast<TrackListSongCell *>(m_trackListTable->makeView(kTrackListCellIdentifier));
    if (!cell)
        return nullptr;
    // Item, delegate, number, title and heart (an off heart only while highlighted).
    cell->fill(track);
    // The same width goes to each row, whatever services its own track has, so that the titles
    // line up.
    cell->setIconsWrapperWidthConstraint(m_iconsWrapperWidth);
    // The icons by this page's services; the gaps by the track's types.
    cell->showIcons(m_availableSources);
    cell->setGapsByTrackTypes(TrackListSongCell::kDefaultIconSpacing);
    return cell;
}

void TrackListViewController::mouseOverRow(int row, MouseOverTableView *tableView)
{
    if (tableView != m_trackListTable)
        return;
    // Clearing all rows before lighting one keeps at most one row highlighted; row -1 means the
    // pointer is over none, so the clearing is all that happens.
    unhighlightAllViews(tableView);
    if (row == -1)
        return;
    if (auto *cell = qobject_cast<SearchResultCell *>(m_trackListTable->viewAtRow(row)))
        cell->setHighlighted(true);
}

void TrackListViewController::mouseOverNothing(MouseOverTableView *tableView)
{
    unhighlightAllViews(tableView);
}

void TrackListViewController::unhighlightAllViews(MouseOverTableView *tableView)
{
    if (tableView != m_trackListTable)
        return;
    // Only realised rows have a view that could be highlighted, so the rest of the list is not
    // walked.
    for (int row : m_trackListTable->realisedRows()) {
        if (auto *cell = qobject_cast<SearchResultCell *>(m_trackListTable->viewAtRow(row))) {
            cell->setHighlighted(false);
            cell->updateUI();
        }
    }
}

void TrackListViewController::backButtonSelected()
{
    if (TrackListViewControllerDelegate *delegate = m_delegate.get())
        delegate->trackListBackButtonSelected();
}

void TrackListViewController::quickPlayButtonSelected()
{
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return;
    // Asked after the album check, so a click without an album never reaches the guard. A refused
    // click ends here without a play request.
    if (!m_guard.accept())
        return;
    ResultPlayRequests::current().findAndPlayAlbum(shown);
}

void TrackListViewController::serviceIconPlayButtonSelected(MusicItemSourceType source)
{
    const std::shared_ptr<Album> shown = album();
    if (!shown)
        return;
    // The icon names the service to play from, unlike the quick-play button, which passes the
    // album alone.
    ResultPlayRequests::current().playAlbum(shown, source);
    DataReporter::sharedReporter().reportAlbumPlay(shown, source, ReportEventLocation::Window);
}

void TrackListViewController::mouseOverScrollViewDidScroll(QWheelEvent *event)
{
    // A wheel turn moves the page under a resting pointer without a mouse move, so the row and the
    // two buttons must check their hover state here.
    m_trackListTable->hoverForEvent(*event);
    m_backButton->hoverForEvent(*event);
    m_quickPlayButton->hoverForEvent(*event);
}

// Works out the two heights that layoutPage() only reads, so it has to run when the number of
// tracks changes. The content is never made lower than the view: a short album fills the page and
// a long one makes it scroll.
void TrackListViewController::adjustContentToFitWindow()
{
    const std::shared_ptr<Album> shown = album();
    const qsizetype n = shown ? shown->tracks().size() : 0;
    m_trackListTableHeight = m_trackListTable->heightForRows(n);
    m_contentHeight = std::max<qreal>(height(), m_trackListTableHeight + kHeaderViewHeight + kTrackListHeaderHeight);
    layoutPage();
}

void TrackListViewController::resizeEvent(QResizeEvent *event)
{
    ResultsViewController::resizeEvent(event);
    layoutPage();
}

void TrackListViewController::layoutPage()
{
    m_scrollView->setGeometry(rect());
    // The viewport's width, not the page's, leaves out the room a scroll bar takes.
    const int width = m_scrollView->viewport()->width();
    m_contentView->resize(width, int(m_contentHeight));
    m_headerView->setGeometry(0, 0, width, int(kHeaderViewHeight));
    m_quickPlayButton->setGeometry(m_artImageView->geometry());
    // Art and button are siblings in the header, so the button must be on top to be seen and
    // clicked.
    m_quickPlayButton->raise();
    // A viewport 900 wide leaves 900 - 224 - 24 = 652 for the names; one narrower than 248 would
    // give a negative width, hence the floor of 0.
    const int textWidth = std::max(0, width - kTextLeft - kMargin);
    m_albumName->setGeometry(kTextLeft, kArtTop + 30, textWidth, 30);
    m_artistName->setGeometry(kTextLeft, kArtTop + 64, textWidth, 22);
    // Eliding measures against the label's width, so it follows the new geometry.
    for (QLabel *label : {m_albumName.data(), m_artistName.data()})
        setElidedText(label, label->property("fullText").toString());
    qreal x = kTextLeft;
    for (int i = 0; i < 3; ++i) {
        x += m_iconSpacing[i];
        m_icons[i]->setGeometry(int(x), kArtTop + 104, int(m_iconWidth[i]), int(kDefaultIconWidth));
        x += m_iconWidth[i];
    }
    m_trackListHeaderTable->setGeometry(0, int(kHeaderViewHeight), width, int(kTrackListHeaderHeight));
    m_trackListTable->setGeometry(0, int(kHeaderViewHeight + kTrackListHeaderHeight), width,
                                  int(m_trackListTableHeight));
    // Comes last because the ranges are worked out from the tables' new positions.
    updateVisibleRows();
}

// Turns the part of the page in view into each table's own coordinates. With the page scrolled to
// 500, a viewport 600 high and a table at y 300, the table gets 200 to 800; scrolled to 0 it gets
// -300 to 300, so the range may start above its first row.
void TrackListViewController::updateVisibleRows()
{
    const int top = m_scrollView->verticalScrollBar()->value();
    const int bottom = top + m_scrollView->viewport()->height();
    m_trackListHeaderTable->setVisibleRange(top - m_trackListHeaderTable->y(), bottom - m_trackListHeaderTable->y());
    m_trackListTable->setVisibleRange(top - m_trackListTable->y(), bottom - m_trackListTable->y());
}
