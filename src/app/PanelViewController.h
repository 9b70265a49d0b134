#pragma once

#include "app/PanelConstraints.h"
#include "app/PanelDisplayState.h"
#include "views/controls/MouseOverTableViewDelegate.h"
#include "views/controls/TriangleButtonViewDelegate.h"

#include <QWidget>

#include <array>
#include <functional>

class ClickThroughTextField;
class ColoredView;
class HackSearchField;
class HoverView;
class MouseOverTableView;
class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class SearchField;
class ServiceHoverView;
class TriangleButtonView;
struct Notification;

// The drop-down panel's one content for the whole run: the now-playing controls with the
// search field (the top region), the loading row, and the result area with its three
// sections (songs, albums, Pandora stations), over the panel's body and its arrow. The widget
// is the panel's root view; it lays its children out from its named heights (constraints()),
// and the panel window is always as high as the three regions together.
//
// Made once by the shell, inside the panel window; the view is loaded (viewDidLoad) by the
// constructor. Showing the panel runs viewWillAppear then viewDidAppear (onScreen becomes
// true), hiding it viewDidDisappear. Nothing calls it directly afterwards: it follows its
// controls and sixteen notifications, registered at load and kept for its life.
//
// The window's edge that faces the tray stays where it is through every height change: the
// top edge of a panel that drops down, the bottom edge of one that opens upward (as the last
// "Update Triangle Constraint" said). Frames change at once; onScreen only decides whether
// the panel repaints now.
//
// The focus rule (fixFirstResponderStatus): the root view takes the keyboard focus from the
// search field, then the shortcuts follow "Hotkeys Enabled" when it holds a Boolean.
//
// Main thread only.
class PanelViewController : public QWidget, public TriangleButtonViewDelegate, public MouseOverTableViewDelegate
{
    Q_OBJECT

public:
    // Table, column and cell identifiers, compared whole and exactly; the loading row's texts.
    static constexpr char kSearchResultTrackTableIdentifier[] = "SearchTableSongPanel";
    static constexpr char kSearchResultTrackColumnIdentifier[] = "SearchColumnSong";
    static constexpr char kSearchResultTrackCellIdentifier[] = "SearchCellSong";
    static constexpr char kSearchResultAlbumTableIdentifier[] = "SearchTableAlbum";
    static constexpr char kSearchResultAlbumColumnIdentifier[] = "SearchColumnAlbum";
    static constexpr char kSearchResultAlbumCellIdentifier[] = "SearchCellAlbum";
    static constexpr char kSearchResultPandoraTableIdentifier[] = "SearchTablePandora";
    static constexpr char kSearchResultPandoraColumnIdentifier[] = "SearchColumnPandora";
    static constexpr char kSearchResultPandoraCellIdentifier[] = "SearchCellPandora";
    static constexpr char kLoadingLabelLoadingMessage[] = "Loading";
    static constexpr char kLoadingLabelNoResultsMessage[] = "No Results Found";

    // Notifications this panel posts and observes.
    static constexpr char kDisplaySearchTracksNotification[] = "Display Search Tracks";
    static constexpr char kDisplaySearchAlbumsNotification[] = "Display Search Albums";
    static constexpr char kDisplaySearchPandoraNotification[] = "Display Search Pandora";
    static constexpr char kSelectPanelSearchFieldNotification[] = "SelectPanelSearchField";
    static constexpr char kBackgroundSchemeUpdatedNotification[] = "BackgroundSchemeUpdated";

    // The "See more ▸" text of the section headers (U+25B8 at the end).
    static const QString kSeeMoreText;
    // A repeat of the last term within this time of its search does nothing (seconds).
    static constexpr double kRepeatSearchInterval = 3.0;
    // Unmoved by the tray's place, the arrow's tip is this far from the left edge; the shell
    // places the panel by the same number.
    static constexpr qreal kTriangleOffset = 76.0;

