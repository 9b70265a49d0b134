// The notifications and menu items that ask the shell for a window, how a window comes
// forward, the global open shortcut, the Last.fm window's close and a second start.

#include "app/LastFMWindow.h"
#include "app/MainViewController.h"
#include "app/MainWindow.h"
#include "app/PanelViewController.h"
#include "app/PanelWindow.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/SearchField.h"
#include "platform/NotificationCenter.h"
#include "settings/SettingsWindow.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/ScopedEnvironment.h"
#include "support/ShellFixture.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/results/ResultPages.h"

#include <QAction>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>

namespace {

// Drives the shell's delegate through notifications, menu actions and direct calls, then checks
// which of its windows are visible, which is active and what was asked of the link. The fixture
// launches the delegate with a counting session-key request and empties the link's call list, so
// each test counts from zero. Tests show or activate windows, trigger one command, wait for the
// activation to settle and only then read visibility. Parameterised tables cover the commands, the
// global toggle and the placement arithmetic, the last of which runs without a shell.
class WindowCommands : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Installed before launch, so a request made while launching would be counted too.
        delegate->setLastFMSessionKeyRequest([this] { ++sessionKeyRequests; });
        delegate->applicationDidFinishLaunching();
        link->calls.clear();
    }

    QWidget *panel() const { return delegate->panelWindow(); }
    QWidget *main() const { return delegate->mainWindow(); }
    QWidget *settings() const { return delegate->settingsWindow(); }
    QWidget *lastFM() const { return delegate->lastFMWindow(); }

    // Shows `window` as the active window of the program.
    void activate(QWidget *window)
    {
        window->show();
        window->raise();
        window->activateWindow();
        // A failed ASSERT here returns from this helper only; the calling test carries on, with
        // the failure recorded.
        ASSERT_TRUE(EventWait::until([window] { return window->isActiveWindow(); }));
    }
    void showAll()
    {
        for (QWidget *window : {panel(), main(), settings(), lastFM()})
            window->show();
    }
    // Window activation arrives through the event loop, so this waits for it instead of reading
    // the state once. Tests call it before visible(), which does not wait.
    bool isFront(QWidget *window) const
    {
        return EventWait::until([window] { return window->isVisible() && window->isActiveWindow(); });
    }
    // Names come out in the fixed order panel, main, settings, lastFM. The expected lists are
    // compared as whole lists, so they must follow that order: {"main", "settings"} can match,
    // {"settings", "main"} cannot.
    QStringList visible() const
    {
        QStringList names;
        const std::pair<const char *, QWidget *> windows[] = {
            {"panel", panel()}, {"main", main()}, {"settings", settings()}, {"lastFM", lastFM()}};
        for (const auto &[name, window] : windows) {
            if (window->isVisible())
                names << QLatin1String(name);
        }
        return names;
    }

    int sessionKeyRequests = 0;
};

