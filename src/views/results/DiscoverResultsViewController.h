#pragma once

#include "model/Album.h"
#include "model/ItemSourceType.h"
#include "model/MusicItemDelegate.h"
#include "views/controls/MouseOverScrollViewDelegate.h"
#include "views/results/ResultsViewController.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class ClickThroughTextField;
class DiscoverCurrentCollectionView;
class DiscoverFavoriteCollectionView;
class DiscoverSection;
class HoverTextButton;
class MolloLoadingView;
class MouseOverScrollView;
class QLabel;

// The main window's Discover view: two album grids of music to discover, albums by artists
// related to the artist last played ("Related to <artist>") and albums by artists related to the
// user's recent favourite artists ("Related to your favorites"), each under a header with a
// refresh button. The search controller fetches both lists.
//
// Of each list only the albums a service available now can play are shown; the others wait
// (the view is their delegate) and join the end of their grid when a play-key look-up makes
// them playable. One loading view shows until the first list arrives, never again; "Refreshing..."
// in a section's header stands in for it later. The splash text shows while both grids are empty.
// Each grid refreshes with its own button; a refresh is ignored while its grid loads.
//
// Where the plain rules would misbehave:
// - every source check empties the waiting list first (an album that no longer waits loses the
//   view as its delegate), so an album never waits twice and an album of an older list never
//   joins today's grid; an album is shown at most once per grid;
// - the content height is fitted after every change of either section, so a later or longer
//   list is never laid out past the scrollable end;
// - a change of the link clears iTunes from every album and track at once and runs their
//   look-ups on the play-key queue (the first of them may load the whole library).
//
// Layout ("constraints" kept as numbers and applied to the widgets): the header area
// kHeaderViewHeight high, then the current section, the gap, the favourite section, all as wide
// as the view but at most maxWidth and centred; the content never shorter than the view. Window
// resizes relay on a later turn of the main loop. Main thread only.
class DiscoverResultsViewController : public ResultsViewController,
                                      public MusicItemDelegate,
                                      public MouseOverScrollViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(QList<AlbumPtr> currentRelatedAlbums READ currentRelatedAlbums NOTIFY currentRelatedAlbumsChanged)
    Q_PROPERTY(QList<AlbumPtr> favoriteRelatedAlbums READ favoriteRelatedAlbums NOTIFY favoriteRelatedAlbumsChanged)