    // The layout's own values: the arrow, the regions, the rows.
    static constexpr qreal kTriangleWidth = 22;
    static constexpr qreal kTriangleHeight = 11;
    static constexpr int kControlsHeight = 120;
    static constexpr int kSearchRowHeight = 44;
    static constexpr int kLoadingRowHeight = 40;
    static constexpr int kBottomPaddingHeight = 10;
    static constexpr int kHeaderHeight = 26;
    static constexpr int kTrackRowHeight = 44;
    static constexpr int kAlbumRowHeight = 44;
    static constexpr int kPandoraRowHeight = 36;
    static constexpr int kIntercellSpacing = 1;

    // `parent`: the panel window, when made inside it.
    explicit PanelViewController(QWidget *parent = nullptr);
    ~PanelViewController() override;

    // How each opening refreshes the list of other computers on the link; by default the link
    // controller's discovery, without a completion.
    void setHostDiscovery(std::function<void()> discoverHosts) { m_discoverHosts = std::move(discoverHosts); }

    // --- the view's hooks
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();
    void viewDidDisappear();
    bool onScreen() const { return m_onScreen; }

    // --- layout
    const PanelConstraints &constraints() const { return m_constraints; }
    qreal loadingViewHeight() const { return m_loadingViewHeight; }
    qreal panelBottomPaddingHeight() const { return m_panelBottomPaddingHeight; }
    qreal panelBottomHeaderCellHeight() const { return m_panelBottomHeaderCellHeight; }
    qint64 volumeSliderStartValue() const { return m_volumeSliderStartValue; }
    bool opensUpward() const { return m_opensUpward; }
    bool atIcon() const { return m_atIcon; }
    void setupPanelFrame();
    void setupWindowFrame();
    void updatePanelDisplayState(PanelDisplayState state);
    void showPanelOnly();
    void showLoadingView();
    void showResultsView();

    // --- notifications' handlers
    void windowResigned(const Notification &notification);
    void updateTriangleConstraint(const Notification &notification);
    void updateBackgroundScheme(const Notification &notification);
    void showSearchDisplay(const Notification &notification);
    void searchFinished(const Notification &notification);
    void clearSearchResults(const Notification &notification);
    void selectSearchField();

    // --- the search field and the headers
    void searchFieldAction();
    void controlTextDidEndEditing();
    void selectedTopTracksButton();
    void selectedTopAlbumsButton();
    void selectedTopPandoraButton();
    void reloadAllData();
    void fixFirstResponderStatus();
    // The scheme's control colour on the now-playing texts and the text buttons.
    void applyControlColor(const QColor &color);

    // --- delegates of the arrow button and the tables (filled by the now-playing, link-menu and
    // result-table sides of the panel)
    void triangleButtonSelected() override;
    void mouseOverRow(int row, MouseOverTableView *tableView) override;
    void mouseOverNothing(MouseOverTableView *tableView) override;

