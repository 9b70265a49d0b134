/*
 * Drives the main window through its navigation list and through posted notifications, and checks
 * that three things agree: the widget that fills the results area, the marked row and the
 * navigation type the controller reports. The tests take their window, controller and clock from
 * MainWindowFixture, and nearly all call showWindow before anything else. shownView looks at the
 * real child widgets, while view, made and counts tell which views exist, how often they were made
 * and how often they appeared. Delays are passed with clock.advance instead of waiting. The later
 * tests turn to resizing, a window without its search view, the Pandora window's term and the
 * keyboard focus.
 */
#include "MainWindowFixture.h"

#include "app/NavigationTableView.h"
#include "model/Album.h"
#include "platform/NotificationCenter.h"
#include "support/NotificationRecorder.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/SearchField.h"

#include <QVBoxLayout>

#include <functional>

namespace {

using Type = MainWindowNavigationItemType;
using ResultsNavigation = MainWindowFixture;

// The name fills two arguments while source and artist stay fixed, so albums from this helper
// differ by name alone.
AlbumPtr album(const QString &name)
{
    return Album::create(ItemSourceType::Spotify, name, name, QStringLiteral("Artist"), std::nullopt, false);
}

void post(const char *name, const QVariantMap &userInfo = {})
{
    NotificationCenter::defaultCenter().post(QLatin1String(name), userInfo);
}

// The one view inside the results area, over its whole area.
QWidget *shownView(MainViewController *controller)
{
    // Stays null when no direct child is visible. With two visible children the expectation fails,
    // but the loop goes on and the last one found is returned.
    QWidget *shown = nullptr;
    for (QWidget *child : controller->resultsView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // isVisibleTo asks whether the child would show if the results area did, so the answer
        // does not depend on the window being on screen.
        if (child->isVisibleTo(controller->resultsView())) {
            EXPECT_EQ(shown, nullptr) << "two result views shown";
            shown = child;
        }
    }
    return shown;
}

TEST_F(ResultsNavigation, StartsOnTheSearchResultsWithTheirRowMarked)
{
    showWindow();
    // A single entry: the other views are not made until they are chosen.
    EXPECT_EQ(made, QStringList{QLatin1String(MainViewController::kSearchResultsIdentifier)});
    EXPECT_EQ(controller->navigationType(), Type::Search);
    EXPECT_EQ(controller->navigationTableView()->selectedNavigationItemType(), Type::Search);
    // Stops here on null, as the comparisons below could otherwise pass with null on both sides.
    ASSERT_NE(view(Type::Search), nullptr);
    EXPECT_EQ(shownView(controller), view(Type::Search));
    EXPECT_EQ(controller->selectedResultsViewController(), view(Type::Search));
    EXPECT_EQ(view(Type::Search)->geometry(), controller->resultsView()->rect());
}

TEST_F(ResultsNavigation, EachViewIsMadeOnceAndKeptAcrossChoices)
{
    showWindow();
    NavigationTableView *list = controller->navigationTableView();
    list->showDiscoverView();
    ResultsViewController *discover = view(Type::Discover);
    ASSERT_NE(discover, nullptr);
    list->showTopAlbumsView();
    list->showPandoraView();
    // The second choice of Discover, after two other views, has to bring back the same object: one
    // making, two appearances.
    list->showDiscoverView();
    EXPECT_EQ(view(Type::Discover), discover);
    EXPECT_EQ(made.count(QLatin1String(MainViewController::kDiscoverResultsIdentifier)), 1);
    EXPECT_EQ(shownView(controller), discover);
    EXPECT_EQ(counts(Type::Discover).appearances, 2);
    EXPECT_EQ(controller->navigationType(), Type::Discover);
    // A row click takes one placement: the view appeared once per choice.
    EXPECT_EQ(counts(Type::Pandora).appearances, 1);
}

TEST_F(ResultsNavigation, AProgrammaticSelectionPlacesTheViewOnce)
{
    showWindow();
    post("Show Favorites View");
    ASSERT_NE(view(Type::MyLikes), nullptr);
    // The notification both marks the row and places the view. One appearance and no disappearance
    // show that the two steps do not each place it.
    EXPECT_EQ(counts(Type::MyLikes).appearances, 1);
    EXPECT_EQ(counts(Type::MyLikes).disappearances, 0);
    EXPECT_EQ(controller->navigationTableView()->selectedNavigationItemType(), Type::MyLikes);

    // "Display Search Albums" from My Likes: the search view and its row.
    post("Display Search Albums");
    EXPECT_EQ(shownView(controller), view(Type::Search));
    EXPECT_EQ(controller->navigationTableView()->selectedNavigationItemType(), Type::Search);
    EXPECT_EQ(controller->navigationType(), Type::Search);
}

TEST_F(ResultsNavigation, AnAlbumPageSitsOverTheListItWasOpenedFromAndBackReturnsThere)
{
    showWindow();
    controller->navigationTableView()->showDiscoverView();
    const AlbumPtr first = album(QStringLiteral("First"));
    // The album travels under the key "album" as a QVariant holding an AlbumPtr.
    post(MainViewController::kShowTrackListViewNotification, {{QStringLiteral("album"), QVariant::fromValue(first)}});
    auto *page = qobject_cast<TrackListViewController *>(controller->resultsViewController(Type::TrackList));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownView(controller), page);
    EXPECT_EQ(page->album(), first);
    EXPECT_EQ(page->delegate(), controller);
    // The page covers the results area without becoming the navigation type. Type and row stay on
    // Discover, which is where back has to lead.
    EXPECT_EQ(controller->navigationType(), Type::Discover);
    EXPECT_EQ(controller->navigationTableView()->selectedNavigationItemType(), Type::Discover);

