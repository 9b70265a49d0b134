// The panel's load and appear sequence, the result area's states with their heights, and the
// window's edge that stays put.

#include "PanelFixture.h"
#include "search/catalogue/CatalogueReplies.h"
#include "support/NotificationRecorder.h"
#include "views/controls/ClickThroughTextField.h"
#include "views/controls/HackSearchField.h"
#include "views/controls/HoverView.h"
#include "views/controls/MouseOverTableView.h"
#include "views/controls/SearchField.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>

namespace {

namespace R = CatalogueReplies;
using SC = SearchController;
using P = PanelViewController;

// Height of the bare panel, with no loading row and no results. The window heights expected below
// are this plus the loading row and the result area.
constexpr qreal kTop = P::kTriangleHeight + P::kControlsHeight + P::kSearchRowHeight;

class PanelLoad : public PanelFixture
{
};

TEST_F(PanelLoad, TheLayoutHeightsAreRecordedBeforeTheCollapse)
{
    // These getters keep the full heights of the layout, while the constraints checked next are
    // already collapsed to 0. Recording after the collapse would leave 0 here, and nothing to
    // expand to later.
    EXPECT_EQ(panel->loadingViewHeight(), P::kLoadingRowHeight);
    EXPECT_EQ(panel->panelBottomPaddingHeight(), P::kBottomPaddingHeight);
    EXPECT_EQ(panel->panelBottomHeaderCellHeight(), P::kHeaderHeight);
    const PanelConstraints &c = panel->constraints();
    EXPECT_EQ(c.loadingViewHeight, 0);
    EXPECT_EQ(c.panelBottomPaddingHeight, 0);
    EXPECT_EQ(c.panelBottomHeight, 0);
    for (const PanelSectionConstraints &section : {c.track, c.album, c.pandora}) {
        EXPECT_EQ(section.verticalSpace, 0);
        EXPECT_EQ(section.viewHeight, 0);
        EXPECT_EQ(section.headerHeight, 0);
        EXPECT_EQ(section.tableHeight, 0);
    }
    EXPECT_EQ(c.panelTopHeight, kTop);
    EXPECT_FALSE(panel->onScreen());
    EXPECT_EQ(panel->volumeSliderStartValue(), 0);
    EXPECT_EQ(panel->trackLabel()->text(), QString());
    for (QLabel *label : {panel->topTracksSeeMoreLabel(), panel->topAlbumsSeeMoreLabel(), panel->topPandoraSeeMoreLabel()}) {
        EXPECT_EQ(label->text(), QString::fromUtf8("See more \xE2\x96\xB8"));
        // Nine characters of "See more " and one arrow. If the three UTF-8 bytes of the arrow were
        // read as Latin-1, the size would be 12.
        EXPECT_EQ(label->text().size(), 10);
    }
    EXPECT_EQ(panel->searchResultTrackTable()->mouseOverTableViewDelegate(), panel);
    EXPECT_EQ(panel->searchResultPandoraTable()->mouseOverTableViewDelegate(), panel);
}

TEST_F(PanelLoad, OpeningGivesTheFocusToTheSelfEmptyingFieldAndStartsOneDiscoveryEachTime)
{
    // Both states are tried, since with one alone a panel that always sets the shortcuts to that
    // value would pass.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        manager->setHotkeysEnabled(enabled);
        // The counter keeps running across the loop, so each opening is measured against its own
        // starting value.
        const int before = discoveries;
        showPanel();
        EXPECT_TRUE(panel->onScreen());
        EXPECT_EQ(window->focusWidget(), panel->hackSearchField());
        EXPECT_EQ(manager->hotkeysEnabled(), enabled) << "opening leaves the shortcuts alone";
        EXPECT_EQ(discoveries, before + 1);
        EXPECT_EQ(window->height(), int(kTop));
        // Hidden again so that the next round is a real opening and has to start its own
        // discovery.
        window->hide();
        EXPECT_FALSE(panel->onScreen());
    }
}

TEST_F(PanelLoad, OpeningShowsTheSearchedTermAndLeavesTheFieldAloneBeforeAnySearch)
{
    // The controller is shared, so the test first makes sure that no search term is set.
    SC::sharedController().cancelSearch();
    panel->searchField()->setText(QStringLiteral("typed"));
    showPanel();
    EXPECT_EQ(panel->searchField()->text(), QStringLiteral("typed")) << "an empty term leaves the field";
    window->hide();

    // Created before the search starts, so its finish can't be missed.
    NotificationRecorder finished({QLatin1String(SC::kFinishedNotification)});
    SC::sharedController().searchForTerm(QStringLiteral("Björk"));
    ASSERT_TRUE(finished.waitFor(QLatin1String(SC::kFinishedNotification)));
    // The field is emptied while the panel is hidden, so the text found after opening can only
    // come from the searched term.
    panel->searchField()->setText(QString());
    showPanel();
    EXPECT_EQ(panel->searchField()->text(), QStringLiteral("Björk"));
}

// A search whose top lists hold the given numbers of songs, albums and stations, as the
// catalogues answer it.
struct Counts {
    int tracks;
    int albums;
    int stations;
};