    // --- the views
    ColoredView *controlsBackgroundView() const { return m_controlsBackgroundView; }
    QLabel *albumArtView() const { return m_albumArtView; }
    ServiceHoverView *serviceHoverView() const { return m_serviceHoverView; }
    ClickThroughTextField *trackLabel() const { return m_trackLabel; }
    ClickThroughTextField *albumLabel() const { return m_albumLabel; }
    ClickThroughTextField *artistLabel() const { return m_artistLabel; }
    ClickThroughTextField *pandoraStationLabel() const { return m_pandoraStationLabel; }
    ClickThroughTextField *pandoraArtistLabel() const { return m_pandoraArtistLabel; }
    QPushButton *previousButton() const { return m_previousButton; }
    QPushButton *playButton() const { return m_playButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    QPushButton *muteButton() const { return m_muteButton; }
    QPushButton *favoriteButton() const { return m_favoriteButton; }
    QPushButton *trackPositionButton() const { return m_trackPositionButton; }
    QPushButton *settingsButton() const { return m_settingsButton; }
    QPushButton *queueButton() const { return m_queueButton; }
    QPushButton *quitButton() const { return m_quitButton; }
    QPushButton *showFavoritesButton() const { return m_showFavoritesButton; }
    QSlider *volumeSlider() const { return m_volumeSlider; }
    TriangleButtonView *remoteClientButton() const { return m_remoteClientButton; }
    SearchField *searchField() const { return m_searchField; }
    HackSearchField *hackSearchField() const { return m_hackSearchField; }
    QLabel *loadingLabel() const { return m_loadingLabel; }
    HoverView *panelBottomTracksHeader() const { return m_sections[0].header; }
    HoverView *panelBottomAlbumsHeader() const { return m_sections[1].header; }
    HoverView *panelBottomPandoraHeader() const { return m_sections[2].header; }
    QLabel *topTracksSeeMoreLabel() const { return m_sections[0].seeMoreLabel; }
    QLabel *topAlbumsSeeMoreLabel() const { return m_sections[1].seeMoreLabel; }
    QLabel *topPandoraSeeMoreLabel() const { return m_sections[2].seeMoreLabel; }
    // The click surface over each header.
    QAbstractButton *topTracksButton() const { return m_sections[0].button; }
    QAbstractButton *topAlbumsButton() const { return m_sections[1].button; }
    QAbstractButton *topPandoraButton() const { return m_sections[2].button; }
    MouseOverTableView *searchResultTrackTable() const { return m_sections[0].table; }
    MouseOverTableView *searchResultAlbumTable() const { return m_sections[1].table; }
    MouseOverTableView *searchResultPandoraTable() const { return m_sections[2].table; }

    // A table's row height and the spacing between its rows, read from its own settings.
    static int rowHeight(const MouseOverTableView *table);
    static int intercellSpacing(const MouseOverTableView *table);

protected:
    // The sizes of the search controller's three top lists: songs, albums, Pandora items.
    virtual std::array<qsizetype, 3> topResultCounts() const;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Section {
        QWidget *view = nullptr;
        HoverView *header = nullptr;
        QLabel *titleLabel = nullptr;
        QLabel *seeMoreLabel = nullptr;
        QAbstractButton *button = nullptr;
        MouseOverTableView *table = nullptr;
        PanelSectionConstraints PanelConstraints::*constraints = nullptr;
    };

    void loadView();
    void makeControls();
    void makeSections();
    void registerForNotifications();
    void setupHeaderButtons();
    void setupHeaderButton(Section &section, void (PanelViewController::*action)());
    void selectedHeader(const char *notification);
    void zeroSections();
    void applyWindowHeight(qreal height);
    void layoutContent();
    bool isInWindow() const;
    qreal bodyTop() const;

    PanelConstraints m_constraints;
    qreal m_loadingViewHeight = 40;
    qreal m_panelBottomPaddingHeight = 10;
    qint64 m_volumeSliderStartValue = 0;
    bool m_onScreen = false;
    qreal m_panelBottomHeaderCellHeight = 0;
    bool m_opensUpward = false;
    bool m_atIcon = true;
    std::function<void()> m_discoverHosts;

    QWidget *m_panelTop = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_panelBottom = nullptr;
    ColoredView *m_controlsBackgroundView = nullptr;
    QLabel *m_albumArtView = nullptr;
    ServiceHoverView *m_serviceHoverView = nullptr;
    ClickThroughTextField *m_trackLabel = nullptr;
    ClickThroughTextField *m_albumLabel = nullptr;
    ClickThroughTextField *m_artistLabel = nullptr;
    ClickThroughTextField *m_pandoraStationLabel = nullptr;
    ClickThroughTextField *m_pandoraArtistLabel = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_playButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_muteButton = nullptr;
    QPushButton *m_favoriteButton = nullptr;
    QPushButton *m_trackPositionButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QPushButton *m_queueButton = nullptr;
    QPushButton *m_quitButton = nullptr;
    QPushButton *m_showFavoritesButton = nullptr;
    QSlider *m_volumeSlider = nullptr;
    TriangleButtonView *m_remoteClientButton = nullptr;
    SearchField *m_searchField = nullptr;
    HackSearchField *m_hackSearchField = nullptr;
    QLabel *m_loadingLabel = nullptr;
    Section m_sections[3];
};
