#pragma once

#include "model/Album.h"
#include "model/ItemSourceType.h"
#include "model/MusicItemDelegate.h"
#include "views/controls/MouseOverScrollViewDelegate.h"
#include "views/results/ResultsViewController.h"

#include <QList>
#include <QPointer>
#include <QSize>

#include <functional>

class AlbumCollectionView;
class ClickThroughTextField;
class MolloLoadingView;
class MouseOverScrollView;
class QLabel;

// The common body of the two store-feed views (new releases, top albums): a header, one album
// grid of the feed's playable albums, a loading view while the list is fetched and a splash
// view when nothing can be shown. Each view is one subclass that names the feed and the grid.
//
// Three lists, albums compared by identity:
// - possible: the feed's list as last taken from the search controller, in feed order;
// - processing: the albums of that list no service available now can play; each has the view
//   as its delegate and joins the end of the grid when a change of its sources makes it
//   playable (musicItemUpdated);
// - shown: the albums of the grid, assigned whole at every step (shownAlbumsChanged).
// The grid is rebuilt from the possible list when a new list arrives, the available services
// change ("AvailableSourcesChanged") or the link to another machine goes up or down
// ("ServerConnectionChanged"; every album and track of the list then forgets iTunes and looks
// it up again, on the play-key queue).
//
// Where the plain rules would misbehave:
// - the rebuild empties the waiting list first (the albums it no longer waits for lose the view
//   as delegate), so an album never waits twice; musicItemUpdated appends only an album of the
//   current list that the grid does not show yet;
// - a failed request (the feed's failure notification) ends loading with the empty state at
//   once, and a forced refresh that brings neither a list nor a failure within
//   kLoadingTimeOutMs (twice the feeds' request time-out) does the same; the next appearance
//   asks again.
//
// Layout ("constraints" kept as numbers and applied to the widgets): the header
// kHeaderHeight high, the grid below it as wide as the view but at most maxWidth, as high as
// the row rule gives; the content never shorter than the view. Window resizes relay on a later
// turn of the main loop. Main thread only.
class AlbumFeedResultsViewController : public ResultsViewController,
                                       public MusicItemDelegate,
                                       public MouseOverScrollViewDelegate
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 64;
    static constexpr int kLoadingTimeOutMs = 60000;

    // Where the view's list comes from: the search controller's feed, or a test's.
    struct Feed {
        std::function<QList<AlbumPtr>()> albums;
        std::function<void()> refresh; // a forced fetch
        std::function<void()> check;   // a fetch only when the list is old
    };

    ~AlbumFeedResultsViewController() override;

    void setFeed(Feed feed) { m_feed = std::move(feed); }

    const QList<AlbumPtr> &possibleAlbums() const { return m_possible; }
    const QList<AlbumPtr> &processingAlbums() const { return m_processing; }
    const QList<AlbumPtr> &shownAlbums() const { return m_shown; }
    ItemSourceType availableSources() const { return m_availableSources; }

    AlbumCollectionView *collectionView() const { return m_grid; }
    MouseOverScrollView *scrollView() const { return m_scrollView; }
    QWidget *contentView() const { return m_contentView; }
    QLabel *headerLabel() const { return m_headerLabel; }
    MolloLoadingView *loadingView() const { return m_loadingView; }
    QWidget *splashView() const { return m_splashView; }
    ClickThroughTextField *splashViewLabel() const { return m_splashLabel; }

    // The item size (the grid's tile) and the header height read at load.
    QSize defaultSearchResultAlbumSize() const { return m_itemSize; }
    int defaultHeaderHeight() const { return m_defaultHeaderHeight; }
    // The constants of the layout.
    int headerHeight() const { return m_headerHeight; }
    int collectionViewHeight() const { return m_gridHeight; }
    int collectionViewWidth() const { return m_gridWidth; }
    int contentHeight() const { return m_contentHeight; }

    bool loading() const { return m_loading; }
    void setLoading(bool loading);

    void viewWillAppear();
    void shouldUpdateAlbums();
    // The feed's request failed: while loading, the empty state (or what the grid shows).
    void albumsFetchFailed();
    void serverConnectionChanged();
    void updateAvailableSources();
    void processAlbums();
    void sourceCheckAlbums();
    virtual void updateAlbumsView();
    virtual void adjustContentToFitWindow();
    void resizeContentView();
    void adjustMaxWidthConstraints();
    virtual void showLoadingView();
    virtual void hideLoadingView();
    // The grid height by the row rule for the shown albums at the grid's width.
    int gridHeightByRowRule() const;

    void musicItemUpdated(MusicItem *item) override;
    void mouseOverScrollViewDidScroll(QWheelEvent *event) override;
    void windowResized() override;
    void windowResizing() override;

protected:
    AlbumFeedResultsViewController(AlbumCollectionView *grid, const QString &updatedNotification,
                                   const QString &failedNotification, const QString &title,
                                   const QString &splashText, QWidget *parent);

    // The shown list changed (the subclass's property notifies).
    virtual void shownAlbumsChanged() = 0;
    // The step of an appearance before the fetch or the age check (top albums starts the
    // loading view's animation here).
    virtual void willAskForAlbums() {}

    void setShownAlbums(const QList<AlbumPtr> &albums);
    void applyLayout();

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Feed m_feed;
    QList<AlbumPtr> m_possible;
    QList<AlbumPtr> m_processing;
    QList<AlbumPtr> m_shown;
    ItemSourceType m_availableSources = ItemSourceType::None;
    bool m_loading = true;
    quint64 m_listsReceived = 0;

    QSize m_itemSize{210, 284};
    int m_defaultHeaderHeight = 0;
    int m_headerHeight = kHeaderHeight;
    int m_gridHeight = 0;
    int m_gridWidth = 0;
    int m_contentHeight = 0;

    MouseOverScrollView *m_scrollView = nullptr;
    QWidget *m_contentView = nullptr;
    QLabel *m_headerLabel = nullptr;
    AlbumCollectionView *m_grid = nullptr;
    MolloLoadingView *m_loadingView = nullptr;
    QWidget *m_splashView = nullptr;
    ClickThroughTextField *m_splashLabel = nullptr;
};
