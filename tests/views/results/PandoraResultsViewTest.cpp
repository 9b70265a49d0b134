// The Pandora stations view against a real Pandora controller: its sign-in state driven by the
// pages the bridge recognises, its stations fed through the link's station path.

#include "players/pandora/PandoraBridgeFixture.h"

#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "settings/SettingsViewController.h"
#include "support/PandoraStationRows.h"
#include "support/QtMouseClicks.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/MouseOverScrollView.h"
#include "views/results/PandoraResultsViewController.h"

#include <QCoreApplication>
#include <QPushButton>

#include <functional>
#include <utility>
#include <QScrollBar>

namespace {

// Ids come from the position (st0, st1 and so on), not from the name, so two lists with different
// names share their ids.
QVariantList stationDictionaries(const QStringList &names)
{
    QVariantList stations;
    for (int i = 0; i < names.size(); ++i)
        stations << QVariantMap{{QStringLiteral("id"), QStringLiteral("st%1").arg(i)},
                                {QStringLiteral("name"), names.at(i)}};
    return stations;
}

// 'J' - i runs from J at 0 down to A at 9, so the names come in reverse alphabetical order. A view
// that sorted them unasked would fail the comparison with this list.
QStringList tenNames()
{
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names << QStringLiteral("Station %1").arg(QChar(u'J' - i));
    return names;
}

} // namespace

class PandoraResultsViewTest : public PandoraBridgeFixture
{
protected:
    // The view was built on bridge(), so it has to go before the base class tears down its side.
    void TearDown() override
    {
        view.reset();
        PandoraBridgeFixture::TearDown();
    }