struct CommandCase {
    // Becomes the test's name suffix, which must hold no spaces; that is why it is kept apart from
    // a notification such as "Display Search Tracks".
    const char *name;
    const char *notification;
    QStringList visibleAfter; // all four shown before
    const char *front;
    // How many "discoverHosts" calls the link must receive between the notification and the check.
    int discoveries;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of a dump of its bytes.
void PrintTo(const CommandCase &c, std::ostream *os)
{
    *os << c.name;
}

// WindowCommands already brings in ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class NotificationCommands : public WindowCommands, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(NotificationCommands, EachCommandOrdersOutItsWindowsAndBringsItsOwnForward)
{
    const CommandCase &c = GetParam();
    showAll();
    link->calls.clear(); // the panel's own discovery on opening
    NotificationCenter::defaultCenter().post(QLatin1String(c.notification));
    // Anything other than "main" or "settings" falls through to the Last.fm window, so a mistyped
    // row would wait on that window.
    QWidget *front = c.front == QLatin1String("main") ? main() : c.front == QLatin1String("settings") ? settings() : lastFM();
    EXPECT_TRUE(isFront(front));
    EXPECT_EQ(visible(), c.visibleAfter);
    EXPECT_EQ(link->calls.count(QStringLiteral("discoverHosts")), c.discoveries);
    // All four windows were shown, so the rows that end without "lastFM" did hide that window, and
    // hiding must not ask for a session key.
    EXPECT_EQ(sessionKeyRequests, 0) << "ordering out is no close";
}

// The search, view and settings rows leave a single window. OpenLastFMWindow takes away the panel
// alone, and the settings row is the one that expects a discovery.
INSTANTIATE_TEST_SUITE_P(
    Routing, NotificationCommands,
    ::testing::Values(CommandCase{"DisplaySearchTracks", "Display Search Tracks", {"main"}, "main", 0},
                      CommandCase{"DisplaySearchAlbums", "Display Search Albums", {"main"}, "main", 0},
                      CommandCase{"DisplaySearchPandora", "Display Search Pandora", {"main"}, "main", 0},
                      CommandCase{"ShowWindowView", "Show Window View", {"main"}, "main", 0},
                      CommandCase{"ShowFavoritesView", "Show Favorites View", {"main"}, "main", 0},
                      CommandCase{"SettingsButtonSelected", "SettingsButtonSelected", {"settings"}, "settings", 1},
                      CommandCase{"OpenLastFMWindow", "OpenLastFMWindow", {"main", "settings", "lastFM"}, "lastFM", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Separators are skipped, but the order of the remaining titles counts. The later steps build on
// each other: the main window opened first must still be visible after the settings open.
TEST_F(WindowCommands, TheTrayMenuOpensTheWindowsAndClosesThemAll)
{
    QMenu *menu = delegate->statusMenu();
    QStringList titles;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    EXPECT_EQ(titles, QStringList({QStringLiteral("Open Trovine"), QString::fromUtf8("Settings\u2026"), QStringLiteral("Help"),
                                   QStringLiteral("Close All Windows"), QStringLiteral("Quit Trovine")}));
    // Finds the action by its exact text, including the single ellipsis character U+2026; a title
    // that matches nothing triggers nothing.
    const auto trigger = [menu](const QString &title) {
        for (QAction *action : menu->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    };
    trigger(QStringLiteral("Open Trovine"));
    EXPECT_TRUE(isFront(main()));
    trigger(QString::fromUtf8("Settings\u2026"));
    EXPECT_TRUE(isFront(settings()));
    EXPECT_TRUE(main()->isVisible()) << "a window opened on its own leaves the others";
    // Compares the whole call list, so opening both windows may cause one discovery and no other
    // call to the link.
    EXPECT_EQ(link->calls, QStringList{QStringLiteral("discoverHosts")});
    // Adds the panel and the Last.fm window, so that closing has four windows to hide and not just
    // the two opened above.
    showAll();
    trigger(QStringLiteral("Close All Windows"));
    EXPECT_EQ(visible(), QStringList());
}

// Records the addresses handed to the desktop's opener.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices invokes this through the meta-object by the string "open", so the name, the
    // QUrl parameter and its place among the slots must stay as they are; the compiler would not
    // notice a rename.
    void open(const QUrl &url) { urls << url; }
};

TEST_F(WindowCommands, HelpOpensTheWebSitesHomePageOverHttps)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    // Plain http is caught as well, so an address opened by mistake shows up in the count instead
    // of going to a real browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    {
        ScopedEnvironment environment;
        environment.set("TROVINE_HOST_WEBSITE", "https://site.test");
        delegate->helpLinkShortcut();
        // The same delegate is asked again after the variable changes. An address remembered from
        // the first call would be opened twice and fail the size check below.
        environment.set("TROVINE_HOST_WEBSITE", "http://127.0.0.1:9");
        delegate->helpLinkShortcut();
    }
    // Unregistered before the ASSERT, which leaves the test at once on failure; the global
    // handlers are thus removed on either path.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(recorder.urls.size(), 1) << "plain http is not opened";
    EXPECT_EQ(recorder.urls[0].toString(), QStringLiteral("https://site.test"));
}

struct ToggleCase {
    const char *name;
    const char *active; // "" for none of them
    QStringList visibleAfter;
};

void PrintTo(const ToggleCase &c, std::ostream *os)
{
    *os << c.name;
}

class GlobalToggle : public WindowCommands, public ::testing::WithParamInterface<ToggleCase>
{
};

TEST_P(GlobalToggle, ThePressClosesTheActiveWindowOrOpensThePanel)
{
    const ToggleCase &c = GetParam();
    const QString active = QLatin1String(c.active);
    QWidget *window = active == QLatin1String("panel")      ? panel()
        : active == QLatin1String("main")                    ? main()
        : active == QLatin1String("settings")                ? settings()
        : active == QLatin1String("lastFM")                  ? lastFM()
                                                             : nullptr;
    if (window) {
        activate(window);
    } else {
        // The temporary widget takes the activation and is destroyed at the end of the block, so
        // the press arrives with none of the four windows active.
        QWidget other;
        activate(&other);
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("GlobalHotKeySelected"));
    // Some rows expect nothing to be visible, which gives no window to wait for, so the posted
    // events are drained once before the check.
    EventWait::drainPosted();
    EXPECT_EQ(visible(), c.visibleAfter);
}

// The Last.fm row differs from the other windows: the press hides it yet also opens the panel,
// just as when no window is active.
INSTANTIATE_TEST_SUITE_P(Windows, GlobalToggle,
                         ::testing::Values(ToggleCase{"Panel", "panel", {}}, ToggleCase{"Main", "main", {}},
                                           ToggleCase{"Settings", "settings", {}},
                                           ToggleCase{"LastFM", "lastFM", {"panel"}},
                                           ToggleCase{"NoWindow", "", {"panel"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowCommands, SelectSearchFieldReachesTheActiveWindowsFieldOnly)
{
    auto *mainWindow = qobject_cast<MainWindow *>(main());
    ASSERT_NE(mainWindow, nullptr);
    // Created before the loop so it sees all three rounds; the count of 1 at the end means that
    // only one round passed the request on to the panel.
    NotificationRecorder recorder({QLatin1String(PanelViewController::kSelectPanelSearchFieldNotification)});
    for (QWidget *window : {settings(), main(), panel()}) {
        activate(window);
        // Resets the main window's focus each round. Without it the toolbar field focused in the
        // main round would still be the focus widget in the panel round, and the comparison would
        // fail.
        mainWindow->hackSearchField()->setFocus();
        NotificationCenter::defaultCenter().post(QStringLiteral("SelectSearchField"));
        // focusWidget() reports the window's own focus child even while another window is active,
        // so the settings and panel rounds can show that the toolbar field was left alone.
        EXPECT_EQ(mainWindow->focusWidget() == static_cast<QWidget *>(mainWindow->toolbarSearchField()), window == main())
            << qPrintable(window->objectName());
    }
    EXPECT_EQ(recorder.count(QLatin1String(PanelViewController::kSelectPanelSearchFieldNotification)), 1);
}

TEST_F(WindowCommands, ClosingTheLastFMWindowAsksForTheSessionKeyOnceHidingNever)
{
    lastFM()->show();
    // This path hides the window and must leave the counter at 0; close() below sends a close
    // event and raises it to 1. Both end with the window hidden, so visibility alone could not
    // tell them apart.
    delegate->closeAllWindowsShortcut();
    EXPECT_EQ(sessionKeyRequests, 0);
    lastFM()->show();
    lastFM()->close();
    EXPECT_EQ(sessionKeyRequests, 1);
    EXPECT_FALSE(lastFM()->isVisible());
}

TEST_F(WindowCommands, PandoraLogInOpensTheSettingsOnPandoraAndThePanelCloses)
{
    delegate->showPanel();
    ASSERT_TRUE(isFront(panel()));
    NotificationCenter::defaultCenter().post(QStringLiteral("ShowPandoraSettingsLogIn"));
    EXPECT_TRUE(isFront(settings()));
    EXPECT_EQ(delegate->settingsWindow()->selectedItemIdentifier(), QStringLiteral("Pandora"));
    // Waited for separately, since the panel may hide only after the settings window has become
    // active.
    EXPECT_TRUE(EventWait::until([this] { return !panel()->isVisible(); })) << "the panel closes as it loses the focus";
}

// The panel's "see more" buttons open the main window on the section they name, with every
// section above it cut to its "show more" strip.
TEST_F(WindowCommands, SeeMoreOpensTheMainWindowAtItsSection)
{
    SearchDriver search;
    search.finish(someTracks(12), someAlbums(40), someStations(12));
    auto *page = qobject_cast<SearchResultsViewController *>(
        static_cast<MainWindow *>(main())->mainViewController()->resultsViewController(
            MainWindowNavigationItemType::Search));
    ASSERT_NE(page, nullptr);
    const struct {
        const char *notification;
        // Null stands for the top of the page, where the target offset is 0.
        QWidget *section;
    } cases[] = {
        {PanelViewController::kDisplaySearchPandoraNotification, page->pandoraResultView()},
        {PanelViewController::kDisplaySearchAlbumsNotification, page->albumResultView()},
        {PanelViewController::kDisplaySearchTracksNotification, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notification);
        delegate->showPanel();
        ASSERT_TRUE(isFront(panel()));
        // Holds in later rounds because each one ends with closeMainWindow(); otherwise the main
        // window could be forward before the notification is posted.
        ASSERT_FALSE(main()->isVisible());
        search.post(c.notification);
        ASSERT_TRUE(isFront(main()));
        // The top of the section, or as near as the page scrolls (a last section shorter than
        // the window stops short of it).
        const auto top = [&] {
            // Worked out anew on every poll, because the layout may still be moving the section
            // and the scroll range. A section at 900 with a maximum of 700 gives 700.
            return std::min(c.section ? c.section->y() : 0, page->scrollView()->verticalScrollBar()->maximum());
        };
        EXPECT_TRUE(EventWait::until([&] { return page->scrollPosition() == top(); }))
            << "at " << page->scrollPosition() << ", the section at " << top();
        // Keeps the check above from passing idly: on a page that cannot scroll the maximum is 0,
        // and an unmoved position would equal the target.
        EXPECT_TRUE(c.section == nullptr || top() > 0);
        delegate->closeMainWindow();
    }
}

TEST_F(WindowCommands, ASecondStartBringsTheMainWindowForward)
{
    // The panel is made active first, so the main window cannot already be in front when the
    // reopen arrives.
    delegate->showPanel();
    ASSERT_TRUE(isFront(panel()));
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(isFront(main()));
}

struct ForwardCase {
    const char *name;
    QRect frame;
    // NeverShown and OnThePrimaryScreen share one frame and differ only here: false gives (560,
    // 255), true keeps (100, 100).
    bool placed;
    QPoint expected;
};

void PrintTo(const ForwardCase &c, std::ostream *os)
{
    *os << c.name;
}

// Needs no shell: forwardPosition is called on the class with the screens passed in, so the
// results do not depend on the machine's real displays.
class BringingForward : public ::testing::TestWithParam<ForwardCase>
{
};

// Two screens side by side; the primary's free area leaves a 30-point bar at its top.
TEST_P(BringingForward, AWindowOffThePrimaryScreenIsCentredOnItsFreeArea)
{
    const ForwardCase &c = GetParam();
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect available(0, 30, 1920, 1050);
    EXPECT_EQ(AppDelegate::forwardPosition(c.frame, c.placed, screens, 0, available), c.expected);
    // Index 2 is one past the two screens in the list, so even a window that was already placed
    // gets no position.
    EXPECT_EQ(AppDelegate::forwardPosition(c.frame, c.placed, screens, 2, available), std::nullopt) << "no primary screen";
}

// Centring an 800 by 600 frame gives x = (1920 - 800) / 2 = 560 and y = 30 + (1050 - 600) / 2 =
// 255. The second screen spans x from 1920 to 3199, so a frame at 2100 lies on it.
INSTANTIATE_TEST_SUITE_P(
    Screens, BringingForward,
    ::testing::Values(ForwardCase{"NeverShown", QRect(100, 100, 800, 600), false, QPoint(560, 255)},
                      ForwardCase{"OnTheOtherScreen", QRect(2100, 100, 800, 600), true, QPoint(560, 255)},
                      ForwardCase{"OnNoScreen", QRect(-5000, -5000, 800, 600), true, QPoint(560, 255)},
                      ForwardCase{"OnThePrimaryScreen", QRect(100, 100, 800, 600), true, QPoint(100, 100)}),
    [](const auto &info) { return std::string(info.param.name); });

// One window goes through three stages in order; the never-shown stage must come first, as it
// cannot be had again once the window has opened.
TEST_F(WindowCommands, OneOffscreenRunPerPlace)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Never shown: centred.
    delegate->openMainWindow();
    ASSERT_TRUE(isFront(main()));
    const QRect centred = main()->frameGeometry();
    // The two pixels allow for rounding when the centres are halved to whole numbers.
    EXPECT_LE(std::abs(centred.center().x() - available.center().x()), 2);
    // Moved on the primary screen: kept.
    main()->move(available.topLeft() + QPoint(10, 10));
    // Read back instead of assuming the requested point, since the platform may adjust a move.
    const QPoint kept = main()->pos();
    delegate->closeMainWindow();
    delegate->openMainWindow();
    EXPECT_EQ(main()->pos(), kept);
    // Moved off every screen: back to the centre.
    main()->move(available.right() + 5000, 0);
    // The position is judged on opening, so the window has to be closed and opened again before
    // the check.
    delegate->closeMainWindow();
    delegate->openMainWindow();
    EXPECT_LE(std::abs(main()->frameGeometry().center().x() - available.center().x()), 2);
}

} // namespace

#include "WindowCommandsTest.moc"
