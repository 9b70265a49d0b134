/*
 * Shows the saved Pandora stations under a sortable header, or a splash with the login state when
 * there are none. The view keeps no copy of the stations: row counts, cells and heights are read
 * from the controller each time, and that controller may not exist yet. Notifications about the
 * link, the sources, the stations and the login drive the refreshes. A change to the stations runs
 * through updatePandoraItemTable, which switches between splash and list, reloads both tables and
 * lays the page out again; scrolling only changes which rows the tables are told are visible.
 */
#include "views/results/PandoraResultsViewController.h"

#include "model/PandoraItem.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "players/PandoraController.h"
#include "remote/SocketController.h"
#include "views/cells/PandoraItemMainCell.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/results/ResultPage.h"
#include "views/results/ShellNotificationNames.h"

#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

namespace {

const QColor kStatusColor(0x22, 0x4b, 0x9a);
constexpr int kStatusPixelSize = 15;

// AZ points down and any other direction points up.
HoverTextButtonArrowType arrowFor(SortDirection direction)
{
    return direction == SortDirection::AZ ? HoverTextButtonArrowType::Down : HoverTextButtonArrowType::Up;
}

} // namespace

// With no controller passed in, m_pandora is left alone and pandora() looks up the shared one at
// each use. buildScene must run before viewDidLoad, which uses the widgets it makes.
PandoraResultsViewController::PandoraResultsViewController(QWidget *parent)
    : ResultsViewController(parent)
{
    buildScene();
    viewDidLoad();
}

PandoraResultsViewController::PandoraResultsViewController(PandoraController &pandora, QWidget *parent)
    : ResultsViewController(parent)
    , m_pandora(&pandora)
{
    buildScene();
    viewDidLoad();
}

// A controller given at construction wins over the shared one. The result can be null while the
// shared controller has not been made, so callers check it and should not keep it across calls.
PandoraController *PandoraResultsViewController::pandora() const
{
    return m_pandora ? m_pandora : PandoraController::sharedControllerIfMade();
}

// No controller reads the same as no stations, so the tables get zero rows and the splash shows.
QList<PandoraItemPtr> PandoraResultsViewController::savedStations() const
{
    const PandoraController *controller = pandora();
    return controller ? controller->savedStations() : QList<PandoraItemPtr>();
}

// The registered callbacks capture this, so they must be gone before the object is.
PandoraResultsViewController::~PandoraResultsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void PandoraResultsViewController::buildScene()
{
    QWidget *content = nullptr;
    m_scrollView = ResultPage::make(this, &content);
    m_contentView = content;
    // Scrolling leaves the layout as it is; only the range of rows each table has to show moves.
    connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });

    m_stationResultView = new QWidget(m_contentView);
    m_stationHeaderTable = new ResultTableView(kPandoraSavedStationHeaderTableIdentifier,
                                               kPandoraSavedStationHeaderColumnIdentifier, m_stationResultView);
    m_stationTable = new ResultTableView(kPandoraSavedStationTableIdentifier, kPandoraSavedStationColumnIdentifier,
                                         m_stationResultView);
    m_stationTable->setRowHeight(int(defaultPandoraTableRowHeight), int(defaultPandoraTableRowSpacing));
    m_stationHeaderTable->setRowHeight(int(m_c.stationHeaderHeightConstraint), 0);
    m_stationTable->registerCell(kPandoraSavedStationCellIdentifier, [] { return new PandorSavedStationCell; });
    m_stationHeaderTable->registerCell(kPandoraSavedStationHeaderCellIdentifier,
                                       [] { return new PandoraItemMainHeaderCell; });
    m_stationTable->setDataSource(this);
    m_stationHeaderTable->setDataSource(this);

    // The splash is a child of the view itself and not of the scrolled content, so it stays in
    // place whatever the scroll position.
    m_splashView = new QWidget(this);
    m_splashViewLabel = ResultPage::makeSplashLabel(m_splashView, kSplashText);

    m_pandoraStatusLabel = new ClickThroughTextField(m_splashView);
    QFont status = m_pandoraStatusLabel->font();
    status.setPixelSize(kStatusPixelSize);
    m_pandoraStatusLabel->setFont(status);
    m_pandoraStatusLabel->setTextColor(kStatusColor);
    m_pandoraStatusLabel->setAlignment(Qt::AlignCenter);

    m_pandoraSettingsButton = new QPushButton(kSettingsButtonTitle, m_splashView);
    m_pandoraSettingsButton->setFlat(true);
    m_pandoraSettingsButton->setCursor(Qt::PointingHandCursor);
    connect(m_pandoraSettingsButton, &QPushButton::clicked, this, [this] { pandoraQuickButtonSelected(); });
    resize(900, 600);
}