    // The new view is built before the assignment destroys an earlier one, so tests that loop
    // reset the view first. Showing it and processing events finishes the first layout and gives
    // isVisible a meaning for its children.
    PandoraResultsViewController &makeView(QSize size = QSize(800, 600))
    {
        view = std::make_unique<PandoraResultsViewController>(bridge());
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    // Needs no view: a test that feeds before makeView checks what a new view picks up, one that
    // feeds afterwards checks the update of a view already showing.
    void feed(const QStringList &names) { bridge().updateRemoteStations(stationDictionaries(names)); }

    // The state is reached through the controller's own events and not set: the sign-in page gives
    // Ready, a login on top of it gives Attempting, and the retarget page gives Connected. It
    // counts on a controller that is still disconnected, since the Disconnected case does nothing.
    void driveTo(PandoraLoginState state)
    {
        const QUrl signIn(PandoraController::kPandoraSignInURL());
        switch (state) {
        case PandoraLoginState::Disconnected:
            break;
        case PandoraLoginState::Ready:
            bridge().frameLoadFinished(signIn);
            break;
        case PandoraLoginState::Attempting:
            bridge().frameLoadFinished(signIn);
            bridge().attemptLogin(QStringLiteral("listener@example.org"), QStringLiteral("pw"));
            break;
        case PandoraLoginState::Connected:
            bridge().frameLoadFinished(QUrl(siteUrl(QLatin1String(PandoraScripts::kRetargetActiveCounterPath))));
            break;
        }
        // A failed ASSERT in a helper leaves the helper alone; the calling test carries on, so its
        // later failures may stem from this one.
        ASSERT_EQ(bridge().loginState(), state);
    }

    QStringList shownNames() const { return shownStationNames(*view); }

    // Looks at realised rows alone: a highlighted row without a cell is not reported.
    QList<int> highlightedRows() const
    {
        QList<int> rows;
        for (int row : view->stationTable()->realisedRows()) {
            auto *cell = qobject_cast<PandorSavedStationCell *>(view->stationTable()->viewAtRow(row));
            if (cell && cell->highlighted())
                rows << row;
        }
        return rows;
    }

    // None has two meanings here, a header without an arrow or no header cell at all. A test that
    // must tell them apart has to check stationHeaderCell() too.
    HoverTextButtonArrowType arrow() const
    {
        return view->stationHeaderCell() ? view->stationHeaderCell()->nameButton()->arrowType()
                                         : HoverTextButtonArrowType::None;
    }

    std::unique_ptr<PandoraResultsViewController> view;
    // The recorder is given this one name, so other notifications do not enter the counts.
    NotificationRecorder posts{{QLatin1String(SettingsViewController::kShowPandoraSettingsLogInNotification)}};
};

// buttonShown decides two expectations: whether the button is visible, and whether the quick
// action posts anything.
struct LoginCase {
    PandoraLoginState state;
    const char *text;
    bool buttonShown;
};

TEST_F(PandoraResultsViewTest, TheStatusFollowsTheSignInStateAndTheButtonPostsOnlyWhenTheUserMustSignIn)
{
    const LoginCase cases[] = {
        {PandoraLoginState::Connected, "Loading your stations...", false},
        {PandoraLoginState::Attempting, "Connecting to Pandora...", false},
        {PandoraLoginState::Disconnected, "Connect with Pandora", true},
        {PandoraLoginState::Ready, "Connect with Pandora", true},
    };
    for (const LoginCase &c : cases) {
        SCOPED_TRACE(pandoraLoginStateName(c.state).toStdString());
        // The restart gives driveTo the disconnected controller it counts on, and the clear drops
        // the posts of the round before. The view is made before the state is driven, so its label
        // has to follow the change.
        restart();
        posts.clear();
        makeView();
        driveTo(c.state);
        EXPECT_EQ(view->pandoraStatusLabel()->text(), QLatin1String(c.text));
        EXPECT_EQ(view->pandoraSettingsButton()->isVisible(), c.buttonShown);
        EXPECT_TRUE(view->splashView()->isVisible());
        EXPECT_FALSE(view->stationResultView()->isVisible());
        view->pandoraQuickButtonSelected();
        // The handler is called directly even while the button is hidden, so holding back the post
        // is the handler's job and not a side effect of hiding. Where it does post, this call
        // makes 1 and the click below makes 2.
        EXPECT_EQ(posts.count(QLatin1String(SettingsViewController::kShowPandoraSettingsLogInNotification)),
                  c.buttonShown ? 1 : 0);
        if (c.buttonShown) {
            QtMouseClicks::click(view->pandoraSettingsButton());
            EXPECT_EQ(posts.count(QLatin1String(SettingsViewController::kShowPandoraSettingsLogInNotification)), 2);
        }
        // The view goes before the next round restarts the controller it was built on.
        view.reset();
    }
}

TEST_F(PandoraResultsViewTest, TheSettingsButtonHasAOnePointBorderInTheStatusColour)
{
    // No state is driven here: a fresh controller is disconnected, and that is a state in which
    // the button shows.
    makeView();
    const QColor status = view->pandoraStatusLabel()->textColor();
    QPushButton *button = view->pandoraSettingsButton();
    ASSERT_TRUE(button->isVisible());
    const QImage image = button->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const int middle = image.height() / 2;
    // The samples are taken halfway along the left and top edges, away from the corners, so the
    // shape of the corners does not matter.
    EXPECT_EQ(QColor(image.pixel(0, middle)).rgb(), status.rgb());
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, 0)).rgb(), status.rgb());
    EXPECT_NE(QColor(image.pixel(2, middle)).rgb(), status.rgb()) << "the border is one pixel wide";
}

