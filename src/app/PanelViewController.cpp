// The panel's root view: its widgets, loading and appearing, the height model and the window
// frame, the arrow, the colour scheme and the focus rule. The search side is in
// PanelSearchDisplay.cpp.

#include "app/PanelViewController.h"

#include "app/AppLogging.h"
#include "app/PanelPlacement.h"
#include "app/PanelRowCells.h"
#include "app/PanelWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "model/MusicItem.h"
#include "search/SearchController.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/ColoredView.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/HoverView.h"
#include "views/controls/ImageButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/MouseOverTableView.h"
#include "views/controls/PandoraVoteView.h"
#include "views/controls/SearchField.h"
#include "views/controls/ServiceHoverView.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/controls/TriangleButtonView.h"
#include "views/controls/VolumeSlider.h"
#include "views/controls/iTunesVoteView.h"

#include "views/controls/scheme/BackgroundSchemeController.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QVariantAnimation>
#include <QWindow>

// The escape is a small triangle pointing right. viewDidLoad puts this text on every section's
// header.
const QString PanelViewController::kSeeMoreText = QStringLiteral("See more \u25B8");

namespace {

// The object name by which layoutContent finds running fade overlays among the children of the
// controls' background, so that no list of them has to be kept.
constexpr char kFadeOverlayName[] = "schemeFadeOverlay";
constexpr qreal kBodyRadius = 6;
constexpr int kMargin = 12;
constexpr int kArtSize = 80;
// Left free at both sides by layoutContent, so that the child widgets do not cover the outline
// that paintEvent draws.
constexpr int kOutline = 1;

// A snapshot of the scheme, so that one update works with a single set of colours and one duration
// from start to end.
struct SchemeColors {
    QColor background;
    QColor control;
    int fadeMs;
};

// The colour scheme as it stands now.
SchemeColors currentScheme()
{
    const BackgroundSchemeController &scheme = BackgroundSchemeController::sharedController();
    // The fade time is in seconds, while the animation and the scheduler take milliseconds: 0.5
    // would become 500.
    return {scheme.backgroundColor(), scheme.controlColor(), int(BackgroundSchemeController::fadeTime * 1000)};
}

// Whether a user-info value is a number (of any width); texts holding digits are not.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QPushButton *flatButton(QWidget *parent, const QString &text, const QString &toolTip)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    // Clicking a button of the panel must not take the focus away from the search field or the
    // view.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    return button;
}

// A two-state image button whose state only the redraws set: a click asks, the playback
// controller's answer redraws it.
class StateImageButton : public ImageButton
{
public:
    using ImageButton::ImageButton;

protected:
    // Qt calls this on a click to flip a checkable button. Left empty, a click still emits
    // clicked, but the picture changes only when code calls setChecked; otherwise the button would
    // show a state the player may not have reached.
    void nextCheckState() override {}
};

ImageButton *imageButton(QWidget *parent, const QString &toolTip, bool twoState)
{
    // The two-state kind is checkable, which lets the redraws select its picture through
    // setChecked.
    ImageButton *button = twoState ? new StateImageButton(parent) : new ImageButton(parent);
    button->setCheckable(twoState);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    return button;
}

ClickThroughTextField *label(QWidget *parent, int pixelSize, bool bold)
{
    auto *field = new ClickThroughTextField(parent);
    QFont font = field->font();
    // Pixels rather than points, because layoutContent gives the text lines fixed heights that
    // should not depend on the screen's font resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    field->setFont(font);
    return field;
}

} // namespace

PanelViewController::PanelViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelViewController"));
    // A click on a bare part of the panel gives the view the focus and so ends editing in the
    // search field.
    setFocusPolicy(Qt::ClickFocus);
    // The window shows through wherever paintEvent draws nothing: around the arrow and outside the
    // rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    // The order matters: viewDidLoad saves the heights and connects the widgets that loadView
    // creates.
    loadView();
    viewDidLoad();
}

