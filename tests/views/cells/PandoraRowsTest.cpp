// The Pandora rows of the search results, the Pandora stations view and the panel.

#include "views/cells/PandoraItemMainCell.h"
#include "views/cells/SearchResultPandoraCell.h"
#include "views/cells/RowFixtures.h"

#include "support/QtMouseClicks.h"
#include "views/cells/SearchResultCellLabel.h"
#include "views/controls/HoverButton.h"
#include "views/controls/SearchResultServiceIcon.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Service = MusicItemSourceType;

// The id is derived from the name, so stations with different names also differ by id.
PandoraItemPtr station(const QString &name)
{
    return std::make_shared<PandoraItem>(QStringLiteral("id-") + name, name);
}

// Members are built from top to bottom and destroyed in reverse. The temporary folders therefore
// stand before the report recorder writes its setting, and the play recorder is installed before a
// test body makes its first row.
class PandoraRowsTest : public ::testing::Test
{
protected:
    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
    RecordedReports reports;
};

// One row class under test: how to build it, the operation its click must request, and the
// location its usage report must carry.
struct Kind {
    const char *name;
    std::function<std::unique_ptr<PandoraPlayCell>()> make;
    const char *play;
    const char *location;
};

// The saved station row differs from the search row only in its request, and the panel row differs
// from the search row only in its location.
const Kind kKinds[] = {
    {"panel row", [] { return std::make_unique<SearchResultPandoraCell>(); }, "playPandoraItem", "panel"},
    {"search row", [] { return std::make_unique<PandoraItemMainCell>(); }, "playPandoraItem", "window"},
    {"saved station row", [] { return std::make_unique<PandorSavedStationCell>(); }, "playPandoraStation", "window"},
};

TEST_F(PandoraRowsTest, EachKindPlaysThroughItsRequestAndReportsItsLocation)
{
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // The recorders belong to the fixture and outlive each row, so the previous kind's entries
        // must go before the lists are compared.
        playback.calls.clear();
        reports.events.clear();
        // A new row for each kind, because the click guard lives in the row: the first click plays
        // without moving the clock.
        auto row = kind.make();
        row->fill(station(QStringLiteral("Jazz Radio")));
        row->rowSelected();
        EXPECT_EQ(playback.calls, QStringList{QStringLiteral("%1 Jazz Radio").arg(QLatin1String(kind.play))});
        EXPECT_EQ(reports.events, QStringList{QStringLiteral("pandora_play pandora %1").arg(QLatin1String(kind.location))});
        EXPECT_FALSE(row->pandoraIcon()->isHidden());
        EXPECT_EQ(row->pandoraIcon()->serviceType(), Service::Pandora);
        // The icon's presses come back to the row that owns it, which is how a press on the icon
        // and a click on the row can share one guard.
        EXPECT_EQ(row->pandoraIcon()->delegate(), row.get());
        // The station is kept apart from the music item of the other result rows and is read
        // through pandoraItem().
        EXPECT_EQ(row->musicItem(), nullptr);
    }
}

TEST_F(PandoraRowsTest, TheGuardSpansRowAndIconAndIgnoredClicksDoNotMoveIt)
{
    // Times in ms after the row's creation, and whether the click there plays.
    const struct {
        qint64 at;
        bool icon;
        bool plays;
    } clicks[] = {
        {0, false, true},      // the first click on a new row plays at once
        {1500, false, false},  // within 2.0 s
        {2000, true, false},   // exactly 2.0 s, and on the icon: the same guard
        {3000, false, true},   // the ignored clicks did not move the time
        {4000, true, false},   // the icon within 2.0 s of the row
        {5001, true, true},
    };
    // One row takes all the clicks so that its guard time carries over. The click at 3000 tells
    // the rules apart: 3000 ms after the accepted one it plays, but had the ignored click at 2000
    // counted, only 1000 ms would have passed and it would be refused.
    PandoraItemMainCell row;
    row.fill(station(QStringLiteral("Blues")));
    qint64 now = 0;
    int plays = 0;
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.at);
        // The table gives absolute times while the clock takes steps: going from 1500 to 2000
        // advances it by 500.
        clock.advance(click.at - now);
        now = click.at;
        if (click.icon)
            row.pandoraIcon()->playButtonPressed();
        else
            row.rowSelected();
        // A running total, as the recorders are not cleared between clicks; it ends at 3.
        plays += click.plays ? 1 : 0;
        EXPECT_EQ(playback.calls.size(), plays);
        EXPECT_EQ(reports.events.size(), plays);
    }
}