    // The marked row again changes nothing; back leaves the page.
    controller->navigationTableView()->showDiscoverView();
    EXPECT_EQ(shownView(controller), page);
    // Called directly in place of a press on the page's back button; the page's delegate is this
    // controller.
    controller->trackListBackButtonSelected();
    EXPECT_EQ(shownView(controller), view(Type::Discover));
    EXPECT_EQ(controller->navigationTableView()->selectedNavigationItemType(), Type::Discover);

    // A page from Top Albums shows the second album; back leads to Top Albums.
    controller->navigationTableView()->showTopAlbumsView();
    const AlbumPtr second = album(QStringLiteral("Second"));
    post(MainViewController::kShowTrackListViewNotification, {{QStringLiteral("album"), QVariant::fromValue(second)}});
    // The page is made once and given the new album, so the pointer from the first opening still
    // holds.
    EXPECT_EQ(controller->resultsViewController(Type::TrackList), page);
    EXPECT_EQ(page->album(), second);
    controller->trackListBackButtonSelected();
    EXPECT_EQ(shownView(controller), view(Type::TopAlbums));
    // Going back hides the page but does not clear the album.
    EXPECT_EQ(controller->trackListAlbum(), second);
}

TEST_F(ResultsNavigation, AnAlbumPageRequestWithoutAnAlbumChangesNothing)
{
    showWindow();
    controller->navigationTableView()->showMyLikesView();
    // Four requests to ignore: no user info, an album under another key, a string under the right
    // key, and an empty item pointer under the right key.
    const QVariantMap requests[] = {
        {},
        {{QStringLiteral("other"), QVariant::fromValue(album(QStringLiteral("A")))}},
        {{QStringLiteral("album"), QStringLiteral("Abbey Road")}},
        {{QStringLiteral("album"), QVariant::fromValue(std::shared_ptr<MusicItem>())}},
    };
    for (const QVariantMap &userInfo : requests) {
        post(MainViewController::kShowTrackListViewNotification, userInfo);
        EXPECT_EQ(shownView(controller), view(Type::MyLikes));
        // Null means that the page was not even made, not merely left hidden.
        EXPECT_EQ(controller->resultsViewController(Type::TrackList), nullptr);
    }
}

TEST_F(ResultsNavigation, ShowWindowViewLeavesAShownViewInPlace)
{
    showWindow();
    controller->navigationTableView()->showTopAlbumsView();
    post("Show Window View");
    EXPECT_EQ(shownView(controller), view(Type::TopAlbums));
    // The one appearance comes from showTopAlbumsView; the notification must not add a second.
    EXPECT_EQ(counts(Type::TopAlbums).appearances, 1);
}