PanelViewController::~PanelViewController()
{
    // The observers were registered with this as their key and their lambdas call into it, so none
    // may outlive the view.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The layout: what a layout file would hold, with the regions' heights as first constants.
void PanelViewController::loadView()
{
    // The three regions come first, since the controls and the sections are created as children of
    // them.
    m_panelTop = new QWidget(this);
    m_loadingView = new QWidget(this);
    m_panelBottom = new QWidget(this);
    makeControls();
    makeSections();

    m_loadingLabel = new QLabel(m_loadingView);
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->setStyleSheet(QStringLiteral("color: #808080;"));

    // The arrow's strip is counted in the top region whichever edge the arrow is on, so the
    // window's height does not change with the direction.
    m_constraints.panelTopHeight = kTriangleHeight + kControlsHeight + kSearchRowHeight;
    m_constraints.loadingViewHeight = kLoadingRowHeight;
    m_constraints.panelBottomPaddingHeight = kBottomPaddingHeight;
    // These first values are read once by viewDidLoad and then zeroed; later layouts take the
    // header height from the saved copy.
    m_constraints.track.headerHeight = kHeaderHeight;
    m_constraints.album.headerHeight = kHeaderHeight;
    m_constraints.pandora.headerHeight = kHeaderHeight;
    m_constraints.triangleCenter = kTriangleOffset;
    m_constraints.triangleWidth = kTriangleWidth;
    m_constraints.remoteClientButtonWidth = 120;
    // Nothing plays yet: the play button offers play.
    m_playButton->setChecked(true);
    applySchemeImages();
}

void PanelViewController::makeControls()
{
    // Created before its siblings in the top region, so the search field and the footer buttons,
    // which come later, lie above it.
    m_controlsBackgroundView = new ColoredView(m_panelTop);
    m_controlsBackgroundView->setBackgroundColor(currentScheme().background);
    QWidget *controls = m_controlsBackgroundView;

    m_albumArtView = new ImageView(controls);
    m_albumArtView->setGeometry(kMargin, 10, kArtSize, kArtSize);
    m_albumArtView->setImage(MusicItem::sharedAlbumArtworkImage());
    m_serviceHoverView = new ServiceHoverView(controls);
    // Covers exactly the album art and, being created after it, lies on top of it.
    m_serviceHoverView->setGeometry(m_albumArtView->geometry());

    const int textLeft = kMargin + kArtSize + 12;
    m_trackLabel = label(controls, 14, true);
    m_artistLabel = label(controls, 12, false);
    m_albumLabel = label(controls, 12, false);
    m_pandoraStationLabel = label(controls, 12, false);
    m_pandoraArtistLabel = label(controls, 12, false);
    for (ClickThroughTextField *field :
         {m_trackLabel, m_artistLabel, m_albumLabel, m_pandoraStationLabel, m_pandoraArtistLabel})
        field->setTextFormat(Qt::PlainText); // names from players and peers, never markup
    // The lines beside the stars or thumbs end, shortened, before them rather than cut off
    // mid-word.
    for (ClickThroughTextField *field : {m_artistLabel, m_albumLabel, m_pandoraStationLabel, m_pandoraArtistLabel})
        field->setElideMode(Qt::ElideRight);
    // Station and artist share their lines with the album and artist labels, as layoutContent
    // gives them the same rectangles, so the two sets must not be visible together. The plain set
    // is the one shown at the start.
    m_pandoraStationLabel->hide();
    m_pandoraArtistLabel->hide();
    m_favoriteButton = imageButton(controls, QString(), true);
    m_previousButton = imageButton(controls, tr("Previous"), false);
    m_playButton = imageButton(controls, tr("Play"), true);
    m_nextButton = imageButton(controls, tr("Next"), false);
    m_muteButton = imageButton(controls, tr("Mute"), true);
    m_volumeSlider = new VolumeSlider(controls);
    m_itunesVoteView = new iTunesVoteView(controls);
    // Both vote views start hidden and end at the same right edge. While neither is visible, the
    // text lines run the full width.
    m_itunesVoteView->hide();
    m_pandoraVoteView = new PandoraVoteView(controls);
    m_pandoraVoteView->hide();
    m_trackPositionButton = flatButton(controls, QString(), tr("Elapsed or remaining time"));
    m_trackPositionButton->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    m_remoteClientButton = new TriangleButtonView(QRect(textLeft, 96, 120, 18), controls);
    // These four belong to the search row, so their parent is the top region and their positions
    // include kControlsHeight; the dismiss button sits on the first line of the controls.
    m_showFavoritesButton = flatButton(m_panelTop, QStringLiteral("\u2665"), tr("Favorites"));
    m_queueButton = flatButton(m_panelTop, QStringLiteral("\u2630"), tr("Queue"));
    m_settingsButton = flatButton(m_panelTop, QStringLiteral("\u2699"), tr("Settings"));
    m_quitButton = flatButton(m_panelTop, QStringLiteral("\u00D7"), tr("Quit Trovine"));
    m_dismissButton = flatButton(controls, QStringLiteral("\u2303"), tr("Close the panel"));

    // Without a frame and with a transparent background the field cannot be seen, yet it can hold
    // the focus, which a hidden widget could not.
    m_hackSearchField = new HackSearchField(m_panelTop);
    m_hackSearchField->setFrame(false);
    m_hackSearchField->setStyleSheet(QStringLiteral("background: transparent;"));
    m_searchField = new SearchField(m_panelTop);
    m_searchField->setPlaceholderText(tr("Search"));
    // The field reaches the search through this function only. It captures nothing, so it does not
    // depend on the panel's lifetime.
    m_searchField->setCancelSearch([] { SearchController::sharedController().cancelSearch(); });
    connectNowPlayingControls();
    connect(m_searchField, &QLineEdit::returnPressed, this, &PanelViewController::searchFieldAction);
    // QLineEdit emits editingFinished on Return as well as on the loss of the focus, so a search
    // by Return also gives the shortcuts back.
    connect(m_searchField, &QLineEdit::editingFinished, this, &PanelViewController::controlTextDidEndEditing);
}

void PanelViewController::makeSections()
{
    // The arrays in this method run in parallel, and their order is the section order that the
    // fixed indexes 0, 1 and 2 rely on elsewhere. QT_TR_NOOP only marks the titles for
    // translation; tr looks them up when the labels are made.
    const char *titles[] = {QT_TR_NOOP("Songs"), QT_TR_NOOP("Albums"), QT_TR_NOOP("Pandora Stations")};
    const char *identifiers[] = {kSearchResultTrackTableIdentifier, kSearchResultAlbumTableIdentifier,
                                 kSearchResultPandoraTableIdentifier};
    const char *columns[] = {kSearchResultTrackColumnIdentifier, kSearchResultAlbumColumnIdentifier,
                             kSearchResultPandoraColumnIdentifier};
    const int rowHeights[] = {kTrackRowHeight, kAlbumRowHeight, kPandoraRowHeight};
    // Pointers to members, so each section names its own part of m_constraints and one loop can
    // size, zero or lay out all three.
    PanelSectionConstraints PanelConstraints::*constraints[] = {&PanelConstraints::track, &PanelConstraints::album,
                                                                &PanelConstraints::pandora};
    for (int index = 0; index < 3; ++index) {
        Section &section = m_sections[index];
        section.constraints = constraints[index];
        section.view = new QWidget(m_panelBottom);
        section.header = new HoverView(section.view);
        section.header->setNormalColor(QColor::fromRgbF(0.96, 0.96, 0.96));
        section.header->setHighlightColor(QColor::fromRgbF(0.91, 0.91, 0.91));
        section.titleLabel = new QLabel(tr(titles[index]), section.header);
        QFont font = section.titleLabel->font();
        font.setPixelSize(11);
        font.setBold(true);
        section.titleLabel->setFont(font);
        section.titleLabel->setStyleSheet(QStringLiteral("color: #6b6b6b;"));
        section.seeMoreLabel = new QLabel(section.header);
        font.setBold(false);
        section.seeMoreLabel->setFont(font);
        section.seeMoreLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        section.seeMoreLabel->setStyleSheet(QStringLiteral("color: rgb(41, 140, 224);"));

        section.table = new MouseOverTableView(section.view);
        // This name is how numberOfRowsInTableView recognises the table; changing it would leave
        // the table without rows.
        section.table->setObjectName(QLatin1String(identifiers[index]));
        section.table->setFrameShape(QFrame::NoFrame);
        section.table->setShowGrid(false);
        section.table->horizontalHeader()->hide();
        section.table->horizontalHeader()->setStretchLastSection(true);
        section.table->verticalHeader()->hide();
        // A row is its height plus the spacing under it; the last row's spacing lies outside
        // the table.
        section.table->setProperty("intercellSpacing", kIntercellSpacing);
        section.table->verticalHeader()->setDefaultSectionSize(rowHeights[index] + kIntercellSpacing);
        // No scroll bars: the section is always made as high as its rows.
        section.table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        section.table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        section.table->setSelectionMode(QAbstractItemView::NoSelection);
        section.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        section.table->setFocusPolicy(Qt::NoFocus);
        // The model only counts the rows; their cells lie over them.
        section.columnIdentifier = QLatin1String(columns[index]);
        // One column and no rows until the first reload. The table is the parent and deletes the
        // model with itself.
        auto *model = new QStandardItemModel(0, 1, section.table);
        model->setHorizontalHeaderItem(0, new QStandardItem(section.columnIdentifier));
        section.table->setModel(model);
        // Needs no deletion here: PanelRowCells makes the table its parent.
        section.cells = new PanelRowCells(section.table);
    }
}

int PanelViewController::intercellSpacing(const MouseOverTableView *table)
{
    return table->property("intercellSpacing").toInt();
}

int PanelViewController::rowHeight(const MouseOverTableView *table)
{
    // The reverse of what makeSections stored: with a spacing of 2, a section of 42 gives a row of
    // 40.
    return table->verticalHeader()->defaultSectionSize() - intercellSpacing(table);
}

void PanelViewController::viewDidLoad()
{
    // The heights the layout was made with, before setupPanelFrame zeroes them.
    m_loadingViewHeight = m_constraints.loadingViewHeight;
    m_panelBottomPaddingHeight = m_constraints.panelBottomPaddingHeight;
    // The track header stands for all three, since loadView gave them the same height.
    m_panelBottomHeaderCellHeight = m_constraints.track.headerHeight;

    for (ClickThroughTextField *field :
         {m_trackLabel, m_albumLabel, m_artistLabel, m_pandoraStationLabel, m_pandoraArtistLabel})
        field->setText(QString());
    m_trackPositionButton->setText(QString());

    for (Section &section : m_sections)
        section.seeMoreLabel->setText(kSeeMoreText);

    // The header buttons must exist before setupPanelFrame runs the first layout, which gives them
    // their size. The table delegates are set last, when the sections are complete.
    registerForNotifications();
    setupHeaderButtons();
    setupPanelFrame();
    updateServerStateItems();
    m_remoteClientButton->setDelegate(this);
    for (Section &section : m_sections)
        section.table->setMouseOverTableViewDelegate(this);
}

void PanelViewController::registerForNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // `observe` hands the notification on to the handler, while `redraw` is for handlers that read
    // the state from the controllers and need no details. Both register under this, the key the
    // destructor removes.
    const auto observe = [&](const char *name, void (PanelViewController::*handler)(const Notification &)) {
        center.addObserver(this, QLatin1String(name), [this, handler](const Notification &note) { (this->*handler)(note); });
    };
    const auto redraw = [&](const char *name, void (PanelViewController::*handler)()) {
        center.addObserver(this, QLatin1String(name), [this, handler](const Notification &) { (this->*handler)(); });
    };
    redraw(PlayerController::kNewVolumeInfoAvailableNotification, &PanelViewController::updateVolumeUI);
    redraw(PlayerController::kNewTrackInfoAvailableNotification, &PanelViewController::updateTrackInfo);
    redraw(PlayerController::kNewAlbumArtAvailableNotification, &PanelViewController::updateAlbumArt);
    redraw(PlayerController::kNewPlayStateAvailableNotification, &PanelViewController::updatePlayState);
    observe(SearchController::kClearResultsNotification, &PanelViewController::clearSearchResults);
    observe(SearchController::kFinishedNotification, &PanelViewController::searchFinished);
    center.addObserver(this, QLatin1String(kSelectPanelSearchFieldNotification),
                       [this](const Notification &) { selectSearchField(); });
    redraw(SocketController::kServerConnectionChangedNotification, &PanelViewController::updateServerStateItems);
    redraw(SocketClient::kHostListDidChangeNotification, &PanelViewController::updateServerStateItems);
    observe(SearchController::kSearchActionNotification, &PanelViewController::showSearchDisplay);
    // The window's loss of the focus: the panel window's own signal when the view is in it
    // now, else any window's.
    if (auto *panelWindow = qobject_cast<PanelWindow *>(isInWindow() ? window() : nullptr)) {
        // The choice is made once, while the view is being built. A view that is put into a panel
        // window later keeps the application-wide signal.
        connect(panelWindow, &PanelWindow::resignedKey, this, [this] { windowResigned({}); });
    } else {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            // A null focus window means that no window of the application has the focus. A change
            // from one of its windows to another is ignored.
            if (!focus)
                windowResigned({});
        });
    }
    observe(SocketController::kRemoteClientHostNameUpdatedNotification, &PanelViewController::remoteClientHostNameChanged);
    observe(PanelPlacement::kUpdateTriangleConstraintNotification, &PanelViewController::updateTriangleConstraint);
    observe(kBackgroundSchemeUpdatedNotification, &PanelViewController::updateBackgroundScheme);
    redraw(PlayerController::kTrackPositionUpdatedNotification, &PanelViewController::updateTrackButton);
    observe(PlayerController::kNewPandoraStationAvailableNotification, &PanelViewController::newPandoraStationAvailable);
}

