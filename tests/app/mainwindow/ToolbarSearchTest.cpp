/*
 * Enters text in the toolbar field, runs the search and checks four results: the usage report, the
 * term held by the shared search controller, the view shown and where the focus ends up. SetUp
 * collects the reporter's search events in reports and leaves the window on Discover, so a switch
 * to the search view can be noticed. Most tests go through press, which calls the window's search
 * action directly; one sends a real Return key. The repeat guard is tested by moving the fixture's
 * clock.
 */
#include "MainWindowFixture.h"

#include "app/NavigationTableView.h"
#include "services/reporting/DataReporter.h"
#include "support/NotificationRecorder.h"
#include "views/controls/SearchField.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

using Type = MainWindowNavigationItemType;

// The toolbar search on the real search controller (fake catalogues), with the usage reports
// that pass the reporter's gate recorded.
class ToolbarSearch : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Switched on before any search, as the tests count reports that have to pass the
        // reporter's gate.
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
        for (const char *key : {SettingsKeys::kEnableITunesKey, SettingsKeys::kEnableSpotifyKey,
                                SettingsKeys::kEnableRdioKey, SettingsKeys::kEnablePandoraKey})
            UserDefaults::standard().setBool(QLatin1String(key), false);
        // The context object is the shared reporter, not this fixture, so the connection does not
        // end with the test. As the lambda captures this, TearDown has to disconnect it.
        connection = QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, &DataReporter::sharedReporter(),
                                      [this](const QString &method, const QVariantMap &data) {
                                          // Other events are ignored. A search for Nico from the
                                          // toolbar is stored as "Nico@window".
                                          if (method == QLatin1String("search"))
                                              reports.append(data.value(QStringLiteral("term")).toString() + QLatin1Char('@')
                                                             + data.value(QStringLiteral("location")).toString());
                                      },
                                      Qt::DirectConnection);
        showWindow();
        controller->navigationTableView()->showDiscoverView();
    }
    void TearDown() override
    {
        // Before the base tear-down, so no report is recorded while the window is taken apart.
        QObject::disconnect(connection);
        MainWindowFixture::TearDown();
    }

    void press(const QString &text)
    {
        window->toolbarSearchField()->setText(text);
        window->toolbarSearchField()->setFocus(Qt::MouseFocusReason);
        window->searchBarAction();
    }

    QMetaObject::Connection connection;
    QStringList reports;
};

TEST_F(ToolbarSearch, APaddedWordIsReportedAsTypedSearchedTrimmedAndShowsTheSearchView)
{
    press(QStringLiteral("  Bowie  "));
    // The report keeps both pairs of spaces, while the search controller gets the trimmed word.
    // The direct connection has filled reports by the time press returns.
    EXPECT_EQ(reports, QStringList{QStringLiteral("  Bowie  @window")});
    EXPECT_EQ(SearchController::sharedController().currentSearchTerm(), QStringLiteral("Bowie"));
    EXPECT_EQ(controller->navigationType(), Type::Search);
    EXPECT_EQ(controller->selectedResultsViewController(), view(Type::Search));
    EXPECT_NE(window->focusWidget(), window->toolbarSearchField()) << "the typing ended";
}

TEST_F(ToolbarSearch, SpacesOnlyDoNothingAndKeepTheFocus)
{
    // The search controller is shared, so its term is compared with what it held before instead of
    // with an empty string.
    const QString before = SearchController::sharedController().currentSearchTerm();
    press(QStringLiteral("   "));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(SearchController::sharedController().currentSearchTerm(), before);
    EXPECT_EQ(controller->navigationType(), Type::Discover);
    EXPECT_EQ(window->focusWidget(), window->toolbarSearchField());
}

// Return in the toolbar field with the access word opens the hidden Pandora window; any other
// spelling is an ordinary search.
TEST_F(ToolbarSearch, SearchingForTheAccessWordOpensThePandoraWindow)
{
    const struct {
        const char *typed;
        int windowRequests;
    } cases[] = {{"quirk", 1}, {" quirk ", 1}, {"Quirk", 0}, {"quirky", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // New for each case, so windowRequests counts one spelling alone, while reports keeps
        // growing over the loop.
        NotificationRecorder recorder({QLatin1String(MainViewController::kShowPandoraWindowNotification)});
        // Past the repeat guard, so " quirk " after "quirk" is searched again.
        clock.advance(5000);
        SearchField *field = window->toolbarSearchField();
        field->setText(QLatin1String(c.typed));
        field->setFocus(Qt::MouseFocusReason);
        // A real key event takes the field's own path to the search, which the press helper skips.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(field, &press);
        // The case's index plus one: " quirk " is at index 1, so two reports are expected by then.
        EXPECT_EQ(reports.size(), &c - cases + 1) << "the search ran";
        EXPECT_EQ(recorder.count(QLatin1String(MainViewController::kShowPandoraWindowNotification)), c.windowRequests);
    }
}

TEST_F(ToolbarSearch, TheSameTextWithinThreeSecondsIsNotSearchedAgain)
{
    press(QStringLiteral("Eno"));
    controller->navigationTableView()->showDiscoverView();
    clock.advance(2900);
    press(QStringLiteral("Eno"));
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(controller->navigationType(), Type::Discover) << "not even a switch";
    // Now 3100 ms after the first search. The refused press at 2900 ms must not have restarted the
    // three seconds, or this one would be refused too.
    clock.advance(200);
    press(QStringLiteral("Eno"));
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(controller->navigationType(), Type::Search);

    // A trailing space: the guard compares the typed text with the trimmed term.
    press(QStringLiteral("Byrne "));
    press(QStringLiteral("Byrne "));
    // "Byrne " never equals the stored "Byrne", so both presses search without any time between
    // them: 2 + 2 = 4.
    EXPECT_EQ(reports.size(), 4);
}

TEST_F(ToolbarSearch, APanelSearchOfTheSameTextCountsAndAnotherTermDoesNot)
{
    // Searching on the controller directly adds no report, yet it sets the term and the time that
    // the guard goes by.
    SearchController::sharedController().searchForTerm(QStringLiteral("Nico"));
    clock.advance(2000);
    press(QStringLiteral("Nico"));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(controller->navigationType(), Type::Discover);

    // Makes Cale the current term, so Nico is searched at once although the clock has not moved.
    SearchController::sharedController().searchForTerm(QStringLiteral("Cale"));
    press(QStringLiteral("Nico"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("Nico@window")});
}

} // namespace