struct SectionValues {
    // For n rows the table is n times (row + 1) less 1, as there is no spacing after the last:
    // three songs give 3 * 41 - 1 = 122. The view adds the header, 122 + 26 = 148. The vertical
    // space is the sum of the views above, so the stations start at 148 + 196 = 344. An empty
    // section is 0 throughout and takes no room.
    qreal verticalSpace, viewHeight, headerHeight, tableHeight;
};

struct StateCase {
    const char *name;
    Counts counts;
    SectionValues track, album, pandora;
    // The bottom already includes the padding: three full sections give 148 + 196 + 136 + 10 =
    // 490. It must not be added again for the window's height. With nothing found the padding is 0
    // too, and only the loading row remains.
    qreal loadingRow, padding, bottom;
    // Null means that the label's text is not checked after the search, as its row is then
    // collapsed.
    const char *loadingText;
};

void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

// Rows: songs 40 + 1, albums 56 + 1, stations 36 + 1 (height + spacing); headers 26.
const StateCase kStateCases[] = {
    {"all three full", {3, 3, 3}, {0, 148, 26, 122}, {148, 196, 26, 170}, {344, 136, 26, 110}, 0, 10, 490, nullptr},
    {"no albums", {2, 0, 1}, {0, 107, 26, 81}, {0, 0, 0, 0}, {107, 62, 26, 36}, 0, 10, 179, nullptr},
    {"one song", {1, 0, 0}, {0, 66, 26, 40}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 10, 76, nullptr},
    {"nothing found", {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 40, 0, 0, "No Results Found"},
};

class PanelStates : public PanelFixture, public ::testing::WithParamInterface<std::tuple<StateCase, bool>>
{
protected:
    // Has to run before the search starts, so that the replies are in place when the requests
    // arrive. Both catalogues are switched on, as the cases count results from each.
    void answerWith(const Counts &counts)
    {
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnableSpotifyKey), true);
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kEnablePandoraKey), true);
        QJsonArray tracks;
        for (int index = 0; index < counts.tracks; ++index)
            tracks.append(R::track(QStringLiteral("Song %1").arg(index), QStringLiteral("Band"), QStringLiteral("Record"),
                                   QStringLiteral("spotify:track:t%1").arg(index)));
        QJsonArray albums;
        for (int index = 0; index < counts.albums; ++index) {
            // Each album found needs a second reply, its own record under the same id: album 0 is
            // "a0" in the search and is answered at /v1/albums/a0.
            albums.append(R::album(QStringLiteral("Record %1").arg(index), QStringLiteral("a%1").arg(index)));
            services.spotify.on("GET", QStringLiteral("/v1/albums/a%1").arg(index),
                                FakeHttpServer::Reply::json(R::albumRecord({QStringLiteral("Band")})));
        }
        services.spotify.on("GET", QStringLiteral("/v1/search"), {{QStringLiteral("type"), QStringLiteral("album,artist,track")}},
                            FakeHttpServer::Reply::json(R::search(tracks, albums)));
        // One line per station, number and name parted by a tab, such as "1", tab, "Station 1". A
        // count of 0 sends an empty body, the answer for no stations.
        QByteArray stations;
        for (int line = 1; line <= counts.stations; ++line)
            stations += QByteArray::number(line) + "\tStation " + QByteArray::number(line) + "\r\n";
        services.pandora.on("GET", QStringLiteral("/autocomplete"), FakeHttpServer::Reply::text(stations));
    }

    static void expectSection(const PanelSectionConstraints &actual, const SectionValues &expected, const char *name)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(actual.verticalSpace, expected.verticalSpace);
        EXPECT_EQ(actual.viewHeight, expected.viewHeight);
        EXPECT_EQ(actual.headerHeight, expected.headerHeight);
        EXPECT_EQ(actual.tableHeight, expected.tableHeight);
    }

    // Holds for a panel opening downward: the top left corner stays at the origin, and a change of
    // height moves the bottom edge only. The constraints are fractional while the window has whole
    // pixels, hence the rounding.
    void expectTopEdgeKept() const
    {
        EXPECT_EQ(window->geometry().topLeft(), kOrigin);
        EXPECT_EQ(window->width(), PanelWindow::kWidth);
        EXPECT_EQ(window->height(), qRound(panel->constraints().windowHeight()));
    }
};