void PanelViewController::viewWillAppear()
{
    // Brings everything up to date that may have changed while the panel was hidden, so the first
    // picture is already right.
    updateVolumeUI();
    updateTrackButton();
    reloadAllData();
    // An empty current term leaves the field alone, which keeps text that was typed and not yet
    // searched.
    const QString term = SearchController::sharedController().currentSearchTerm();
    if (!term.isEmpty())
        m_searchField->setText(term);
    // The invisible field takes the focus: the shortcuts stay as they are while the panel
    // opens, and typing goes nowhere until the user clicks into the search field.
    m_hackSearchField->setFocus(Qt::OtherFocusReason);
    // Comes after the reload and takes its height from the constraints, so the panel reopens in
    // the state it was left in.
    setupWindowFrame();
    // A function set in m_discoverHosts replaces the call to the shared controller.
    if (m_discoverHosts)
        m_discoverHosts();
    else
        SocketController::sharedController().discoverHosts();
}

void PanelViewController::viewDidAppear()
{
    // Lets updateBackgroundScheme fade and applyWindowHeight ask for a repaint of the window;
    // neither is of use while hidden.
    m_onScreen = true;
    // The position button is on screen: its clock runs while the player plays.
    PlayerController::sharedController().setPositionShown(this, true);
}

void PanelViewController::viewDidDisappear()
{
    m_onScreen = false;
    // Undoes viewDidAppear under the same key, so the two calls must stay paired.
    PlayerController::sharedController().setPositionShown(this, false);
}

void PanelViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a window is minimised and
    // restored. They are passed over here and in hideEvent alike, so appearing and disappearing
    // stay paired.
    if (event->spontaneous())
        return;
    // The frame and the contents are set up before the view counts as being on screen.
    viewWillAppear();
    viewDidAppear();
}

void PanelViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        viewDidDisappear();
}

void PanelViewController::zeroSections()
{
    for (Section &section : m_sections)
        m_constraints.*section.constraints = PanelSectionConstraints{};
    m_constraints.panelBottomPaddingHeight = 0;
    m_constraints.panelBottomHeight = 0;
}

void PanelViewController::setupPanelFrame()
{
    m_constraints.loadingViewHeight = 0;
    zeroSections();
    // Only lays out the children. No window is resized here, because the view is still being
    // built; setupWindowFrame does that when the panel appears.
    layoutContent();
}

bool PanelViewController::isInWindow() const
{
    // For a widget without a parent window, window() returns the widget itself. The frame and the
    // focus are then left to whoever owns the view.
    return window() != this;
}

void PanelViewController::setupWindowFrame()
{
    applyWindowHeight(m_constraints.windowHeight());
}

void PanelViewController::applyWindowHeight(qreal height)
{
    // The children are placed even without a window around the view; only the resizing below needs
    // one.
    layoutContent();
    if (!isInWindow())
        return;
    QWidget *panelWindow = window();
    const QRect frame = panelWindow->geometry();
    // Rounded to whole points, since the heights are added up as reals.
    const int newHeight = qRound(height);
    // The edge facing the tray stays put.
    const int y = m_opensUpward ? frame.bottom() + 1 - newHeight : frame.y();
    // For a panel opening upward the bottom edge is held: with y = 500 and height 300, bottom() +
    // 1 is 800, so a new height of 400 moves y to 400. A panel that drops down keeps its y and
    // grows downward.
    panelWindow->setGeometry(frame.x(), y, frame.width(), newHeight);
    if (m_onScreen)
        panelWindow->update();
}

