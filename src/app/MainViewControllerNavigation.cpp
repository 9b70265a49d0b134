// The results area of the main view controller: which result view is shown, the album page,
// the toolbar search and the window's resize and activation hand-over.
#include "app/MainStoryboard.h"
#include "app/MainViewController.h"
#include "app/MainWindow.h"
#include "app/NavigationTableView.h"
#include "model/Album.h"
#include "model/MusicItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "search/SearchController.h"
#include "services/reporting/DataReporter.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/SearchField.h"
#include "views/controls/ShortcutFocusRule.h"
#include "views/results/ResultsViewController.h"

#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr char kAlbumKey[] = "album";

// The album under "album" in a notification's user info; null when there is none.
AlbumPtr albumValue(const QVariantMap &userInfo)
{
    // A missing key gives an invalid QVariant, which matches neither type, so the result is null.
    // The stored type is compared exactly, which is why an album posted as a plain MusicItem
    // pointer needs its own branch below.
    const QVariant value = userInfo.value(QLatin1String(kAlbumKey));
    if (value.metaType() == QMetaType::fromType<AlbumPtr>())
        return value.value<AlbumPtr>();
    if (value.metaType() == QMetaType::fromType<std::shared_ptr<MusicItem>>())
        return std::dynamic_pointer_cast<Album>(value.value<std::shared_ptr<MusicItem>>());
    // Reached for an absent key and for a value of some other type. showTrackListView treats this
    // null like a failed cast and leaves the shown view alone.
    return nullptr;
}


} // namespace

ResultsViewController *MainViewController::resultsViewController(MainWindowNavigationItemType type) const
{
    // The raw value of the type is the index, so the enumeration has to stay within the seven
    // slots and in step with kIdentifiers. The slot is a QPointer and reads null again if its
    // controller is destroyed.
    return m_controllers[int(type)].data();
}

void MainViewController::selectedNavigationItem(MainWindowNavigationItemType type)
{
    // Runs before the early returns below, so the focus leaves a search field even when no view is
    // placed in the end.
    fixFirstResponderStatus();

    // Example: the count is 4 here, the toggle leads to a nested call that places the view and
    // makes it 5, and this outer call sees 5 against 4 and returns. With no nested placement it
    // still reads 4 and the work below goes ahead.
    const quint64 placementsBefore = m_placements;
    if (type != MainWindowNavigationItemType::TrackList) {
        // The toggle runs code outside this class, which may destroy this object. The guard is
        // tested before m_placements is read, since that member would be gone too.
        const QPointer<MainViewController> alive(this);
        m_navigationTableView->shouldToggleNavigationItem(int(type));
        // The list told us of the change and that nested run placed the view already: placing
        // it again would make it disappear and appear twice.
        if (!alive || m_placements != placementsBefore)
            return;
    } else if (!m_trackListAlbum) {
        return;
    }

    // A reference to the slot, so the assignment below keeps the new controller for later
    // selections.
    QPointer<ResultsViewController> &field = m_controllers[int(type)];
    if (!field) {
        ResultsViewController *made = MainStoryboard::current().instantiateController(QLatin1String(kIdentifiers[int(type)]));
        if (!made)
            return; // not built into this program: the shown view stays
        made->hide();
        made->setParent(m_resultsView);
        // A child that was hidden explicitly is not shown along with its parent, so the new view
        // stays invisible until placeView shows it.
        made->hide();
        field = made;
        // The album page reports its back button to us.
        if (auto *page = qobject_cast<TrackListViewController *>(made))
            page->setDelegate(this);
    }
    ResultsViewController *controller = field.data();
    // Done on each selection, not just when the page is made: the page is reused, and it must get
    // the latest album before it is placed.
    if (auto *page = qobject_cast<TrackListViewController *>(controller);
        page && type == MainWindowNavigationItemType::TrackList)
        page->setAlbum(m_trackListAlbum);

    m_selectedResultsViewController = controller;
    if (!m_selectedNavigationItemView)
        return;
    placeView(controller);
    // The album page is left out so that the back button still knows which list to return to.
    if (type != MainWindowNavigationItemType::TrackList)
        m_navigationType = type;
}