TEST_F(PandoraRowsTest, WithoutAnItemNothingHappensAndTheGuardIsUntouched)
{
    PandoraItemMainCell row;
    const double before = row.lastBackgroundClick();
    row.rowSelected();
    row.serviceIconPlayButtonSelected(Service::Pandora);
    EXPECT_TRUE(playback.calls.isEmpty());
    EXPECT_TRUE(reports.events.isEmpty());
    // An exact comparison of doubles is right here, because the value must be left untouched and
    // not computed again.
    EXPECT_EQ(row.lastBackgroundClick(), before);

    // The clock has not moved since the two empty clicks. Had either of them started the guard,
    // this first real click would be refused.
    row.setPandoraItem(station(QStringLiteral("Late")));
    row.rowSelected();
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playPandoraItem Late")});
}

TEST_F(PandoraRowsTest, RealPressesOnTheNameAndOnTheIconEachPlayOnce)
{
    PandoraItemMainCell row;
    row.resize(600, SearchResultCell::kRowHeight);
    row.fill(station(QStringLiteral("Soul")));
    row.show();

    // The name lets the click through to the row.
    QtMouseClicks::click(&row, row.itemName()->geometry().center());
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playPandoraItem Soul")});

    // The icon's play button takes its press: one play and one report, the row's background
    // not reached as well.
    clock.advance(2500);
    const QPoint icon = row.pandoraIcon()->geometry().center();
    // The pointer has to enter the icon first, since that is what brings up the play button which
    // the next click is meant to hit.
    QtMouseClicks::move(&row, icon);
    ASSERT_FALSE(row.pandoraIcon()->playButton()->isHidden());
    QtMouseClicks::click(&row, icon);
    // One play from the name and one from the icon. The clock step of 2500 ms lies past the 2000
    // ms guard; without it the icon's press would be refused.
    EXPECT_EQ(playback.calls.size(), 2);
    EXPECT_EQ(reports.events.size(), 2);
}

TEST_F(PandoraRowsTest, ARefillKeepsTheGuardAndLongNamesAreElided)
{
    PandoraItemMainCell row;
    row.resize(300, SearchResultCell::kRowHeight);
    row.fill(station(QStringLiteral("First")));
    row.rowSelected();
    row.fill(station(QStringLiteral("A station whose name is far too long for the row it stands in")));
    // No time has passed since the click on the first station, so this one is refused: a refill
    // changes the item but does not reset the guard.
    row.rowSelected();
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playPandoraItem First")});
    // text() keeps the full name, while shownText() is what fits the width and ends in an ellipsis
    // when cut.
    EXPECT_EQ(row.itemName()->text(), row.pandoraItem()->name());
    EXPECT_TRUE(row.itemName()->shownText().endsWith(QChar(0x2026)));
}

TEST_F(PandoraRowsTest, AHighlightChangesOnlyTheFill)
{
    PandoraItemMainCell row;
    row.resize(400, SearchResultCell::kRowHeight);
    row.fill(station(QStringLiteral("Fill")));
    // Renders the row anew at each call and reads a point near the top right corner, (397, 2) for
    // this 400-pixel row, where neither icon nor name covers the fill.
    const auto pixel = [&row] {
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(row.width() - 3, 2).rgb();
    };
    row.setHighlighted(true);
    EXPECT_EQ(pixel(), row.highlightedColor().rgb());
    // Unlike the main window's song rows, a Pandora row keeps its title colour while highlighted.
    EXPECT_EQ(row.itemName()->textColor(), SearchResultCell::kTitleColor);
    row.setHighlighted(false);
    EXPECT_EQ(pixel(), row.backgroundColor().rgb());
}

} // namespace