qreal PanelViewController::bodyTop() const
{
    // When the panel drops down, the arrow takes the strip above the body and the content starts
    // below it; when it opens upward, the strip is at the bottom and the content starts at 0.
    return m_opensUpward ? 0 : kTriangleHeight;
}

// Places every widget from the constraints.
void PanelViewController::layoutContent()
{
    // The regions leave the body's one-point outline free on both sides.
    const int w = width() - 2 * kOutline;
    const int top = int(bodyTop());
    // The constraint includes the arrow's strip, which is no part of the region's own widget.
    const int topContent = int(m_constraints.panelTopHeight - kTriangleHeight);
    m_panelTop->setGeometry(kOutline, top, w, topContent);
    // The scheme's colour lies under the search row too.
    m_controlsBackgroundView->setGeometry(0, 0, w, topContent);
    for (QObject *child : m_controlsBackgroundView->children()) {
        // A fade may be running while the panel is resized; its overlay has to keep covering the
        // whole background. The name is given to ColoredView widgets only, which makes the cast
        // valid.
        if (child->objectName() == QLatin1String(kFadeOverlayName))
            static_cast<QWidget *>(child)->setGeometry(m_controlsBackgroundView->rect());
    }
    // 12 + 80 + 12 = 104: the margin, the album art and the gap before the text.
    const int textLeft = kMargin + kArtSize + 12;
    // The heart and the dismiss button end the first line; the stars or thumbs the next two.
    const int textWidth = w - textLeft - kMargin - 48;
    // The wider of the two, so the text lines keep their width when the panel switches between
    // stars and thumbs.
    const int voteWidth = std::max(m_itunesVoteView->sizeHint().width(), m_pandoraVoteView->sizeHint().width());
    // isVisibleTo(this) asks whether the views would be visible if the panel were. Plain isVisible
    // is false while the panel is hidden, and a layout made then would let the text run under the
    // votes.
    const bool voting = m_itunesVoteView->isVisibleTo(this) || m_pandoraVoteView->isVisibleTo(this);
    const int detailWidth = w - textLeft - kMargin - (voting ? voteWidth + 6 : 0);
    m_trackLabel->setGeometry(textLeft, 10, textWidth, 20);
    m_artistLabel->setGeometry(textLeft, 31, detailWidth, 17);
    m_albumLabel->setGeometry(textLeft, 48, detailWidth, 17);
    m_pandoraStationLabel->setGeometry(m_albumLabel->geometry());
    m_pandoraArtistLabel->setGeometry(m_artistLabel->geometry());
    // With w = 318 the track line ends at 104 + 154 = 258, the heart covers 262 to 284 and the
    // dismiss button 288 to 308.
    m_favoriteButton->setGeometry(w - kMargin - 44, 9, 22, 22);
    m_dismissButton->setGeometry(w - kMargin - 18, 8, 20, 20);
    for (QWidget *votes : {static_cast<QWidget *>(m_itunesVoteView), static_cast<QWidget *>(m_pandoraVoteView)}) {
        // Each vote view keeps its own width and is aligned to the right margin, so the narrower
        // one leaves a gap on its left.
        const int own = votes->sizeHint().width();
        votes->setGeometry(w - kMargin - own, 36, own, 22);
    }
    m_previousButton->setGeometry(textLeft - 2, 70, 22, 22);
    m_playButton->setGeometry(textLeft + 24, 67, 28, 28);
    m_nextButton->setGeometry(textLeft + 56, 70, 22, 22);
    m_muteButton->setGeometry(textLeft + 90, 71, 20, 20);
    // The width is what remains up to the right margin: with w = 318 the slider starts at 218 and
    // is 88 wide, ending at 306.
    m_volumeSlider->setGeometry(textLeft + 114, 70, w - textLeft - 114 - kMargin, VolumeSlider::kKnobThickness);
    m_trackPositionButton->setGeometry(kMargin, 96, kArtSize, 18);
    // The link button takes what the row leaves it (a long server name is elided).
    m_remoteClientButton->setGeometry(textLeft, 96,
                                      std::min(int(m_constraints.remoteClientButtonWidth), w - textLeft - kMargin), 18);
    // The four footer buttons end the search row.
    int x = w - kMargin;
    // Listed from right to left, as x moves 24 to the left before each button is placed. After the
    // loop x is the left edge of the leftmost button, which bounds the search field.
    for (QPushButton *button : {m_quitButton, m_settingsButton, m_queueButton, m_showFavoritesButton}) {
        x -= 24;
        button->setGeometry(x, kControlsHeight + 8, 24, kSearchRowHeight - 16);
    }
    // One point in size and behind the search field, which is raised above it. It must not be
    // hidden, or viewWillAppear could not give it the focus.
    m_hackSearchField->setGeometry(kMargin + 4, kControlsHeight + 12, 1, 1);
    // With w = 318 the buttons start at 318 - 12 - 4 * 24 = 210, so the field is 210 - 6 - 12 =
    // 192 wide and ends 6 points before them.
    m_searchField->setGeometry(kMargin, kControlsHeight + 8, x - 6 - kMargin, kSearchRowHeight - 16);
    m_searchField->raise();
    placeResultCells();

    const int loadingTop = top + topContent;
    // The loading view and the bottom region follow each other, but the states give a height to
    // one of them at most, so the results start right under the top region.
    m_loadingView->setGeometry(kOutline, loadingTop, w, int(m_constraints.loadingViewHeight));
    m_loadingLabel->setGeometry(m_loadingView->rect());
    m_panelBottom->setGeometry(kOutline, loadingTop + int(m_constraints.loadingViewHeight), w,
                               int(m_constraints.panelBottomHeight));
    for (Section &section : m_sections) {
        const PanelSectionConstraints &c = m_constraints.*section.constraints;
        // verticalSpace is the section's distance from the top of the bottom region, as added up
        // by showResultsView. A section without rows has all zeros and takes no space.
        section.view->setGeometry(0, int(c.verticalSpace), w, int(c.viewHeight));
        section.header->setGeometry(0, 0, w, int(c.headerHeight));
        section.titleLabel->setGeometry(kMargin, 0, w / 2, int(c.headerHeight));
        section.seeMoreLabel->setGeometry(w / 2, 0, w / 2 - kMargin, int(c.headerHeight));
        // The header's own size has just been set above, so the button gets the current one.
        if (section.button)
            section.button->setGeometry(section.header->rect());
        section.table->setGeometry(0, int(c.headerHeight), w, int(c.tableHeight));
    }
    update();
}

void PanelViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Height changes made by applyWindowHeight can arrive here too. That is harmless, because the
    // layout reads the constraints and the width and does not resize the view itself.
    layoutContent();
}

// The body with rounded corners and, while the panel hangs at the tray icon, the arrow on the
// edge facing it, in the colour of the region it touches.
void PanelViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = bodyTop();
    const qreal bottom = height() - (m_opensUpward ? kTriangleHeight : 0);
    QPainterPath body;
    // The half-point inset puts the one-point outline on whole pixels, and keeps it inside the
    // widget.
    body.addRoundedRect(QRectF(0.5, top + 0.5, width() - 1, bottom - top - 1), kBodyRadius, kBodyRadius);
    painter.fillPath(body, Qt::white);
    // The top region's colour reaches the body's top corners.
    QPainterPath topPart;
    topPart.addRect(QRectF(0, top, width(), m_constraints.panelTopHeight - kTriangleHeight));
    // Cut with the body, so the scheme's colour follows the rounded corners instead of filling
    // them out square.
    painter.fillPath(body.intersected(topPart), m_controlsBackgroundView->backgroundColor());

    QPainterPath outline = body;
    // Without an icon the arrow is left out, but its strip stays empty, so the layout is the same
    // in both cases.
    if (m_atIcon) {
        // The tip stays over the body, clear of its rounded corners.
        const qreal half = kTriangleWidth / 2;
        const qreal lowest = half + kBodyRadius;
        // Narrower than the limits set in updateTriangleConstraint, because here half the arrow
        // and the corner radius have to fit as well. The max keeps the clamp's bounds in order in
        // a very narrow panel.
        const qreal tip = std::clamp(m_constraints.triangleCenter, lowest, std::max(lowest, width() - lowest));
        QPainterPath arrow;
        if (m_opensUpward) {
            // The base reaches 1 point into the body, so the two shapes overlap and the union has
            // no seam between them.
            arrow.moveTo(tip - half, bottom - 1);
            arrow.lineTo(tip, height());
            arrow.lineTo(tip + half, bottom - 1);
        } else {
            arrow.moveTo(tip - half, top + 1);
            arrow.lineTo(tip, 0);
            arrow.lineTo(tip + half, top + 1);
        }
        arrow.closeSubpath();
        // Opening upward, the arrow hangs under the white lower part of the body; dropping down,
        // it touches the coloured top region.
        painter.fillPath(arrow, m_opensUpward ? QColor(Qt::white) : m_controlsBackgroundView->backgroundColor());
        // The union gives a single outline around both, with no line across the arrow's base.
        outline = body.united(arrow);
    }
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.drawPath(outline);
}