void MainViewController::placeView(QWidget *view)
{
    // Counted for each placement, including a repeat of the same view, because
    // selectedNavigationItem only compares the count before and after its toggle.
    ++m_placements;
    if (QWidget *old = m_selectedNavigationItemView.data()) {
        // The old view is only taken out of the layout and hidden. It remains a child of the
        // results area and can be placed again later.
        m_resultsLayout->removeWidget(old);
        old->hide();
    }
    m_selectedNavigationItemView = view;
    // A layout applies its geometry later, from the event loop. Setting the full area here gives
    // the view its final size before it is first shown.
    view->setGeometry(m_resultsView->rect());
    m_resultsLayout->addWidget(view);
    view->show();
}

void MainViewController::toolbarSearchAction()
{
    MainWindow *window = mainWindow();
    if (!window)
        return;
    const QString text = window->toolbarSearchField()->text();
    const QString term = text.trimmed();
    // Text of nothing but spaces counts as empty and starts no search.
    if (term.isEmpty())
        return;
    SearchController &search = SearchController::sharedController();
    // Milliseconds become seconds to match lastSearchTime. With a last search at 100.0, the same
    // term at 102.5 is ignored and at 103.0 is searched again; a different term is never held
    // back. The absolute value also covers a clock that has moved backwards.
    const double now = Scheduler::current().nowMs() / 1000.0;
    if (std::abs(search.lastSearchTime() - now) < kRepeatSearchInterval && search.currentSearchTerm() == text)
        return;
    DataReporter::sharedReporter().reportSearchTerm(text, ReportEventLocation::Window);
    search.searchForTerm(term);
    fixFirstResponderStatus();
    selectedNavigationItem(MainWindowNavigationItemType::Search);
    // Searching for the access word is how the hidden Pandora web-player window is opened.
    pandoraWindowSelected();
}

void MainViewController::showTrackListView(const Notification &notification)
{
    const AlbumPtr album = albumValue(notification.userInfo);
    if (!album)
        return;
    // Stored before the selection, which gives up on the album page while no album is set.
    m_trackListAlbum = album;
    selectedNavigationItem(MainWindowNavigationItemType::TrackList);
}

void MainViewController::trackListBackButtonSelected()
{
    // Opening an album from My Likes leaves m_navigationType at MyLikes, so going back selects My
    // Likes again.
    selectedNavigationItem(m_navigationType);
}

void MainViewController::showSearchResultsView()
{
    selectedNavigationItem(MainWindowNavigationItemType::Search);
}

void MainViewController::showFavoritesView()
{
    selectedNavigationItem(MainWindowNavigationItemType::MyLikes);
}

void MainViewController::showSearchView()
{
    if (!m_selectedNavigationItemView)
        selectedNavigationItem(MainWindowNavigationItemType::Search);
}

void MainViewController::windowDidResize()
{
    // Only the selected controller hears of the resize. The hidden ones get the current area from
    // placeView when they are next shown.
    if (ResultsViewController *controller = m_selectedResultsViewController.data())
        controller->windowResizing();
}

void MainViewController::windowDidEndLiveResize()
{
    if (ResultsViewController *controller = m_selectedResultsViewController.data())
        controller->windowResized();
}

void MainViewController::windowBecameActive()
{
    // A view without a parent is its own window, so the first test skips the case where it is not
    // inside a main window.
    if (window() != this && window()->isActiveWindow())
        ShortcutFocusRule::restore(nullptr);
}

void MainViewController::windowResigned()
{
    fixFirstResponderStatus();
}

void MainViewController::viewWillAppear()
{
    updateVolumeUI();
    if (MainWindow *window = mainWindow()) {
        // The focus starts and ends on the invisible field. In between, the toolbar field is given
        // the current term and briefly made first responder, so the view appears with the term
        // filled in but without the keyboard in the search field.
        window->hackSearchField()->setFocus(Qt::OtherFocusReason);
        const QString term = SearchController::sharedController().currentSearchTerm();
        if (!term.isEmpty()) {
            window->toolbarSearchField()->setText(term);
            window->toolbarSearchField()->becomeFirstResponder();
            window->hackSearchField()->setFocus(Qt::OtherFocusReason);
        }
    }
    updateTrackButton();
}

void MainViewController::pandoraWindowSelected()
{
    // The comparison is exact and case-sensitive, so a longer term that merely contains the word
    // posts nothing.
    if (SearchController::sharedController().currentSearchTerm() == QLatin1String(kPandoraWindowTerm))
        NotificationCenter::defaultCenter().post(QLatin1String(kShowPandoraWindowNotification));
}