// Runs once, after the scene is built. The login text is set here as well as on showing, because a
// login notification tells of changes only and not of the state at the start.
void PandoraResultsViewController::viewDidLoad()
{
    m_stationTable->setMouseOverTableViewDelegate(this);
    m_scrollView->setMouseOverScrollViewDelegate(this);
    registerForNotifications();
    // The tables' single columns follow the tables' widths (the rows are laid out that wide).
    // The splash text keeps its font and colour, centred, letters 1.4 apart.
    ResultPage::setSplashText(m_splashViewLabel, m_splashViewLabel->text());
    updatePandoraLoginText();
}

void PandoraResultsViewController::viewWillAppear()
{
    // The run's controller may have been made while the view was hidden.
    updatePandoraLoginText();
    // Needed besides the login text, which refreshes the tables only in the Disconnected and Ready
    // states.
    updatePandoraItemTable();
    adjustContentToFitWindow();
    // A 1-point border in the status text's colour.
    const QColor border = m_pandoraStatusLabel->textColor();
    // The single arg call fills both %1 places, so the border and the button's text get the same
    // colour.
    m_pandoraSettingsButton->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 3px; color: %1; padding: 4px 14px; }")
            .arg(border.name()));
}

void PandoraResultsViewController::windowResized()
{
    adjustContentToFitWindow();
}

void PandoraResultsViewController::windowResizing()
{
    adjustContentToFitWindow();
}

void PandoraResultsViewController::registerForNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(SocketController::kServerConnectionChangedNotification),
                       [this](const auto &) { serverConnectionChanged(); });
    center.addObserver(this, QLatin1String(PlayerController::kAvailableSourcesChangedNotification),
                       [this](const auto &) { updateAvailableSources(); });
    center.addObserver(this, QLatin1String(PandoraController::kSavedStationsUpdatedNotification),
                       [this](const auto &) { updatePandoraItemTable(); });
    center.addObserver(this, QLatin1String(PandoraController::kLoginStateChangedNotification),
                       [this](const auto &) { pandoraLoginStateChanged(); });
}

void PandoraResultsViewController::serverConnectionChanged()
{
    m_stationTable->reloadData();
}

void PandoraResultsViewController::updateAvailableSources()
{
    m_stationTable->reloadData();
    updatePandoraHeaderLabels();
}

// The splash and the station list are never both set visible: one test picks between them. The
// layout comes last because the content height depends on the number of stations.
void PandoraResultsViewController::updatePandoraItemTable()
{
    const bool hasStations = !savedStations().isEmpty();
    m_splashView->setVisible(!hasStations);
    m_stationResultView->setVisible(hasStations);
    m_stationTable->reloadData();
    m_stationHeaderTable->reloadData();
    adjustContentToFitWindow();
}

void PandoraResultsViewController::pandoraLoginStateChanged()
{
    updatePandoraLoginText();
}

// Picks the status text and whether the settings button shows. A controller whose web player is
// unavailable returns early, before its login state is looked at; a missing controller counts as
// Disconnected, so the user is still offered the button.
void PandoraResultsViewController::updatePandoraLoginText()
{
    const PandoraController *controller = pandora();
    if (controller && !controller->webPlayerAvailable()) {
        m_pandoraStatusLabel->setText(kUnavailableText);
        m_pandoraSettingsButton->hide();
        return;
    }
    switch (controller ? controller->loginState() : PandoraLoginState::Disconnected) {
    case PandoraLoginState::Connected:
        // This text is seen only while the splash is up, that is until saved stations arrive and
        // updatePandoraItemTable hides it.
        m_pandoraStatusLabel->setText(kLoadingStationsText);
        m_pandoraSettingsButton->hide();
        break;
    case PandoraLoginState::Attempting:
        m_pandoraStatusLabel->setText(kConnectingText);
        m_pandoraSettingsButton->hide();
        break;
    case PandoraLoginState::Disconnected:
    case PandoraLoginState::Ready:
        m_pandoraStatusLabel->setText(kConnectText);
        m_pandoraSettingsButton->show();
        // Without a login under way the station list may have changed, so the choice between
        // splash and list is made again.
        updatePandoraItemTable();
        break;
    }
}