void PanelViewController::windowResigned(const Notification &)
{
    // Another window has taken over, so the panel gives up its text editing and the shortcuts
    // follow their setting again.
    fixFirstResponderStatus();
}

void PanelViewController::updateTriangleConstraint(const Notification &notification)
{
    const QVariant offsetValue = notification.userInfo.value(QStringLiteral("offset"));
    // Without a numeric offset the whole notification is dropped, including its direction and icon
    // flag, so the arrow keeps its last consistent state.
    if (notification.userInfo.isEmpty() || !isNumber(offsetValue))
        return;
    const qreal offset = offsetValue.toDouble();
    // The offset is signed: a panel pushed left (positive) moves its arrow right, one pushed
    // right (negative) moves it left; the arrow stays inside the panel either way.
    const qreal highest = std::max<qreal>(0, width() - m_constraints.triangleWidth);
    m_constraints.triangleCenter = std::clamp(kTriangleOffset + offset, 0.0, highest);
    const QVariant upward = notification.userInfo.value(QStringLiteral("opensUpward"));
    // A missing or differently typed value leaves the direction as it was. The layout is redone
    // only on a real change, because the arrow's strip then moves to the other edge and all
    // regions shift by its height.
    if (upward.typeId() == QMetaType::Bool && upward.toBool() != m_opensUpward) {
        m_opensUpward = upward.toBool();
        layoutContent();
    }
    const QVariant atIcon = notification.userInfo.value(QStringLiteral("atIcon"));
    // The flag affects painting alone, so the update below is enough and no layout is needed.
    if (atIcon.typeId() == QMetaType::Bool)
        m_atIcon = atIcon.toBool();
    update();
}

