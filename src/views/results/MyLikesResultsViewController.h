#pragma once

#include "model/ItemSourceType.h"
#include "views/cells/SearchHeaderCell.h"
#include "views/controls/MouseOverScrollViewDelegate.h"
#include "views/controls/MouseOverTableViewDelegate.h"
#include "views/results/ResultTableView.h"
#include "views/results/ResultsViewController.h"

#include <QPointer>
#include <QHash>

#include <memory>

#include "views/controls/ClickThroughTextField.h"
#include "views/controls/MouseOverScrollView.h"

#include <QLabel>

class Favorite;
class MainFavoriteSongCell;
class Track;

// The main window's "My Likes": the favourite songs under a sort header, or a splash text when
// there are none. The view keeps neither the favourites nor their order: every count and row is
// read from the store controller's list when the table asks, and the sort key and direction are
// the store controller's. A row shows an unsaved track made from its favourite, completed with
// the play keys of the services that can play now.
//
// Look-ups: a favourite's Spotify and iTunes look-ups run on the play-key queue (the linked
// Mac's iTunes answer arrives by the link), once per showing: the track they fill is kept and
// shown again by every row made for that favourite (a reload, a sort, a row scrolled back into
// view, a found key saved into the store) until the view next appears or the link or the
// services change. Then a fresh track is made and looked up afresh, so the stored iTunes key is
// never trusted and a miss is tried again; a track whose look-up is still running is kept.
//
// Layout: the header area (title), then the sort header table and the favourites table, as the
// named heights say; the page scrolls. Main thread only.
class MyLikesResultsViewController : public ResultsViewController,
                                     public MouseOverTableViewDelegate,
                                     public MouseOverScrollViewDelegate,
                                     public SearchHeaderCellDelegate,
                                     public ResultTableDataSource
{
    Q_OBJECT

public:
    inline static const QString kFavoriteTrackTableIdentifier = QStringLiteral("FavoriteTableSong");
    inline static const QString kFavoriteTrackColumnIdentifier = QStringLiteral("FavoriteColumnSong");
    inline static const QString kFavoriteTrackCellIdentifier = QStringLiteral("FavoriteCellSong");
    inline static const QString kFavoriteHeaderTableIdentifier = QStringLiteral("FavoriteHeaderTable");
    inline static const QString kFavoriteHeaderColumnIdentifier = QStringLiteral("FavoriteHeaderColumn");
    inline static const QString kFavoriteHeaderCellIdentifier = QStringLiteral("FavoriteHeaderCell");
    inline static const QString kTitle = QStringLiteral("My Likes");
    inline static const QString kSplashMessage = QStringLiteral("Songs you like show up here");

    static constexpr qreal defaultFavoriteTableRowHeight = 40;
    static constexpr qreal defaultFavoriteTableRowSpacing = 2;
    static constexpr qreal kHeaderViewHeight = 70;
    static constexpr qreal kSplashKerning = 1.4;

    // The layout's named values (each what its layout constraint would hold).
    struct Constraints {
        qreal contentHeightConstraint = 0;
        qreal headerViewHeightConstraint = kHeaderViewHeight;
        qreal trackViewHeightConstraint = 0;
        qreal trackHeaderHeightConstraint = SearchHeaderCell::kHeight;
        qreal trackTableHeightConstraint = 0;
    };

    explicit MyLikesResultsViewController(QWidget *parent = nullptr);
    ~MyLikesResultsViewController() override;

    const Constraints &constraints() const { return m_c; }
    ItemSourceType availableSources() const { return m_availableSources; }
    MouseOverScrollView *scrollView() const { return m_scrollView; }
    QWidget *trackResultView() const { return m_trackResultView; }
    ResultTableView *favoriteTrackTable() const { return m_favoriteTrackTable; }
    ResultTableView *favoriteHeaderTable() const { return m_favoriteHeaderTable; }
    QLabel *favoritesHeaderLabel() const { return m_favoritesHeaderLabel; }
    SearchHeaderCell *searchHeaderCell() const { return m_searchHeaderCell; }
    QWidget *splashView() const { return m_splashView; }
    ClickThroughTextField *splashViewLabel() const { return m_splashViewLabel; }

    void viewWillAppear();
    void serverConnectionChanged();
    void updateAvailableSources();
    void updateFavoriteTrackTable();

    int numberOfRowsInTableView(ResultTableView *tableView) override;
    QWidget *viewForRow(ResultTableView *tableView, const QString &columnIdentifier, int row) override;
    MainFavoriteSongCell *makeTrackCell(const std::shared_ptr<Track> &track);

    void mouseOverRow(int row, MouseOverTableView *tableView) override;
    void mouseOverNothing(MouseOverTableView *tableView) override;
    void unhighlightAllViews(MouseOverTableView *tableView);
    void mouseOverScrollViewDidScroll(QWheelEvent *event) override;

    void toggleTrackSortButtons();
    void resetTrackSortButtons();
    void searchHeaderNameSelected() override;
    void searchHeaderArtistSelected() override;
    void searchHeaderAlbumSelected() override;

    void adjustContentToFitWindow();
    void windowResized() override;
    void windowResizing() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildScene();
    void viewDidLoad();
    void registerForNotifications();
    void sortBy(int option);
    void applyLayout();
    void updateVisibleRows();
    std::shared_ptr<Track> trackForFavorite(const std::shared_ptr<Favorite> &favorite);
    std::shared_ptr<Track> makeTrackForFavorite(const std::shared_ptr<Favorite> &favorite);
    void startLookUps(const std::shared_ptr<Track> &track, const QString &key);

    Constraints m_c;
    ItemSourceType m_availableSources;
    // The favourites (title, album, artist) whose look-ups are running, with the track they fill.
    QHash<QString, std::shared_ptr<Track>> m_lookUpsInFlight;
    // The track each favourite's rows show since the view last appeared or the services or the
    // link changed; its look-ups ran once, so a miss is tried again only after one of those.
    QHash<QString, std::shared_ptr<Track>> m_rowTracks;

    QPointer<MouseOverScrollView> m_scrollView;
    QPointer<QWidget> m_contentView;
    QPointer<QLabel> m_favoritesHeaderLabel;
    QPointer<QWidget> m_trackResultView;
    QPointer<ResultTableView> m_favoriteHeaderTable;
    QPointer<ResultTableView> m_favoriteTrackTable;
    QPointer<SearchHeaderCell> m_searchHeaderCell;
    QPointer<QWidget> m_splashView;
    QPointer<ClickThroughTextField> m_splashViewLabel;
};