// Asks for the login settings only in the two states that show the button. The state is read again
// at the click, so a login that has moved on since the button was drawn posts nothing.
void PandoraResultsViewController::pandoraQuickButtonSelected()
{
    const PandoraController *controller = pandora();
    const PandoraLoginState state = controller ? controller->loginState() : PandoraLoginState::Disconnected;
    if (state == PandoraLoginState::Disconnected || state == PandoraLoginState::Ready)
        NotificationCenter::defaultCenter().post(
            QLatin1String(ShellNotificationNames::kShowPandoraSettingsLogIn));
}

// Sorting comes first because the arrow is read back from the controller's sort type and
// direction.
void PandoraResultsViewController::pandoraHeaderNameSelected()
{
    // The controller posts the stations' update, which reloads both tables at once.
    if (PandoraController *controller = pandora())
        controller->sortStations(SortType::Name);
    updatePandoraHeaderLabels();
    m_stationTable->reloadData();
}

// Clears the arrow before anything else, so each early return leaves the header without one. An
// arrow appears only when the controller reports a sort by name with a direction: Name with AZ
// gives a down arrow.
void PandoraResultsViewController::updatePandoraHeaderLabels()
{
    if (m_stationHeaderCell)
        m_stationHeaderCell->nameButton()->setArrowType(HoverTextButtonArrowType::None);
    const PandoraController *controller = pandora();
    if (!controller)
        return;
    const std::optional<SortType> type = controller->stationSortType();
    const std::optional<SortDirection> direction = controller->stationSortDirection();
    if (!type || !direction || *type != SortType::Name || !m_stationHeaderCell)
        return;
    m_stationHeaderCell->nameButton()->setArrowType(arrowFor(*direction));
}

int PandoraResultsViewController::numberOfRowsInTableView(ResultTableView *tableView)
{
    const QString identifier = tableView ? tableView->identifier() : QString();
    if (identifier == kPandoraSavedStationTableIdentifier)
        return int(savedStations().size());
    // The header is a table of one row, which disappears along with the last station.
    if (identifier == kPandoraSavedStationHeaderTableIdentifier)
        return savedStations().isEmpty() ? 0 : 1;
    return 0;
}

// The stations are fetched again for each row, so the row is checked against the present list:
// with 5 stations, rows 0 to 4 get a cell and row 5 gets null.
QWidget *PandoraResultsViewController::viewForRow(ResultTableView *, const QString &columnIdentifier, int row)
{
    if (columnIdentifier == kPandoraSavedStationColumnIdentifier) {
        const QList<PandoraItemPtr> stations = savedStations();
        if (row < 0 || row >= stations.size())
            return nullptr;
        return makePandoraCell(stations.at(row));
    }
    if (columnIdentifier == kPandoraSavedStationHeaderColumnIdentifier) {
        // The header cell is remembered so that later sort changes and scroll events can reach its
        // name button without a reload.
        m_stationHeaderCell = qobject_cast<PandoraItemMainHeaderCell *>(
            m_stationHeaderTable->makeView(kPandoraSavedStationHeaderCellIdentifier));
        if (m_stationHeaderCell) {
            m_stationHeaderCell->setDelegate(this);
            // A header made again by a reload shows the order the stations are in, as the one
            // it replaces did.
            updatePandoraHeaderLabels();
        }
        return m_stationHeaderCell;
    }
    return nullptr;
}

// Gives null when the table makes no cell of the expected type.
PandorSavedStationCell *PandoraResultsViewController::makePandoraCell(const std::shared_ptr<PandoraItem> &item)
{
    auto *cell = qobject_cast<PandorSavedStationCell *>(m_stationTable->makeView(kPandoraSavedStationCellIdentifier));
    if (!cell)
        return nullptr;
    cell->fill(item);
    return cell;
}

// Clearing first keeps at most one row highlighted as the pointer moves from row to row. Row -1
// means no row, so it only clears.
void PandoraResultsViewController::mouseOverRow(int row, MouseOverTableView *tableView)
{
    unhighlightAllViews(tableView);
    if (row == -1 || tableView != m_stationTable)
        return;
    if (auto *cell = qobject_cast<PandorSavedStationCell *>(m_stationTable->viewAtRow(row)))
        cell->setHighlighted(true);
}

void PandoraResultsViewController::mouseOverNothing(MouseOverTableView *tableView)
{
    unhighlightAllViews(tableView);
}

