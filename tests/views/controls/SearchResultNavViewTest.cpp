// The search results navigation bar: its buttons' states, clicks and the wheel hand-over.

#include "support/EventWait.h"
#include "support/QtMouseClicks.h"
#include "views/controls/HoverEvents.h"
#include "views/controls/SearchResultNavView.h"
#include "views/controls/ToggleHoverTextButton.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using State = ToggleHoverTextButtonState;
using Type = SearchResultNavViewButtonType;

// Records which sections were chosen, in order, and how many wheel events were handed over, so a
// test can also check that nothing was sent.
class RecordingNavDelegate : public QObject, public SearchResultNavViewDelegate
{
public:
    QList<Type> selections;
    int scrolls = 0;
    void searchResultNavViewButtonSelected(Type type) override { selections.append(type); }
    void searchResultWantsToScroll(QWheelEvent *) override { ++scrolls; }
};

QList<State> states(const SearchResultNavView &bar)
{
    // Songs, albums, Pandora: the order of the button tags 0, 1 and 2, and of every state list in
    // these tests.
    return {bar.songsButton()->buttonState(), bar.albumsButton()->buttonState(), bar.pandoraButton()->buttonState()};
}

void setStates(SearchResultNavView &bar, const QList<State> &three)
{
    // Writes to the buttons directly and leaves the bar's own state alone, so the two can be made
    // to disagree. The list must hold three entries.
    bar.songsButton()->setButtonState(three[0]);
    bar.albumsButton()->setButtonState(three[1]);
    bar.pandoraButton()->setButtonState(three[2]);
}

SearchResultNavView::ResultCountSource counts(qsizetype songs, qsizetype albums, qsizetype pandora)
{
    // Captures the counts by value, so the source stays usable after this call has returned.
    return [=] { return SearchResultNavView::ResultCounts{songs, albums, pandora}; };
}

TEST(SearchResultNavView, HoldsThreeTaggedTitledButtonsWhoseStatesItLeavesAlone)
{
    SearchResultNavView bar;
    // The bar starts in Reset, yet its buttons start Normal: the starting state is not applied to
    // them. Only a later update for Reset disables them.
    EXPECT_EQ(bar.state(), SearchResultNavViewState::Reset);
    EXPECT_FALSE(bar.buttonsSetup());
    const struct {
        ToggleHoverTextButton *button;
        int tag;
        QString title;
    } rows[] = {{bar.songsButton(), 0, QStringLiteral("Songs")},
                {bar.albumsButton(), 1, QStringLiteral("Albums")},
                {bar.pandoraButton(), 2, QStringLiteral("Pandora Stations")}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(row.button->tag(), row.tag);
        EXPECT_EQ(row.button->titleText(), row.title);
        EXPECT_EQ(row.button->buttonState(), State::Normal);
        EXPECT_EQ(row.button->backgroundColor().alpha(), 0); // never written
    }
}

TEST(SearchResultNavView, SetupButtonsCountsTheResultsOnceInTheBarsLife)
{
    SearchResultNavView bar;
    bar.setResultCountSource(counts(2, 0, 1));
    bar.setupButtons();
    EXPECT_TRUE(bar.buttonsSetup());
    // A section with no results is disabled and the others are normal: 2, 0, 1 disables only
    // albums.
    EXPECT_EQ(states(bar), (QList<State>{State::Normal, State::Disabled, State::Normal}));

    bar.setResultCountSource(counts(0, 5, 0));
    bar.setupButtons();
    // The second call returns without counting. Had it counted 0, 5, 0, songs and Pandora would be
    // disabled and albums normal.
    EXPECT_EQ(states(bar), (QList<State>{State::Normal, State::Disabled, State::Normal}));
}

TEST(SearchResultNavView, SetupButtonsReadsTheSearchControllersListsByDefault)
{
    // No search has run in this program: every list is empty.
    SearchResultNavView bar;
    // No source is set here, so the counts come from the bar's default one.
    bar.setupButtons();
    EXPECT_EQ(states(bar), (QList<State>{State::Disabled, State::Disabled, State::Disabled}));
}