void PanelViewController::updateBackgroundScheme(const Notification &)
{
    const SchemeColors scheme = currentScheme();
    // Texts, images and button colours change at once; only the background fades.
    applyControlColor(scheme.control);
    applySchemeImages();
    updateTrackButton();

    // Hidden, or the background stays as it is (the scheme announced again unchanged): at
    // once, since a fade from a colour to itself shows nothing but repaints for its whole run.
    if (!m_onScreen || m_controlsBackgroundView->backgroundColor().rgba() == scheme.background.rgba()) {
        // The view is repainted as well, because paintEvent uses this colour for the body's top
        // corners and the arrow.
        m_controlsBackgroundView->setBackgroundColor(scheme.background);
        update();
        return;
    }
    // The old colour fades away over the new one.
    auto *overlay = new ColoredView(m_controlsBackgroundView);
    overlay->setObjectName(QLatin1String(kFadeOverlayName));
    // The overlay fills the whole top region; mouse events have to go through it to what lies
    // below.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setGeometry(m_controlsBackgroundView->rect());
    // The old colour must be copied before the background is given the new one below.
    overlay->setBackgroundColor(m_controlsBackgroundView->backgroundColor());
    overlay->lower(); // under the controls, over the new fill
    overlay->show();
    m_controlsBackgroundView->setBackgroundColor(scheme.background);
    update();

    auto *effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(1.0);
    overlay->setGraphicsEffect(effect);
    // The effect and the animation are children of the overlay, so deleting it ends both and
    // nothing calls into a dead effect.
    auto *fade = new QVariantAnimation(overlay);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(scheme.fadeMs);
    connect(fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    fade->start();
    // The overlay goes when its own fade ends, on the scheduler's clock.
    QPointer<ColoredView> guarded(overlay);
    Scheduler::current().schedule(scheme.fadeMs, this, [guarded] { delete guarded.data(); });
}

void PanelViewController::applyControlColor(const QColor &color)
{
    for (ClickThroughTextField *field :
         {m_trackLabel, m_albumLabel, m_artistLabel, m_pandoraStationLabel, m_pandoraArtistLabel})
        field->setTextColor(color);
    for (QPushButton *button : {m_trackPositionButton, m_showFavoritesButton, m_queueButton, m_settingsButton,
                                m_quitButton, m_dismissButton}) {
        // A copy of the button's palette with just the text colour replaced, so its other colours
        // stay as they are.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, color);
        button->setPalette(palette);
    }
    // This button draws its own text and triangle colour, which the palette would not reach, so it
    // is told directly and repainted.
    m_remoteClientButton->setDrawColor(color);
    m_remoteClientButton->update();
}

void PanelViewController::fixFirstResponderStatus()
{
    // The single way back from text editing, used after a search, a header click and the window's
    // loss of focus. In a window the view itself is offered as the new holder of the focus;
    // without one, null leaves the focus where it is and only the shortcuts are restored.
    ShortcutFocusRule::restore(isInWindow() ? this : nullptr);
}


