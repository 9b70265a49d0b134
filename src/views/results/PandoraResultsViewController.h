#pragma once

#include "views/cells/PandoraItemMainHeaderCell.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/controls/MouseOverScrollViewDelegate.h"
#include "views/controls/MouseOverTableViewDelegate.h"
#include "views/results/ResultPage.h"
#include "views/results/ResultTableView.h"
#include "views/results/ResultsViewController.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

class PandoraController;
class PandoraItem;
using PandoraItemPtr = std::shared_ptr<PandoraItem>;
class PandorSavedStationCell;

// The main window's list of the user's saved Pandora stations. With stations: a one-row
// header table whose name button sorts them, and the station table below it, one row per
// station (a click on a row or its icon plays the station; the row does that itself). Without
// any: a splash with a fixed text, the sign-in status ("Loading your stations...",
// "Connecting to Pandora...", "Connect with Pandora") and, while the user must sign in, a
// button that opens the Pandora sign-in pane of the settings.
//
// Every datum comes from the Pandora controller (its saved stations, sign-in state and station
// order), re-read on its notifications; the view keeps no station of its own. Layout: the
// heights are the named values of constraints() (what each layout constraint would hold); the
// widths follow the view. Main thread only.
class PandoraResultsViewController : public ResultsViewController,
                                     public MouseOverTableViewDelegate,
                                     public MouseOverScrollViewDelegate,
                                     public PandoraHeaderCellDelegate,
                                     public ResultTableDataSource
{
    Q_OBJECT

public:
    inline static const QString kPandoraSavedStationTableIdentifier = QStringLiteral("PandoraSavedStationTable");
    inline static const QString kPandoraSavedStationColumnIdentifier = QStringLiteral("PandoraSavedStationColumn");
    inline static const QString kPandoraSavedStationCellIdentifier = QStringLiteral("PandoraSavedStationCell");
    inline static const QString kPandoraSavedStationHeaderTableIdentifier =
        QStringLiteral("PandoraSavedStationHeaderTable");
    inline static const QString kPandoraSavedStationHeaderColumnIdentifier =
        QStringLiteral("PandoraSavedStationHeaderColumn");
    inline static const QString kPandoraSavedStationHeaderCellIdentifier =
        QStringLiteral("PandoraSavedStationHeaderCell");
    static constexpr qreal defaultPandoraTableRowHeight = 40;
    static constexpr qreal defaultPandoraTableRowSpacing = 2;
    static constexpr qreal kSplashKerning = ResultPage::kSplashKerning;

    inline static const QString kSplashText = QStringLiteral("Your Pandora stations");
    inline static const QString kLoadingStationsText = QStringLiteral("Loading your stations...");
    inline static const QString kConnectingText = QStringLiteral("Connecting to Pandora...");
    inline static const QString kConnectText = QStringLiteral("Connect with Pandora");
    inline static const QString kUnavailableText = QStringLiteral("Pandora is unavailable in this session");
    inline static const QString kSettingsButtonTitle = QStringLiteral("Log In");

    // The layout's heights, each what its constraint would hold.
    struct Constraints {
        qreal headerViewHeightConstraint = 0;
        qreal stationHeaderHeightConstraint = PandoraItemMainHeaderCell::kHeight;
        qreal stationTableHeightConstraint = 0;
        qreal stationViewHeightConstraint = 0;
        qreal contentHeightConstraint = 0;
    };

    // The main window's view: it reads the run's one controller once that is made, and makes
    // none itself (that would bring up the web engine); until then it shows no stations and
    // the sign-in status of Disconnected.
    explicit PandoraResultsViewController(QWidget *parent = nullptr);
    // A view over `pandora` (not owned; it outlives the view).
    explicit PandoraResultsViewController(PandoraController &pandora, QWidget *parent = nullptr);
    ~PandoraResultsViewController() override;

    const Constraints &constraints() const { return m_c; }
    MouseOverScrollView *scrollView() const { return m_scrollView; }
    QWidget *stationResultView() const { return m_stationResultView; }
    ResultTableView *stationTable() const { return m_stationTable; }
    ResultTableView *stationHeaderTable() const { return m_stationHeaderTable; }
    PandoraItemMainHeaderCell *stationHeaderCell() const { return m_stationHeaderCell; }
    QWidget *splashView() const { return m_splashView; }
    ClickThroughTextField *splashViewLabel() const { return m_splashViewLabel; }
    ClickThroughTextField *pandoraStatusLabel() const { return m_pandoraStatusLabel; }
    QPushButton *pandoraSettingsButton() const { return m_pandoraSettingsButton; }

    void windowResized() override;
    void windowResizing() override;
    void viewDidLoad();
    void viewWillAppear();
    void serverConnectionChanged();
    void updateAvailableSources();
    void updatePandoraItemTable();
    void pandoraLoginStateChanged();
    void updatePandoraLoginText();
    void pandoraQuickButtonSelected();
    void pandoraHeaderNameSelected() override;
    void updatePandoraHeaderLabels();
    int numberOfRowsInTableView(ResultTableView *tableView) override;
    QWidget *viewForRow(ResultTableView *tableView, const QString &columnIdentifier, int row) override;
    PandorSavedStationCell *makePandoraCell(const std::shared_ptr<PandoraItem> &item);
    void mouseOverRow(int row, MouseOverTableView *tableView) override;
    void mouseOverNothing(MouseOverTableView *tableView) override;
    void unhighlightAllViews(MouseOverTableView *tableView);
    void mouseOverScrollViewDidScroll(QWheelEvent *event) override;
    void adjustContentToFitWindow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Each showing runs viewWillAppear() first.
    void showEvent(QShowEvent *event) override;

private:
    void buildScene();
    void registerForNotifications();
    void applyLayout();
    void updateVisibleRows();

    // The controller read: the one given, else the run's one once made; null before that.
    PandoraController *pandora() const;
    QList<PandoraItemPtr> savedStations() const;

    PandoraController *m_pandora = nullptr;
    Constraints m_c;
    QPointer<MouseOverScrollView> m_scrollView;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_stationResultView;
    QPointer<ResultTableView> m_stationTable;
    QPointer<ResultTableView> m_stationHeaderTable;
    QPointer<PandoraItemMainHeaderCell> m_stationHeaderCell;
    QPointer<QWidget> m_splashView;
    QPointer<ClickThroughTextField> m_splashViewLabel;
    QPointer<ClickThroughTextField> m_pandoraStatusLabel;
    QPointer<QPushButton> m_pandoraSettingsButton;
};