TEST(SearchResultNavView, UpdateViewForStateMarksTheSectionInView)
{
    // The section in view becomes selected whatever it was before, and another selected button
    // goes back to normal. Other hovered or disabled buttons keep their state: for albums,
    // hovered, normal, selected turns into hovered, selected, normal. Reset ignores all this and
    // disables all three.
    const struct {
        const char *name;
        QList<State> before;
        SearchResultNavViewState state;
        QList<State> after;
    } rows[] = {
        {"reset disables all, results or not", {State::Normal, State::Selected, State::Hovered},
         SearchResultNavViewState::Reset, {State::Disabled, State::Disabled, State::Disabled}},
        {"songs", {State::Normal, State::Selected, State::Disabled},
         SearchResultNavViewState::Songs, {State::Selected, State::Normal, State::Disabled}},
        {"albums keeps a hovered neighbour", {State::Hovered, State::Normal, State::Selected},
         SearchResultNavViewState::Albums, {State::Hovered, State::Selected, State::Normal}},
        {"pandora, even when disabled", {State::Selected, State::Normal, State::Disabled},
         SearchResultNavViewState::Pandora, {State::Normal, State::Normal, State::Selected}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SearchResultNavView bar;
        // From a state other than the row's, so that the assignment runs the update.
        bar.setState(row.state == SearchResultNavViewState::Songs ? SearchResultNavViewState::Albums
                                                                  : SearchResultNavViewState::Songs);
        // Must come after the first setState, whose update changes the buttons and would spoil the
        // row's starting states.
        setStates(bar, row.before);
        bar.setState(row.state);
        EXPECT_EQ(states(bar), row.after);
    }
}

TEST(SearchResultNavView, AssigningTheStateItHoldsChangesNothing)
{
    SearchResultNavView bar;
    bar.setState(SearchResultNavViewState::Songs);
    // Stands for button states changed from outside the bar while its state stays Songs.
    setStates(bar, {State::Normal, State::Normal, State::Disabled}); // a search finished
    // The setter compares with the state it holds and returns early, so songs is not selected
    // again.
    bar.setState(SearchResultNavViewState::Songs);
    EXPECT_EQ(states(bar), (QList<State>{State::Normal, State::Normal, State::Disabled}));
    // Applies the held state without comparing, which is how a caller refreshes the buttons when
    // the state itself has not changed.
    bar.updateViewForState(); // what the results view calls itself
    EXPECT_EQ(states(bar), (QList<State>{State::Selected, State::Normal, State::Disabled}));
}

TEST(SearchResultNavView, AClickSelectsItsSectionAndTellsTheDelegateUnlessDisabledOrSelected)
{
    // A click differs from updateViewForState in two ways: it does nothing on a disabled button,
    // and it turns a hovered neighbour normal instead of leaving it hovered. A click on the
    // selected button is not reported again.
    const struct {
        const char *name;
        QList<State> before;
        int clicked; // 0 songs, 1 albums, 2 Pandora
        QList<State> after;
        QList<Type> heard;
    } rows[] = {
        {"albums beside a selected songs", {State::Selected, State::Normal, State::Disabled}, 1,
         {State::Normal, State::Selected, State::Disabled}, {Type::Album}},
        {"a hovered neighbour becomes normal", {State::Hovered, State::Normal, State::Normal}, 2,
         {State::Normal, State::Normal, State::Selected}, {Type::Pandora}},
        {"disabled", {State::Selected, State::Normal, State::Disabled}, 2,
         {State::Selected, State::Normal, State::Disabled}, {}},
        {"selected", {State::Selected, State::Normal, State::Disabled}, 0,
         {State::Selected, State::Normal, State::Disabled}, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SearchResultNavView bar;
        RecordingNavDelegate delegate;
        bar.setDelegate(&delegate);
        bar.setState(SearchResultNavViewState::Songs);
        setStates(bar, row.before);
        // In tag order, so that a row's clicked number picks its button.
        ToggleHoverTextButton *buttons[] = {bar.songsButton(), bar.albumsButton(), bar.pandoraButton()};
        // Calls the bar's click handler directly, so nothing has to be shown. The next test covers
        // the way from a real click to this handler.
        bar.buttonSelected(buttons[row.clicked]);
        EXPECT_EQ(states(bar), row.after);
        EXPECT_EQ(delegate.selections, row.heard);
        // Only the button states and the delegate learn of a click. The bar's state is moved by
        // its owner, through setState.
        EXPECT_EQ(bar.state(), SearchResultNavViewState::Songs); // a click leaves the state
    }
}

TEST(SearchResultNavView, AButtonClickedOnScreenIsTheOneSelected)
{
    SearchResultNavView bar;
    bar.resize(400, 30);
    RecordingNavDelegate delegate;
    bar.setDelegate(&delegate);
    setStates(bar, {State::Selected, State::Normal, State::Normal});
    bar.show();
    // The click below is a mouse event at a place on screen, so the bar has to be visible first.
    ASSERT_TRUE(EventWait::until([&] { return bar.isVisible(); }));

    QtMouseClicks::click(bar.albumsButton());
    EXPECT_EQ(delegate.selections, QList<Type>{Type::Album});
    EXPECT_EQ(states(bar), (QList<State>{State::Normal, State::Selected, State::Normal}));

    // After a click the old state still stands: assigning it re-selects nothing.
    bar.setState(SearchResultNavViewState::Reset);
    setStates(bar, {State::Normal, State::Selected, State::Normal});
    bar.setState(SearchResultNavViewState::Reset);
    // The bar has been in Reset all along, so both assignments do nothing. An update for Reset
    // would have disabled this button.
    EXPECT_EQ(bar.albumsButton()->buttonState(), State::Selected);
}

TEST(SearchResultNavView, ATagOutsideZeroToTwoMakesAClickDoNothing)
{
    for (int tag : {-1, 3}) {
        SCOPED_TRACE(tag);
        SearchResultNavView bar;
        RecordingNavDelegate delegate;
        bar.setDelegate(&delegate);
        setStates(bar, {State::Selected, State::Normal, State::Normal});
        // The tag decides which section a click means. This button is normal, so neither being
        // disabled nor being selected can explain why the click has no effect.
        bar.albumsButton()->setTag(tag);
        bar.buttonSelected(bar.albumsButton());
        EXPECT_EQ(states(bar), (QList<State>{State::Selected, State::Normal, State::Normal}));
        EXPECT_TRUE(delegate.selections.isEmpty());
    }
    // The raw value matches the tag of the albums button, which is how a tag turns into a section.
    EXPECT_EQ(SearchResultNavViewButtonTypes::fromRawValue(1), Type::Album);
}

// Counts the wheel events that reach it.
class WheelCountingParent : public QWidget
{
public:
    int wheels = 0;

protected:
    // Stands in for whatever lies behind the bar: an event that the bar ignored would be passed up
    // by Qt and counted here.
    void wheelEvent(QWheelEvent *) override { ++wheels; }
};

TEST(SearchResultNavView, WheelEventsGoToTheDelegateAndWithoutOneNowhere)
{
    WheelCountingParent window;
    window.resize(400, 100);
    auto *bar = new SearchResultNavView(&window);
    bar->setGeometry(0, 60, 400, 30);
    window.show();
    ASSERT_TRUE(EventWait::until([&] { return bar->isVisible(); }));

    // The bar has no delegate yet. It still takes the event, so the window's count stays at 0.
    QtMouseClicks::wheel(bar, QPointF(390, 10)); // beside the buttons
    EXPECT_EQ(window.wheels, 0);

    RecordingNavDelegate delegate;
    bar->setDelegate(&delegate);
    QtMouseClicks::wheel(bar, QPointF(390, 10));
    // The same wheel event at the same point now reaches the delegate exactly once, and still does
    // not go on to the window.
    EXPECT_EQ(delegate.scrolls, 1);
    EXPECT_EQ(window.wheels, 0);
}

TEST(SearchResultNavView, HoverForEventReachesEachButton)
{
    SearchResultNavView bar;
    bar.resize(400, 30);
    setStates(bar, {State::Normal, State::Hovered, State::Disabled});
    // A child's geometry is in its parent's coordinates, the same ones in which wheelAt expects a
    // point in the bar.
    const QPointF overSongs = bar.songsButton()->geometry().center();
    bar.hoverForEvent(HoverEvents::wheelAt(bar, overSongs));
    // Each button checks the point for itself: songs is under it and becomes hovered, albums is
    // not and loses its hover, and a disabled button stays disabled.
    EXPECT_EQ(states(bar), (QList<State>{State::Hovered, State::Normal, State::Disabled}));
}

} // namespace