TEST_F(PandoraResultsViewTest, StationsArrivingReplaceTheSplashAndSignOutBringsItBack)
{
    makeView();
    driveTo(PandoraLoginState::Connected);
    EXPECT_EQ(view->pandoraStatusLabel()->text(), QStringLiteral("Loading your stations..."));
    feed({QStringLiteral("Jazz"), QStringLiteral("Blues")});
    EXPECT_FALSE(view->splashView()->isVisible());
    EXPECT_TRUE(view->stationResultView()->isVisible());
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Jazz"), QStringLiteral("Blues")}));
    // One header row serves the whole list, however many stations it has.
    EXPECT_EQ(view->stationHeaderTable()->numberOfRows(), 1);
    ASSERT_NE(view->stationHeaderCell(), nullptr);
    EXPECT_EQ(view->stationHeaderCell()->delegate(), view.get());

    // Rows count from 0, so row 1 is the second station, Blues.
    auto *cell = qobject_cast<PandorSavedStationCell *>(view->stationTable()->viewAtRow(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->pandoraItem()->name(), QStringLiteral("Blues"));
    EXPECT_TRUE(cell->pandoraIcon()->isVisible());

    // A sign-out empties the list first, then the state change shows the splash's button.
    feed({});
    bridge().disconnectPandora();
    EXPECT_TRUE(view->splashView()->isVisible());
    EXPECT_EQ(view->pandoraStatusLabel()->text(), QStringLiteral("Connect with Pandora"));
    EXPECT_TRUE(view->pandoraSettingsButton()->isVisible());
    EXPECT_EQ(view->stationTable()->numberOfRows(), 0);
}

TEST_F(PandoraResultsViewTest, HeightsFollowTheNumberOfStations)
{
    struct Case {
        QStringList names;
        QSize size;
        qreal table;
    };
    // A station row is 42 high, so ten stations give 10 * 42 = 420 whatever the height of the
    // view, and an empty list gives 0.
    const Case cases[] = {
        {{}, QSize(800, 600), 0},
        {tenNames(), QSize(800, 600), 420},
        {tenNames(), QSize(800, 300), 420},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.size());
        SCOPED_TRACE(c.size.height());
        // The list is fed while no view exists, so the heights come from what the new view finds
        // and not from an update.
        feed(c.names);
        makeView(c.size);
        const auto &k = view->constraints();
        EXPECT_EQ(view->stationHeaderTable()->numberOfRows(), c.names.isEmpty() ? 0 : 1);
        EXPECT_EQ(view->stationTable()->numberOfRows(), c.names.size());
        EXPECT_EQ(k.stationTableHeightConstraint, c.table);
        // The header's height counts even for an empty list, although the header table then has no
        // row.
        EXPECT_EQ(k.stationViewHeightConstraint, k.stationHeaderHeightConstraint + c.table);
        // The larger value wins: at 800 x 300 the table's 420 already exceeds the view, so the
        // stations set the content height.
        EXPECT_EQ(k.contentHeightConstraint,
                  std::max<qreal>(k.stationViewHeightConstraint + k.headerViewHeightConstraint, c.size.height()));
        EXPECT_EQ(view->stationTable()->height(), int(c.table));
        // A live resize keeps the content at least as tall as the view.
        view->resize(c.size.width(), c.size.height() + 200);
        view->windowResizing();
        // The bounds are 600 + 200 = 800 and 300 + 200 = 500. No events are processed in between,
        // so the height must be right as soon as windowResizing returns.
        EXPECT_GE(view->constraints().contentHeightConstraint, c.size.height() + 200);
        view.reset();
    }
}