// Only the rows the table has: the others have no view to clear.
void PandoraResultsViewController::unhighlightAllViews(MouseOverTableView *tableView)
{
    if (tableView != m_stationTable)
        return;
    for (int row : m_stationTable->realisedRows()) {
        if (auto *cell = qobject_cast<PandorSavedStationCell *>(m_stationTable->viewAtRow(row))) {
            cell->setHighlighted(false);
            cell->updateUI();
        }
    }
}

// Scrolling moves the rows under a pointer that stays still, so no mouse move would update the
// highlight; the wheel event is passed on as a hover instead.
void PandoraResultsViewController::mouseOverScrollViewDidScroll(QWheelEvent *event)
{
    m_stationTable->hoverForEvent(*event);
    if (m_stationHeaderCell)
        m_stationHeaderCell->nameButton()->hoverForEvent(*event);
}

// Works out the heights from the bottom up: the table from its row count, the station view from
// header plus table, then the page. The page is at least as tall as the view: in a view 600 high,
// a station view of 400 below a header area of 70 gives 600, while one of 900 gives 970.
void PandoraResultsViewController::adjustContentToFitWindow()
{
    const qreal n = qreal(savedStations().size());
    m_c.stationTableHeightConstraint = m_stationTable->heightForRows(n);
    m_c.stationViewHeightConstraint = m_c.stationHeaderHeightConstraint + m_c.stationTableHeightConstraint;
    m_c.contentHeightConstraint =
        std::max(m_c.stationViewHeightConstraint + m_c.headerViewHeightConstraint, qreal(height()));
    applyLayout();
}

void PandoraResultsViewController::resizeEvent(QResizeEvent *event)
{
    ResultsViewController::resizeEvent(event);
    adjustContentToFitWindow();
}

void PandoraResultsViewController::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, such as when a minimised window is
    // restored; they do not count as the view appearing anew.
    if (!event->spontaneous())
        viewWillAppear();
    ResultsViewController::showEvent(event);
}

// Turns the stored heights into geometry, so adjustContentToFitWindow must have set them first.
// The scroll view is placed before its viewport width is read, since the page width and centring
// follow from it: a viewport of 1200 with a maximum width of 1000 puts the page at x = 100.
void PandoraResultsViewController::applyLayout()
{
    m_scrollView->setGeometry(rect());
    m_splashView->setGeometry(rect());
    const int viewportWidth = m_scrollView->viewport()->width();
    m_contentView->resize(viewportWidth, int(m_c.contentHeightConstraint));
    const int pageWidth = int(std::min<qreal>(viewportWidth, maxWidth()));
    const int x = (viewportWidth - pageWidth) / 2;
    m_stationResultView->setGeometry(x, int(m_c.headerViewHeightConstraint), pageWidth,
                                     int(m_c.stationViewHeightConstraint));
    m_stationHeaderTable->setGeometry(0, 0, pageWidth, int(m_c.stationHeaderHeightConstraint));
    m_stationTable->setGeometry(0, int(m_c.stationHeaderHeightConstraint), pageWidth,
                                int(m_c.stationTableHeightConstraint));

    // The splash: the text just above the middle, the status below it, the button under that.
    const int middle = height() / 2;
    // For a view 600 high the middle is 300: the text spans 240 to 274, the status 284 to 308, and
    // the button starts at 320.
    m_splashViewLabel->setGeometry(0, middle - 60, width(), 34);
    m_pandoraStatusLabel->setGeometry(0, middle - 16, width(), 24);
    // The button grows with its title but is never smaller than 120 by 30.
    const QSize button = m_pandoraSettingsButton->sizeHint().expandedTo(QSize(120, 30));
    m_pandoraSettingsButton->setGeometry((width() - button.width()) / 2, middle + 20, button.width(), button.height());
    // Has to follow the geometry above, because the visible ranges are computed from the positions
    // just set.
    updateVisibleRows();
}

// Converts the scrolled window into each table's own coordinates by subtracting the table's top
// within the content. Scrolled to 500 with a viewport 600 high, a table starting at 110 is given
// 390 to 990; scrolled to 0 it is given -110 to 490, so the start can be negative.
void PandoraResultsViewController::updateVisibleRows()
{
    const int top = m_scrollView->verticalScrollBar()->value();
    const int bottom = top + m_scrollView->viewport()->height();
    for (ResultTableView *table : {m_stationHeaderTable.data(), m_stationTable.data()}) {
        const int tableTop = m_stationResultView->y() + table->y();
        table->setVisibleRange(top - tableTop, bottom - tableTop);
    }
}