TEST_F(ResultsNavigation, ResizesGoToTheShownViewAndTheirEndOnceAfterTheSizeSettles)
{
    showWindow();
    // Held by reference, so the checks below read the counts as they change.
    ViewCounts &search = counts(Type::Search);
    for (int step = 1; step <= 5; ++step) {
        window->resize(window->width() + 10, window->height() + 5);
        // The 50 ms steps have to stay shorter than kResizeSettleMs, or an end would be reported
        // between two of them and resized would not be 0 after the loop.
        clock.advance(50);
    }
    // A lower bound, since showing the window can bring resize events of its own.
    EXPECT_GE(search.resizing, 5);
    EXPECT_EQ(search.resized, 0);
    clock.advance(MainWindow::kResizeSettleMs);
    EXPECT_EQ(search.resized, 1);
    clock.advance(1000);
    EXPECT_EQ(search.resized, 1);
    // No timer is left waiting, so the end cannot be reported again later.
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(ResultsNavigation, WithoutASearchViewNothingIsPlacedOrResized)
{
    // A program without the search view: nothing is placed, the list still marks its rows.
    window.reset();
    // Replaced after the old window is gone and before makeWindow, so that the new window is built
    // from this storyboard.
    storyboard = MainStoryboard();
    makeWindow();
    showWindow();
    EXPECT_EQ(controller->selectedNavigationItemView(), nullptr);
    window->resize(window->width() + 20, window->height());
    clock.advance(1000);
    post("Show Window View");
    EXPECT_EQ(controller->selectedNavigationItemView(), nullptr);
    EXPECT_EQ(controller->navigationType(), Type::Search);
}

TEST_F(ResultsNavigation, ThePandoraWindowOpensOnlyForTheExactTerm)
{
    // One recorder for the whole loop: the total of 1 comes from "quirk", while the capital letter
    // and the trailing space add nothing.
    NotificationRecorder recorder({QLatin1String(MainViewController::kShowPandoraWindowNotification)});
    for (const char *term : {"quirk", "Quirk", "quirk "}) {
        SearchController::sharedController().searchForTerm(QLatin1String(term));
        // A direct search keeps the term as given, so "quirk " really reaches
        // pandoraWindowSelected with its space.
        ASSERT_EQ(SearchController::sharedController().currentSearchTerm(), QLatin1String(term));
        controller->pandoraWindowSelected();
    }
    EXPECT_EQ(recorder.count(QLatin1String(MainViewController::kShowPandoraWindowNotification)), 1);
}

TEST_F(ResultsNavigation, TheFocusRuleEndsTypingAndFollowsOnlyABooleanSetting)
{
    showWindow();
    const std::pair<QVariant, bool> cases[] = {
        {QVariant(true), true}, {QVariant(false), false}, {QVariant(), false}, {QVariant(QStringLiteral("yes")), false}};
    for (const auto &[setting, expected] : cases) {
        SCOPED_TRACE(setting.toString().toStdString());
        setHotkeysEnabled(setting);
        window->toolbarSearchField()->setFocus(Qt::MouseFocusReason);
        // Off beforehand, so a switch found on afterwards was turned on by windowResigned.
        manager->setHotkeysEnabled(false);
        controller->windowResigned();
        // focusWidget names the window's focus child even while the window is not active, which
        // hasFocus would not.
        EXPECT_NE(window->focusWidget(), window->toolbarSearchField());
        EXPECT_EQ(manager->hotkeysEnabled(), expected);

        // Becoming active restores the switch but leaves the focus where it is.
        window->toolbarSearchField()->setFocus(Qt::MouseFocusReason);
        manager->setHotkeysEnabled(false);
        controller->windowBecameActive();
        EXPECT_EQ(window->focusWidget(), window->toolbarSearchField());
        EXPECT_EQ(manager->hotkeysEnabled(), expected);
    }
}

// Activation gives the keyboard focus to the invisible holder, never to the toolbar field:
// coming back to the window must not start typing (nor switch the shortcuts off).
TEST_F(ResultsNavigation, BecomingActiveAgainLeavesTheToolbarFieldUnfocused)
{
    setHotkeysEnabled(true);
    showWindow();
    // A second top-level widget, there to take the activation away from the main window.
    QWidget other;
    const struct {
        const char *name;
        std::function<void()> focusBeforeLeaving;
    } cases[] = {
        {"nothing", [this] {
             if (QWidget *focused = window->focusWidget())
                 focused->clearFocus();
         }},
        {"the focus holder", [this] { window->hackSearchField()->setFocus(Qt::OtherFocusReason); }},
        {"the main view", [this] { controller->setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.focusBeforeLeaving();
        // Qt returns the focus to a window's last focus widget on activation, so each case has to
        // leave with the field unfocused.
        ASSERT_FALSE(window->toolbarSearchField()->hasFocus());
        other.show();
        other.activateWindow();
        // Activation arrives asynchronously from the window system; both sides of the change are
        // awaited.
        ASSERT_TRUE(EventWait::until([&] { return other.isActiveWindow() && !window->isActiveWindow(); }));
        // Set once the window has been left, so a switch found off at the end was turned off by
        // coming back.
        manager->setHotkeysEnabled(true);

        window->activateWindow();
        ASSERT_TRUE(EventWait::until([this] { return window->isActiveWindow(); }));
        // Lets events still posted by the activation run, so that a late focus change is seen by
        // the checks.
        EventWait::drainPosted();
        EXPECT_FALSE(window->toolbarSearchField()->hasFocus());
        EXPECT_NE(window->focusWidget(), window->toolbarSearchField());
        EXPECT_TRUE(manager->hotkeysEnabled());
    }
}

} // namespace