TEST_F(PandoraResultsViewTest, TheNameHeaderSortsThroughTheControllerAndShowsTheOrder)
{
    // This order matches neither sorted order, so the first click has to move rows.
    feed({QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma")});
    makeView();
    EXPECT_EQ(arrow(), HoverTextButtonArrowType::None);

    struct Step {
        QStringList names;
        HoverTextButtonArrowType arrow;
    };
    // Capitals sort before small letters, so "beta" comes after "Gamma". Down stands for that
    // order and Up for its reverse, and the clicks alternate between them.
    const Step steps[] = {
        {{QStringLiteral("Alpha"), QStringLiteral("Gamma"), QStringLiteral("beta")}, HoverTextButtonArrowType::Down},
        {{QStringLiteral("beta"), QStringLiteral("Gamma"), QStringLiteral("Alpha")}, HoverTextButtonArrowType::Up},
        {{QStringLiteral("Alpha"), QStringLiteral("Gamma"), QStringLiteral("beta")}, HoverTextButtonArrowType::Down},
    };
    for (const Step &step : steps) {
        // The header cell is asked for afresh at each step, because a reload makes the row again
        // and a kept pointer could be left dangling.
        QtMouseClicks::click(view->stationHeaderCell()->nameButton());
        EXPECT_EQ(shownNames(), step.names);
        EXPECT_EQ(arrow(), step.arrow);
    }
    // A reload makes the header row again (here from a view that lost its arrow): it shows the
    // order the stations are in.
    view->stationHeaderCell()->nameButton()->setArrowType(HoverTextButtonArrowType::None);
    NotificationCenter::defaultCenter().post(QLatin1String(PandoraController::kSavedStationsUpdatedNotification));
    EXPECT_EQ(arrow(), HoverTextButtonArrowType::Down);

    // An order by another key shows no arrow.
    bridge().sortStations(SortType::Artist);
    // This sort did not come from a click on the header, so the test asks for the labels to be
    // brought up to date itself.
    view->updatePandoraHeaderLabels();
    EXPECT_EQ(arrow(), HoverTextButtonArrowType::None);
}

TEST_F(PandoraResultsViewTest, LinkAndServiceChangesReloadTheRowsAndLeaveSplashAndHeights)
{
    feed(tenNames());
    makeView();
    // The heights are taken before any change, as both changes have to leave them as they are.
    const qreal content = view->constraints().contentHeightConstraint;
    const qreal table = view->constraints().stationTableHeightConstraint;
    // The view's own handler of a link change: the controller, which also hears the
    // notification, fetches its stations afresh then and would change the list under test.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"link change", [&] { view->serverConnectionChanged(); }},
        {"services change", [] {
             NotificationCenter::defaultCenter().post(
                 QLatin1String(PlayerController::kAvailableSourcesChangedNotification));
         }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // Spoil a row's text: only a reload fills it again.
        auto *row = qobject_cast<PandorSavedStationCell *>(view->stationTable()->viewAtRow(3));
        ASSERT_NE(row, nullptr);
        row->itemName()->setText(QStringLiteral("stale"));
        change();
        EXPECT_EQ(shownNames(), tenNames());
        EXPECT_FALSE(view->splashView()->isVisible());
        EXPECT_EQ(view->constraints().contentHeightConstraint, content);
        EXPECT_EQ(view->constraints().stationTableHeightConstraint, table);
    }
}

TEST_F(PandoraResultsViewTest, TheHighlightFollowsTheRowUnderThePointer)
{
    feed(tenNames());
    makeView();
    ResultTableView *table = view->stationTable();
    struct Step {
        int row;
        QList<int> highlighted;
    };
    // The steps jump between rows, so the highlight has to leave the old row each time. Row -1
    // means no row and clears it, and the last step shows that highlighting starts again after
    // that.
    const Step steps[] = {{0, {0}}, {3, {3}}, {9, {9}}, {-1, {}}, {2, {2}}};
    for (const Step &step : steps) {
        view->mouseOverRow(step.row, table);
        EXPECT_EQ(highlightedRows(), step.highlighted) << step.row;
    }
    view->mouseOverNothing(table);
    EXPECT_TRUE(highlightedRows().isEmpty());

    // Another table's report touches no station row.
    view->mouseOverRow(1, table);
    // The report names the header table, so the station highlight set on the line before has to
    // stay.
    view->mouseOverNothing(view->stationHeaderTable());
    EXPECT_EQ(highlightedRows(), QList<int>{1});

    // A real pointer: moving over row 2 highlights it; a wheel step under the still pointer
    // moves the highlight to the row now under it.
    view->resize(800, 200);
    QCoreApplication::processEvents();
    // 2 * 42 + 20 = 104 lies inside row 2, which covers 84 to 125. The point is mapped to the view
    // because the mouse events are sent there.
    const QPoint pointer = table->viewport()->mapTo(view.get(), QPoint(100, 2 * 42 + 20));
    QtMouseClicks::move(view.get(), pointer);
    EXPECT_EQ(highlightedRows(), QList<int>{2});
    QtMouseClicks::wheel(view.get(), pointer, -1);
    QCoreApplication::processEvents();
    const int scrolled = view->scrollView()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // The pointer stays put, so the table position under it grows by the scrolled distance. A step
    // of 60, for example, gives 164 / 42 = 3.
    const int expected = (2 * 42 + 20 + scrolled) / 42;
    // A scroll of less than 22 would leave the pointer over row 2 (104 + 21 = 125), and the last
    // check could then pass without the highlight having moved.
    ASSERT_NE(expected, 2);
    EXPECT_EQ(highlightedRows(), QList<int>{expected});
}