TEST_P(PanelStates, EachStateSizesTheSectionsAndTheWindowFromTheTopLists)
{
    const auto &[c, shown] = GetParam();
    // The hidden variant runs the same steps without opening the panel, so the sizes must be kept
    // up to date even while nobody sees them.
    if (shown)
        showPanel();
    answerWith(c.counts);
    NotificationRecorder finished({QLatin1String(SC::kFinishedNotification)});
    panel->searchField()->setText(QStringLiteral("Band"));
    panel->searchFieldAction();

    // The search started: the loading row alone.
    EXPECT_EQ(panel->loadingLabel()->text(), QStringLiteral("Loading"));
    // These checks must stay ahead of the wait below, because the finished search replaces the
    // loading state.
    EXPECT_EQ(panel->constraints().loadingViewHeight, P::kLoadingRowHeight);
    EXPECT_EQ(panel->constraints().panelBottomHeight, 0);
    EXPECT_EQ(panel->constraints().windowHeight(), kTop + P::kLoadingRowHeight);
    expectTopEdgeKept();

    ASSERT_TRUE(finished.waitFor(QLatin1String(SC::kFinishedNotification), 1, 10000));
    const SC &search = SC::sharedController();
    // The heights are worked out from these lists, so a wrong count stops the test here instead of
    // showing up as a row of misleading height errors.
    ASSERT_EQ(search.topSearchTracks().size(), c.counts.tracks);
    ASSERT_EQ(search.topSearchAlbums().size(), c.counts.albums);
    ASSERT_EQ(search.topSearchPandora().size(), c.counts.stations);

    const PanelConstraints &constraints = panel->constraints();
    expectSection(constraints.track, c.track, "songs");
    expectSection(constraints.album, c.album, "albums");
    expectSection(constraints.pandora, c.pandora, "stations");
    EXPECT_EQ(constraints.loadingViewHeight, c.loadingRow);
    EXPECT_EQ(constraints.panelBottomPaddingHeight, c.padding);
    EXPECT_EQ(constraints.panelBottomHeight, c.bottom);
    // With three full sections this is kTop + 0 + 490, with nothing found kTop + 40 + 0: the
    // loading row and the result area are not shown together.
    EXPECT_EQ(constraints.windowHeight(), kTop + c.loadingRow + c.bottom);
    if (c.loadingText) {
        EXPECT_EQ(panel->loadingLabel()->text(), QLatin1String(c.loadingText));
    }
    expectTopEdgeKept();
    // The click surfaces follow their headers.
    EXPECT_EQ(panel->topTracksButton()->geometry(), panel->panelBottomTracksHeader()->rect());
    // The button's geometry equals the header's own rect, so it covers the header from corner to
    // corner and a click anywhere on it counts.
    EXPECT_EQ(panel->topPandoraButton()->geometry(), panel->panelBottomPandoraHeader()->rect());

    // The field's cancel button clears the search: the bare panel.
    NotificationRecorder cleared({QLatin1String(SC::kClearResultsNotification)});
    // Goes through the field's own clearing rather than the controller, so the notification, the
    // empty text and the collapse are all results of this one call.
    panel->searchField()->clearSearchField();
    EXPECT_EQ(cleared.count(QLatin1String(SC::kClearResultsNotification)), 1);
    EXPECT_EQ(panel->searchField()->text(), QString());
    EXPECT_EQ(panel->constraints().windowHeight(), kTop);
    EXPECT_EQ(panel->constraints().loadingViewHeight, 0);
    EXPECT_EQ(panel->constraints().panelBottomHeight, 0);
    expectTopEdgeKept();
}

INSTANTIATE_TEST_SUITE_P(ShownAndHidden, PanelStates,
                         ::testing::Combine(::testing::ValuesIn(kStateCases), ::testing::Bool()),
                         [](const auto &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the blanks are replaced: "no albums" becomes
                             // "no_albums_shown" or "no_albums_hidden".
                             QString name = QLatin1String(std::get<0>(info.param).name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             name += std::get<1>(info.param) ? QStringLiteral("_shown") : QStringLiteral("_hidden");
                             return name.toStdString();
                         });

TEST_F(PanelLoad, APanelThatOpensUpwardKeepsItsBottomEdge)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("Update Triangle Constraint"),
                                             {{QStringLiteral("offset"), 0.0}, {QStringLiteral("opensUpward"), true},
                                              {QStringLiteral("atIcon"), true}});
    // Read after the notification, so that it is the edge of a panel already set to open upward.
    const int bottom = window->geometry().bottom();
    // The order makes the window grow, shrink and grow again, so the bottom edge is tested in both
    // directions. The last state, NoResults, still has the loading row, which explains the final
    // height.
    for (const PanelDisplayState state : {PanelDisplayState::Loading, PanelDisplayState::None, PanelDisplayState::NoResults}) {
        panel->updatePanelDisplayState(state);
        EXPECT_EQ(window->geometry().bottom(), bottom);
        EXPECT_EQ(window->x(), kOrigin.x());
        EXPECT_EQ(window->height(), qRound(panel->constraints().windowHeight()));
    }
    EXPECT_EQ(window->height(), int(kTop + P::kLoadingRowHeight));
}

TEST_F(PanelLoad, WithoutAWindowOnlyTheHeightsChange)
{
    PanelViewController loose;
    // This panel is built outside the fixture, so it gets an empty discovery function of its own.
    loose.setHostDiscovery([] {});
    const QRect before = loose.geometry();
    loose.updatePanelDisplayState(PanelDisplayState::Loading);
    EXPECT_EQ(loose.constraints().loadingViewHeight, P::kLoadingRowHeight);
    // The constraint has changed but the widget's geometry hasn't: resizing is left to the window,
    // and updating the state must also work when there is none.
    EXPECT_EQ(loose.geometry(), before);
}

} // namespace