public:
    static constexpr int kHeaderViewHeight = 64;
    static constexpr int kSectionGap = 24;
    static constexpr char kCurrentRelatedTitlePrefix[] = "Related to ";
    static constexpr char kFavoriteRelatedTitle[] = "Related to your favorites";
    static constexpr char kRefreshingTitle[] = "Refreshing...";

    // Where the two lists come from: the search controller, or a test's.
    struct Lists {
        std::function<QList<AlbumPtr>()> currentRelatedAlbums;
        std::function<QList<AlbumPtr>()> favoriteRelatedAlbums;
        std::function<QString()> currentRelatedAlbumsArtistName;
        std::function<void()> refreshRelatedArtists;  // a forced fetch
        std::function<void()> refreshFavoriteArtists; // a forced fetch
    };

    explicit DiscoverResultsViewController(QWidget *parent = nullptr);
    ~DiscoverResultsViewController() override;

    void setLists(Lists lists) { m_lists = std::move(lists); }

    QList<AlbumPtr> currentRelatedAlbums() const;
    QList<AlbumPtr> favoriteRelatedAlbums() const;
    const QList<AlbumPtr> &possibleCurrentRelatedAlbums() const;
    const QList<AlbumPtr> &possibleFavoriteRelatedAlbums() const;
    const QList<AlbumPtr> &processingCurrentRelatedAlbums() const;
    const QList<AlbumPtr> &processingFavoriteRelatedAlbums() const;
    ItemSourceType availableSources() const { return m_availableSources; }

    DiscoverSection *currentRelatedView() const { return m_current; }
    DiscoverSection *favoriteRelatedView() const { return m_favorite; }
    DiscoverCurrentCollectionView *currentRelatedCollectionView() const;
    DiscoverFavoriteCollectionView *favoriteRelatedCollectionView() const;
    QLabel *currentRelatedHeaderLabel() const;
    QLabel *favoriteRelatedHeaderLabel() const;
    HoverTextButton *refreshCurrentButton() const;
    HoverTextButton *refreshFavoriteButton() const;
    MouseOverScrollView *scrollView() const { return m_scrollView; }
    QWidget *contentView() const { return m_contentView; }
    MolloLoadingView *loadingView() const { return m_loadingView; }
    QWidget *splashView() const { return m_splashView; }
    ClickThroughTextField *splashViewLabel() const { return m_splashLabel; }

    // The numbers of the layout.
    QSize defaultSearchResultAlbumSize() const { return m_itemSize; }
    int headerViewHeight() const { return kHeaderViewHeight; }
    int favoriteRelatedViewVerticalSpace() const { return m_sectionGap; }
    int defaultFavoriteRelatedViewVerticalSpace() const { return m_defaultSectionGap; }
    int refreshButtonDefaultLeadingSpace() const { return m_refreshButtonDefaultLeading; }
    int contentHeight() const { return m_contentHeight; }

    bool initialLoadComplete() const { return m_initialLoadComplete; }
    bool currentRelatedLoading() const;
    void setCurrentRelatedLoading(bool loading);
    bool favoriteRelatedLoading() const;
    void setFavoriteRelatedLoading(bool loading);

    void viewWillAppear();
    void serverConnectionChanged();
    void musicItemUpdated(MusicItem *item) override;
    void updateAvailableSources();
    void shouldUpdateCurrentRelatedAlbums();
    void processCurrentRelatedAlbums();
    void sourceCheckCurrentRelatedAlbums();
    void updateCurrentRelatedAlbumsView();
    void shouldUpdateFavoriteRelatedAlbums();
    void processFavoriteRelatedAlbums();
    void sourceCheckFavoriteRelatedAlbums();
    void updateFavoriteRelatedAlbumsView();
    void showLoadingView();
    void hideLoadingView();
    void selectedCurrentRefreshButton();
    void selectedFavoriteRefreshButton();
    void mouseOverScrollViewDidScroll(QWheelEvent *event) override;
    void resizeFavoriteRelatedView();
    void resizeCurrentRelatedView();
    void adjustContentToFitWindow();
    void adjustMaxWidthConstraints();
    void windowResized() override;
    void windowResizing() override;

signals:
    void currentRelatedAlbumsChanged();
    void favoriteRelatedAlbumsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void resizeFavoriteRelatedCollectionView();
    void resizeCurrentRelatedCollectionView();
    void resizeContentView();
    void resizeCollectionView(DiscoverSection &section, const QString &title);
    void setLoading(DiscoverSection &section, bool loading);
    void setShownAlbums(DiscoverSection &section, const QList<AlbumPtr> &albums);
    void sourceCheck(DiscoverSection &section);
    // Moves `item` from the section's waiting list into its grid when it is waiting there and
    // can now be played; true when it did.
    bool takeUpdatedAlbum(DiscoverSection &section, MusicItem *item);
    void refreshSection(DiscoverSection &section, const std::function<void()> &refresh);
    QString currentRelatedTitle() const;
    void applyLayout();

    Lists m_lists;
    ItemSourceType m_availableSources = ItemSourceType::None;
    bool m_initialLoadComplete = false;

    QSize m_itemSize{210, 284};
    int m_sectionGap = kSectionGap;
    int m_defaultSectionGap = 0;
    int m_refreshButtonDefaultLeading = 0;
    int m_contentHeight = 0;

    MouseOverScrollView *m_scrollView = nullptr;
    QWidget *m_contentView = nullptr;
    QLabel *m_titleLabel = nullptr;
    DiscoverSection *m_current = nullptr;
    DiscoverSection *m_favorite = nullptr;
    MolloLoadingView *m_loadingView = nullptr;
    QWidget *m_splashView = nullptr;
    ClickThroughTextField *m_splashLabel = nullptr;
};
