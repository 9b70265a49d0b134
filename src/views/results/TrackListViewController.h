#pragma once

#include "model/AlbumDelegate.h"
#include "model/ItemSourceType.h"
#include "views/cells/ClickGuard.h"
#include "views/controls/HoverButtonDelegate.h"
#include "views/controls/MouseOverScrollViewDelegate.h"
#include "views/controls/MouseOverTableViewDelegate.h"
#include "views/controls/SearchResultServiceIconDelegate.h"
#include "views/results/ResultTableView.h"
#include "views/results/ResultsViewController.h"

#include "model/WeakDelegate.h"

#include <QPointer>

#include <memory>

class Album;
#include "views/controls/HoverButton.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/MouseOverScrollView.h"
#include <QLabel>
#include "views/controls/SearchResultServiceIcon.h"
class Track;
#include "views/cells/TrackListHeaderCell.h"
class TrackListSongCell;

// What the album page tells the shell: the back button was pressed.
class TrackListViewControllerDelegate
{
public:
    virtual ~TrackListViewControllerDelegate() = default;
    virtual void trackListBackButtonSelected() = 0;
};

// The album page of the main window's results area: a header with the album's art (a quick
// play button over it), name, artist line, one play button per service that can play the
// album now and a back button; below it a one-row header table labelling the track table,
// whose rows show each track's number, service icons, title and heart. The page scrolls as a
// whole; the track table keeps row views only for the rows in view.
//
// The shell keeps the album and sets it (held weakly: an expired album counts as none) and the
// delegate, then shows the page; every showing, a change of the album's tracks or of their
// sources, a change of the available services and a link change redraw the page through
// updateView(). updateView() also starts, once per album, the album's Spotify track listing.
//
// The icon group of one pass is as wide as its show flags say (36 for each service that some
// track has and that can play), computed by updateView() before any row is made: the header's
// label and every row read the same width, whenever they are made.
//
// A link change clears the iTunes keys and source of every track and of the album on the main
// thread, then looks them up again on the model's play-key queue (the look-ups read the local
// library and may have to load it first); the keys found arrive on the main thread. The quick
// play guard (2.0 s, monotonic clock) spans album changes. Main thread only.
class TrackListViewController : public ResultsViewController,
                                public MouseOverTableViewDelegate,
                                public MouseOverScrollViewDelegate,
                                public SearchResultServiceIconDelegate,
                                public HoverButtonDelegate,
                                public AlbumDelegate,
                                public ResultTableDataSource
{
    Q_OBJECT

public:
    static constexpr double kBackgroundButtonMinGap = 2.0;
    static constexpr qreal kDefaultIconWidth = 32;
    static constexpr qreal kDefaultIconSpacing = 4;
    inline static const QString kTrackListTableIdentifier = QStringLiteral("TrackListTableSong");
    inline static const QString kTrackListColumnIdentifier = QStringLiteral("TrackListColumnSong");
    inline static const QString kTrackListCellIdentifier = QStringLiteral("TrackListCellSong");
    inline static const QString kTrackListHeaderTableIdentifier = QStringLiteral("TrackListHeaderTable");
    inline static const QString kTrackListHeaderColumnIdentifier = QStringLiteral("TrackListHeaderColumn");
    inline static const QString kTrackListHeaderCellIdentifier = QStringLiteral("TrackListeHeaderCell");
    static constexpr qreal defaultTrackListTableRowHeight = 40;
    static constexpr qreal defaultTrackListTableRowSpacing = 2;
    // The scene's fixed heights: the header view and the header table.
    static constexpr qreal kHeaderViewHeight = 248;
    static constexpr qreal kTrackListHeaderHeight = 30;
    // The header label's lead over the icon group.
    static constexpr qreal kHeaderLabelLead = 48;

    explicit TrackListViewController(QWidget *parent = nullptr);
    ~TrackListViewController() override;

    double lastBackgroundClick() const { return m_guard.lastClick(); }
    TrackListViewControllerDelegate *delegate() const { return m_delegate.get(); }
    template <typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }
    std::shared_ptr<Album> album() const { return m_album.lock(); }
    // Changes nothing on screen until the next updateView().
    void setAlbum(const std::shared_ptr<Album> &album) { m_album = album; }

    ResultTableView *trackListHeaderTable() const { return m_trackListHeaderTable; }
    ResultTableView *trackListTable() const { return m_trackListTable; }
    MouseOverScrollView *scrollView() const { return m_scrollView; }
    HoverTextButton *backButton() const { return m_backButton; }
    ImageView *artImageView() const { return m_artImageView; }
    SearchResultServiceIcon *iTunesIcon() const { return m_icons[0]; }
    SearchResultServiceIcon *spotifyIcon() const { return m_icons[1]; }
    SearchResultServiceIcon *rdioIcon() const { return m_icons[2]; }
    qreal serviceWidthConstraint(int index) const { return m_iconWidth[index]; }
    qreal serviceSpacingConstraint(int index) const { return m_iconSpacing[index]; }
    qreal trackListHeaderHeightConstraint() const { return kTrackListHeaderHeight; }
    qreal headerViewHeightConstraint() const { return kHeaderViewHeight; }
    qreal contentHeightConstraint() const { return m_contentHeight; }
    qreal trackListTableHeightConstraint() const { return m_trackListTableHeight; }
    TrackListHeaderCell *trackListHeaderCell() const { return m_trackListHeaderCell; }
    HoverButton *quickPlayButton() const { return m_quickPlayButton; }
    QLabel *artistName() const { return m_artistName; }
    QLabel *albumName() const { return m_albumName; }
    QWidget *headerView() const { return m_headerView; }
    bool showiTunesIcon() const { return m_show[0]; }
    bool showSpotifyIcon() const { return m_show[1]; }
    bool showRdioIcon() const { return m_show[2]; }
    qreal iconsWrapperWidth() const { return m_iconsWrapperWidth; }
    ItemSourceType availableSources() const { return m_availableSources; }

    void viewDidLoad();
    void viewWillAppear();
    void viewDidDisappear();
    void updateAvailableSources();
    void serverConnectionChanged();
    void updateView();
    void albumTracksUpdated() override { updateView(); }
    void albumTracksSourcesUpdated() override { updateView(); }
    void updateAlbumInfo();
    int numberOfRowsInTableView(ResultTableView *tableView) override;
    QWidget *viewForRow(ResultTableView *tableView, const QString &columnIdentifier, int row) override;
    TrackListSongCell *makeTrackCell(const std::shared_ptr<Track> &track);
    void mouseOverRow(int row, MouseOverTableView *tableView) override;
    void mouseOverNothing(MouseOverTableView *tableView) override;
    void unhighlightAllViews(MouseOverTableView *tableView);
    void backButtonSelected();
    void quickPlayButtonSelected();
    void serviceIconPlayButtonSelected(MusicItemSourceType source) override;
    void hoverButtonMouseOverStateChanged(HoverButton *) override {}
    void mouseOverScrollViewDidScroll(QWheelEvent *event) override;
    void adjustContentToFitWindow();
    void windowResized() override { adjustContentToFitWindow(); }
    void windowResizing() override { adjustContentToFitWindow(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildScene();
    void layoutPage();
    void updateVisibleRows();

    ClickGuard m_guard{kBackgroundButtonMinGap};
    WeakDelegate<TrackListViewControllerDelegate> m_delegate;
    std::weak_ptr<Album> m_album;
    bool m_show[3] = {false, false, false};
    qreal m_iconsWrapperWidth = 0;
    ItemSourceType m_availableSources = ItemSourceType::None;
    qreal m_iconWidth[3] = {0, 0, 0};
    qreal m_iconSpacing[3] = {0, 0, 0};
    qreal m_contentHeight = 0;
    qreal m_trackListTableHeight = 0;

    QPointer<MouseOverScrollView> m_scrollView;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_headerView;
    QPointer<HoverTextButton> m_backButton;
    QPointer<ImageView> m_artImageView;
    QPointer<HoverButton> m_quickPlayButton;
    QPointer<QLabel> m_albumName;
    QPointer<QLabel> m_artistName;
    QPointer<SearchResultServiceIcon> m_icons[3];
    QPointer<ResultTableView> m_trackListHeaderTable;
    QPointer<ResultTableView> m_trackListTable;
    QPointer<TrackListHeaderCell> m_trackListHeaderCell;
    // The shown album's art and services changing after the page was drawn.
    QMetaObject::Connection m_imageConnection;
    QMetaObject::Connection m_sourcesConnection;
};
