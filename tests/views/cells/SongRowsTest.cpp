// The result row base and the song rows.

#include "views/cells/MainFavoriteSongCell.h"
#include "views/cells/MainSearchResultSongCell.h"
#include "views/cells/SearchResultSongCell.h"
#include "views/cells/TrackListSongCell.h"
#include "views/cells/RowFixtures.h"

#include "model/Album.h"
#include "model/CoreDataController.h"
#include "platform/NotificationCenter.h"
#include "playback/PlayerController.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"
#include "support/QtMouseClicks.h"
#include "support/QtPrinters.h"
#include "views/controls/HoverButton.h"
#include "views/controls/ImageView.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using Service = MusicItemSourceType;

// The four song row classes that share the SongCell base. Tests loop over them and branch only
// where a kind has a rule of its own.
enum class Kind { Search, TrackList, Favorite, Panel };
// A new kind has to be added here as well as in nameOf() and filledRow(), or the loops will pass
// it by.
const Kind kKinds[] = {Kind::Search, Kind::TrackList, Kind::Favorite, Kind::Panel};

// Names the kind in failure traces, and also goes into track names where each kind needs a track
// of its own.
const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Search:
        return "search row";
    case Kind::TrackList:
        return "track-list row";
    case Kind::Favorite:
        return "favourite row";
    case Kind::Panel:
        return "panel row";
    }
    return "";
}

// A row of `kind` filled with `track` as its table fills it.
std::unique_ptr<SongCell> filledRow(Kind kind, const std::shared_ptr<Track> &track)
{
    // Each case fills the row while its concrete type is still known, and only then hands it over
    // as a SongCell. The caller owns the row.
    switch (kind) {
    case Kind::Search: {
        auto row = std::make_unique<MainSearchResultSongCell>();
        row->fill(track);
        return row;
    }
    case Kind::TrackList: {
        auto row = std::make_unique<TrackListSongCell>();
        row->fill(track);
        return row;
    }
    case Kind::Favorite: {
        auto row = std::make_unique<MainFavoriteSongCell>();
        row->fill(track);
        return row;
    }
    case Kind::Panel: {
        auto row = std::make_unique<SearchResultSongCell>();
        row->fill(track);
        return row;
    }
    }
    return nullptr;
}

// What one icon takes up in a row: its width and the gap in front of it.
struct IconState {
    bool shown;
    qreal width;
    qreal gap;
    // Compares the sizes exactly, which works because the expected values are small whole numbers.
    bool operator==(const IconState &) const = default;
};

// Reads the three slots in their fixed order: iTunes, Spotify, Rdio. It asks isHidden() and not
// isVisible(), since a child of a row that was never shown is not visible even when its icon is
// switched on.
std::array<IconState, 3> iconStates(const SongCell &row)
{
    std::array<IconState, 3> states;
    for (int i = 0; i < 3; ++i) {
        const auto &slot = row.icons().slot(i);
        states[i] = {!slot.icon->isHidden(), slot.width, slot.spacing};
    }
    return states;
}

// GoogleTest finds this function through the argument's namespace and prints "shown 32/4" on a
// failure instead of raw bytes.
void PrintTo(const IconState &state, std::ostream *os)
{
    *os << (state.shown ? "shown " : "hidden ") << state.width << "/" << state.gap;
}

// The order of the members matters: the folders must exist before the store is opened in them, and
// the store, clock and play recorder must be in place before a test makes a row.
class RowTest : public ::testing::Test
{
protected:
    TemporaryXdgFolders xdg;
    TemporaryStore store;
    TestClock clock;
    RecordingPlayRequests playback;
};

TEST_F(RowTest, IconRuleOverTheFourRows)
{
    // A hidden icon must give up its width and its gap as well, or it would leave a hole in the
    // row.
    const IconState off{false, 0, 0};
    // An icon shows when the track has the source and the service is available. With iTunes and
    // Rdio shown, a window row takes 32 + 4 + 32 = 68 pixels, the first icon having no gap, while
    // the panel row takes 8 + 32 + 8 + 32 = 80.
    const struct {
        const char *name;
        ItemSourceType types;
        ItemSourceType available;
        std::array<IconState, 3> window; // the main window's rows: 4 after a visible icon
        std::array<IconState, 3> panel;  // the panel row: 8 before every shown icon
    } rows[] = {
        {"iTunes and Spotify, only Spotify available", kITunes | kSpotify, kSpotify,
         {off, IconState{true, 32, 0}, off}, {off, IconState{true, 32, 8}, off}},
        {"all three, all available", kAll, kAll,
         {IconState{true, 32, 0}, IconState{true, 32, 4}, IconState{true, 32, 4}},
         {IconState{true, 32, 8}, IconState{true, 32, 8}, IconState{true, 32, 8}}},
        {"iTunes and Rdio, both available", kITunes | kRdio, kAll,
         {IconState{true, 32, 0}, off, IconState{true, 32, 4}}, {IconState{true, 32, 8}, off, IconState{true, 32, 8}}},
        {"Pandora only", ItemSourceType::Pandora, kAll, {off, off, off}, {off, off, off}},
        {"Spotify only, Spotify unavailable", kSpotify, kITunes | kRdio, {off, off, off}, {off, off, off}},
    };
    for (const auto &row : rows) {
        for (Kind kind : kKinds) {
            SCOPED_TRACE(std::string(row.name) + ", " + nameOf(kind));
            // Set before the row is made, because filling it applies the icon rule at once.
            playback.available = row.available;
            const auto cell = filledRow(kind, makeTrack(QStringLiteral("Song"), row.types));
            EXPECT_EQ(iconStates(*cell), kind == Kind::Panel ? row.panel : row.window);
            // Applying the rule again changes nothing.
            cell->musicItemUpdated(cell->musicItem().get());
            EXPECT_EQ(iconStates(*cell), kind == Kind::Panel ? row.panel : row.window);
            // Only the favourite row has an alert, and it stands in exactly when no icon is shown,
            // as for a Spotify song while only iTunes and Rdio are available.
            if (kind == Kind::Favorite) {
                const bool anyShown = row.window[0].shown || row.window[1].shown || row.window[2].shown;
                EXPECT_EQ(!static_cast<MainFavoriteSongCell &>(*cell).alertIcon()->isHidden(), !anyShown);
            }
        }
    }
}

// A track-list row's icons stand from the holder's edge, and its title keeps the icons' own
// 4-pixel gap after the last one, as the page's table fills it and as a row made alone.
TEST_F(RowTest, TheTrackListTitleKeepsTheIconGapAfterTheLastIcon)
{
    // The holder is as wide as the shown icons with one gap each: 32 + 4 = 36 for one, 72 for two,
    // 108 for three. lastIcon is the slot of the rightmost shown icon, against which the title is
    // measured.
    const struct {
        const char *name;
        ItemSourceType types;
        ItemSourceType available;
        std::optional<qreal> holder; // the table's width, or none: a row made alone
        int lastIcon;
    } rows[] = {
        {"all three, made alone", kAll, kAll, std::nullopt, 2},
        {"all three in the table", kAll, kAll, 108, 2},
        {"iTunes and Spotify, only Spotify available", kITunes | kSpotify, kSpotify, 36, 1},
        {"Spotify and Rdio, both available", kSpotify | kRdio, kAll, 72, 2},
        {"iTunes and Rdio, only Rdio available", kITunes | kRdio, kRdio, 36, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        playback.available = row.available;
        TrackListSongCell cell;
        cell.resize(620, SearchResultCell::kRowHeight);
        cell.fill(Track::create(row.types, QStringLiteral("1"), QStringLiteral("Song"), QStringLiteral("Album"),
                                QStringLiteral("Artist"), 200, false, 1));
        // These calls repeat on a filled row what the table does: the holder's width, then the
        // icons, then the gaps. A row made alone has to reach the same layout from fill() by
        // itself.
        if (row.holder) {
            cell.setIconsWrapperWidthConstraint(*row.holder);
            cell.showIcons(row.available);
            cell.setGapsByTrackTypes(TrackListSongCell::kDefaultIconSpacing);
        }
        // Looks for the first shown icon. The loop has no upper limit, so each case in the table
        // must show at least one.
        int first = 0;
        while (cell.icons().icon(first)->isHidden())
            ++first;
        // Hidden icons in front take no room: with Rdio alone, the third slot moves up to the left
        // edge.
        EXPECT_EQ(cell.icons().icon(first)->x(), TrackListSongCell::kIconsLeft);
        const QRect last = cell.icons().icon(row.lastIcon)->geometry();
        ASSERT_FALSE(cell.icons().icon(row.lastIcon)->isHidden());
        // The edge is x + width, because QRect::right() would give one pixel less and make the gap
        // look like 5 instead of 4.
        EXPECT_EQ(cell.trackName()->x() - (last.x() + last.width()), TrackListSongCell::kDefaultIconSpacing);
    }
}

TEST_F(RowTest, ASourceChangeWhileTheRowShowsMovesTheIconsAndTheAlert)
{
    // Spotify is left out, so the Spotify song below starts with no icon at all and the alert
    // showing.
    playback.available = kITunes | kRdio;
    const auto track = makeTrack(QStringLiteral("Song"), kSpotify);
    MainFavoriteSongCell row;
    row.fill(track);
    EXPECT_FALSE(row.alertIcon()->isHidden());
    // An iTunes key found later.
    track->insertSourceType(kITunes);
    // The row updates without a new fill. iTunes is the only icon shown, so it has no gap in
    // front.
    EXPECT_EQ(iconStates(row)[0], (IconState{true, 32, 0}));
    EXPECT_TRUE(row.alertIcon()->isHidden());

    // A row that lost the delegate to another row still follows the track.
    MainSearchResultSongCell other;
    other.fill(track);
    // A track has one delegate, and the row filled last takes that place. The first row must
    // therefore hear of changes by another way, which the next source change checks on both rows.
    ASSERT_EQ(track->delegate(), &other);
    track->insertSourceType(kRdio);
    // Rdio comes after the visible iTunes icon and so gets the 4-pixel gap; the Spotify slot
    // between them stays at zero.
    EXPECT_EQ(iconStates(row)[2], (IconState{true, 32, 4}));
    EXPECT_EQ(iconStates(other)[2], (IconState{true, 32, 4}));
}

TEST_F(RowTest, ClicksPlayAndReportByRowKind)
{
    // Made in the test body, after the fixture's folders exist, so its setting is written there.
    RecordedReports reports;
    // In the order of the icon slots, since the loop below uses the same index for both.
    const struct {
        Service source;
        const char *play;
        const char *type;
    } icons[] = {
        {Service::iTunes, "playiTunesTrack", "itunes"},
        {Service::Spotify, "playSpotifyTrack", "spotify"},
        {Service::Rdio, "playRdioTrack", "rdio"},
    };
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(icons[i].play);
            playback.calls.clear();
            reports.events.clear();
            // A new row for each press, so that nothing a previous press left behind in a row can
            // affect this one.
            const auto cell = filledRow(kind, makeTrack(QStringLiteral("Song"), kAll));
            cell->icons().icon(i)->playButtonPressed();
            EXPECT_EQ(playback.calls, QStringList{QStringLiteral("%1 Song").arg(QLatin1String(icons[i].play))});
            // For the iTunes icon this gives "play_favorite itunes -" in the favourite row, which
            // sends no location, "track_play itunes panel" in the panel and "track_play itunes
            // window" elsewhere.
            const QString expected = kind == Kind::Favorite
                                         ? QStringLiteral("play_favorite %1 -").arg(QLatin1String(icons[i].type))
                                     : kind == Kind::Panel ? QStringLiteral("track_play %1 panel").arg(QLatin1String(icons[i].type))
                                                           : QStringLiteral("track_play %1 window").arg(QLatin1String(icons[i].type));
            EXPECT_EQ(reports.events, QStringList{expected});
        }
        // Song rows have no icon for these two, so the row is called directly as an icon's
        // delegate would be. It must ignore the source and neither play nor report.
        for (Service other : {Service::Pandora, Service::AppleMusic}) {
            playback.calls.clear();
            reports.events.clear();
            const auto cell = filledRow(kind, makeTrack(QStringLiteral("Song"), kAll));
            cell->serviceIconPlayButtonSelected(other);
            EXPECT_TRUE(playback.calls.isEmpty());
            EXPECT_TRUE(reports.events.isEmpty());
        }
        // The row: the player the controller finds, no report, clicked on a label.
        playback.calls.clear();
        reports.events.clear();
        // A heart pressed further down leaves its track in the store for the rest of the test. A
        // separate name for each kind keeps the next track from being a favourite already, where
        // the press would remove it and not add it.
        const QString name = QStringLiteral("Song of the %1").arg(QLatin1String(nameOf(kind)));
        const auto cell = filledRow(kind, makeTrack(name, kAll));
        cell->show();
        QtMouseClicks::click(cell.get(), cell->trackName()->geometry().center());
        EXPECT_EQ(playback.calls, QStringList{QStringLiteral("findAndPlayTrack ") + name});
        EXPECT_TRUE(reports.events.isEmpty());
        // The heart, where the row has one: the store's report from the window, no play.
        if (FavoriteHeartButton *heart = cell->favoriteButton()) {
            playback.calls.clear();
            // An off heart is hidden while the row is not highlighted, so it has to be shown
            // before it can be pressed.
            heart->show();
            QtMouseClicks::click(heart);
            EXPECT_TRUE(playback.calls.isEmpty()) << "the heart press reaches only the heart";
            // The two spaces are the empty type: the store's event carries a location but no type.
            EXPECT_EQ(reports.events, QStringList{QStringLiteral("add_favorite  window")});
            EXPECT_TRUE(heart->isChecked());
        }
    }
}

// The pointer over `widget`'s centre: entering the icon shows its play button, and a second
// small move enters the button.
void hoverOver(QWidget &row, QWidget &widget)
{
    // geometry() is relative to the widget's parent, so this centre is a point of the row only for
    // widgets placed directly in it.
    const QPointF centre = QPointF(widget.geometry().center());
    QtMouseClicks::move(&row, centre);
    QtMouseClicks::move(&row, centre + QPointF(1, 0));
}

TEST_F(RowTest, AnIconPressReachesOnlyTheIcon)
{
    const auto track = makeTrack(QStringLiteral("Song"), kAll);
    MainSearchResultSongCell row;
    row.fill(track);
    row.show();
    // A press on the logo itself (no hover, as from a touch) is the icon's, not the row's.
    QtMouseClicks::click(&row, row.spotifyIcon()->geometry().center());
    // An empty list covers both ways: neither the icon's service nor the row's findAndPlayTrack
    // was asked.
    EXPECT_TRUE(playback.calls.isEmpty());
    hoverOver(row, *row.spotifyIcon());
    ASSERT_TRUE(row.spotifyIcon()->playButton()->isVisible());
    // Clicks where hoverOver() left the pointer, one pixel right of the centre, and so on the play
    // button.
    QtMouseClicks::click(&row, row.spotifyIcon()->geometry().center() + QPoint(1, 0));
    // A press that also reached the row would add a findAndPlayTrack entry here.
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playSpotifyTrack Song")});
}

TEST_F(RowTest, TheRowClickGuardRunsOnTheMonotonicClock)
{
    const auto track = makeTrack(QStringLiteral("Song"), kAll);
    MainSearchResultSongCell row;
    row.fill(track);
    // 0 s: accepted (a new row), 1.5 s refused, 3.0 s accepted, 5.0 s (exactly 2.0 later) refused.
    const struct {
        qint64 atMs;
        bool plays;
    } clicks[] = {{0, true}, {1500, false}, {3000, true}, {5000, false}, {5001, true}};
    qint64 now = 0;
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.atMs);
        clock.advance(click.atMs - now);
        now = click.atMs;
        playback.calls.clear();
        row.rowSelected();
        EXPECT_EQ(playback.calls.size(), click.plays ? 1 : 0);
    }

    // The guard is the row's: refilled with another item within 2.0 s, it still refuses.
    row.fill(makeTrack(QStringLiteral("Other"), kAll));
    // The last accepted click was at 5001, so this one comes only 1000 ms later.
    clock.advance(1000);
    playback.calls.clear();
    row.rowSelected();
    EXPECT_TRUE(playback.calls.isEmpty());

    // An item that is not a track consumes the guard.
    TrackListSongCell listRow;
    // The album click plays nothing, as a song row only plays tracks, yet it starts the guard.
    // This differs from a Pandora row without an item, which leaves its guard alone.
    listRow.setMusicItem(Album::create(kAll, QStringLiteral("a"), QStringLiteral("Album"), QStringLiteral("Artist"), std::nullopt, false));
    listRow.rowSelected();
    listRow.setMusicItem(track);
    clock.advance(1000);
    listRow.rowSelected();
    // Covers the album click too, as the list was last cleared before it.
    EXPECT_TRUE(playback.calls.isEmpty());
    // 1000 + 1001 = 2001 ms after the album click, just past the limit.
    clock.advance(1001);
    listRow.rowSelected();
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("findAndPlayTrack Song")});
}

TEST_F(RowTest, TheHeartOfThePlayingTrackAnnouncesItOnce)
{
    // Counts the announcements of new track information, which a heart press should cause only
    // when its track is the one playing.
    NotificationRecorder recorder{{QLatin1String(PlayerController::kNewTrackInfoAvailableNotification)}};
    const auto track = makeTrack(QStringLiteral("Song"), kAll);
    // Equal by name, artist and album, whatever the case.
    playback.playing = Track::create(kSpotify, QStringLiteral("x"), QStringLiteral("SONG"), track->albumName().toUpper(),
                                     track->artistName(), 1, false, 1);
    MainSearchResultSongCell row;
    row.fill(track);
    // Calls the handler directly, so the row needs neither showing nor a real press.
    row.favoriteButtonSelected();
    EXPECT_EQ(recorder.notifications().size(), 1);
    EXPECT_TRUE(row.favoriteButton()->isChecked());

    MainSearchResultSongCell otherRow;
    otherRow.fill(makeTrack(QStringLiteral("Other"), kAll));
    otherRow.favoriteButtonSelected();
    // The other song became a favourite too but is not playing, so the count stays at 1.
    EXPECT_EQ(recorder.notifications().size(), 1);
}

// Does not use the fixture, whose store would be built before the test body could put the blocking
// file in place.
TEST(SongRowHeart, WithoutAStoreTheHeartStaysOff)
{
    TemporaryXdgFolders xdg;
    // A file where the store's folder belongs.
    ASSERT_TRUE(QDir().mkpath(xdg.dataHome()));
    // A plain file where a folder is needed: the folder cannot be created, so the store cannot
    // open. It must be written before the TemporaryStore below is made.
    QFile blocker(xdg.dataHome() + QStringLiteral("/co.ferrow.Trovine"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TemporaryStore store;
    RecordingPlayRequests playback;
    MainSearchResultSongCell row;
    row.fill(makeTrack(QStringLiteral("Song"), kAll));
    // Shows that the heart starts off, so the check after the click can tell that the press did
    // not turn it on.
    ASSERT_FALSE(row.favoriteButton()->isChecked());
    row.show();
    QtMouseClicks::click(row.favoriteButton());
    // The heart follows what the store holds and not the press: with nothing saved, it must be off
    // again after the click.
    EXPECT_FALSE(row.favoriteButton()->isChecked()) << "no favourite exists";
}

// Paints the widget into an image and reads one point. The image starts transparent, so a spot
// that the widget leaves unpainted cannot pass for white.
QColor pixelAt(QWidget &widget, QPoint point)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(point);
}

TEST_F(RowTest, HighlightChangesTheFillTheTitleAndTheHeart)
{
    for (Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        const auto cell = filledRow(kind, makeTrack(QStringLiteral("Song"), kAll));
        cell->show();
        // One pixel below the top and next to the right edge, where no label, icon or heart covers
        // the fill.
        const QPoint blank(cell->width() - 2, 1);
        EXPECT_EQ(pixelAt(*cell, blank), QColor(255, 255, 255));
        // Remembered from the row itself, so that the return to rest can be checked without
        // knowing each kind's colour.
        const QColor restTitle = cell->trackName()->textColor();
        cell->setHighlighted(true);
        EXPECT_EQ(pixelAt(*cell, blank), QColor(250, 250, 250));
        // The panel row changes its fill but keeps its title colour; the window's rows change
        // both.
        const bool titleChanges = kind != Kind::Panel;
        EXPECT_EQ(cell->trackName()->textColor(), titleChanges ? SearchResultCell::kHighlightedTitleColor : restTitle);
        if (kind == Kind::TrackList) {
            EXPECT_EQ(static_cast<TrackListSongCell &>(*cell).trackNumber()->textColor(),
                      SearchResultCell::kHighlightedTitleColor);
        }
        if (FavoriteHeartButton *heart = cell->favoriteButton()) {
            EXPECT_TRUE(heart->isVisible()) << "an off heart shows while highlighted";
        }
        // Leaving the highlight has to undo each change: the fill, the title colour and the heart
        // that was shown for it.
        cell->setHighlighted(false);
        EXPECT_EQ(pixelAt(*cell, blank), QColor(255, 255, 255));
        EXPECT_EQ(cell->trackName()->textColor(), restTitle);
        if (FavoriteHeartButton *heart = cell->favoriteButton()) {
            EXPECT_EQ(heart->isVisible(), kind == Kind::Favorite) << "only the favourites' heart always shows";
        }
    }

    // An on heart shows always.
    const auto track = makeTrack(QStringLiteral("Loved"), kAll);
    // Made a favourite before the row is filled, because that is when the row looks up the state
    // of its heart.
    CoreDataController::sharedController().toggleFavoriteTrack(track, ReportEventLocation::Window);
    MainSearchResultSongCell row;
    row.fill(track);
    row.show();
    EXPECT_TRUE(row.favoriteButton()->isChecked());
    // Goes through the code that hides an off heart; an on heart must stay visible after it.
    row.setHighlighted(false);
    EXPECT_TRUE(row.favoriteButton()->isVisible());
}

TEST_F(RowTest, UpdateUITurnsAPlayButtonLeftInItsHoverLookBackToTheLogo)
{
    MainSearchResultSongCell row;
    row.fill(makeTrack(QStringLiteral("Song"), kAll));
    row.show();
    hoverOver(row, *row.spotifyIcon());
    HoverButton *button = row.spotifyIcon()->playButton();
    // Makes sure that the hover look is really there, otherwise the checks below would hold
    // without updateUI() doing anything.
    ASSERT_TRUE(button->mouseOver());
    row.updateUI();
    EXPECT_FALSE(button->mouseOver());
    // Copies of one image share their cache key, so equal keys show that the button is back on its
    // off image without comparing pixels.
    EXPECT_EQ(button->image().cacheKey(), button->offImage().cacheKey());
}

TEST_F(RowTest, ARowFilledFiveTimesPlaysAndReportsOncePerPressForTheLastTrack)
{
    RecordedReports reports;
    MainSearchResultSongCell row;
    // Filling again must replace the row's ties to the earlier track. If they piled up, the single
    // press below would play or report several times, or name an earlier song.
    for (int i = 1; i <= 5; ++i)
        row.fill(makeTrack(QStringLiteral("Song %1").arg(i), kAll));
    row.spotifyIcon()->playButtonPressed();
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playSpotifyTrack Song 5")});
    // One press, one report, although the row was filled five times.
    EXPECT_EQ(reports.events.size(), 1);
}

TEST_F(RowTest, TheRowOwnsItsTrackAndAGoneRowHearsNothing)
{
    auto track = makeTrack(QStringLiteral("Song"), kAll);
    // Watches the track without keeping it alive, so it can tell whether somebody else does.
    std::weak_ptr<Track> watch = track;
    auto row = std::make_unique<SearchResultSongCell>();
    row->fill(track);
    track.reset(); // the search controller's list lets go
    // The test has let go of its own pointer, so the row's share is the only thing that keeps the
    // track. A row with a bare pointer would fail here.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("Song"));
    row->rdioIcon()->playButtonPressed();
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playRdioTrack Song")});

    // Takes a share before the row goes, as the track would otherwise be destroyed along with it.
    const std::shared_ptr<Track> kept = watch.lock();
    row.reset();
    kept->insertSourceType(ItemSourceType::Pandora); // reaches nobody, crashes nothing
    // The destroyed row must have withdrawn as delegate; a leftover pointer would be used at the
    // next change of the track.
    EXPECT_EQ(kept->delegate(), nullptr);
}

// An album's row shows the song's track number, and none for a song without one (an untagged
// file, a skit), also when the row showed a number for the track it held before.
TEST_F(RowTest, TheTrackListRowShowsANumberOnlyForASongWithOne)
{
    // A number is shown with a dot after it, 7 as "7."; zero means none and gives an empty text,
    // not "0.".
    const struct {
        const char *name;
        qint64 number;
        QString shown;
    } cases[] = {
        {"numbered", 7, QStringLiteral("7.")},
        {"the first", 1, QStringLiteral("1.")},
        {"without a number", 0, QString()},
    };
    // Lives across all the cases, unlike the new row made in each of them.
    TrackListSongCell reused;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TrackListSongCell row;
        row.fill(makeTrack(QStringLiteral("Song"), kITunes, c.number));
        EXPECT_EQ(row.trackNumber()->text(), c.shown);
        // Puts "12." on the row first. A fill that merely skipped the label for a song without a
        // number would leave that text standing.
        reused.fill(makeTrack(QStringLiteral("Numbered"), kITunes, 12));
        reused.fill(makeTrack(QStringLiteral("Song"), kITunes, c.number));
        EXPECT_EQ(reused.trackNumber()->text(), c.shown) << "a reused row";
    }
}

TEST_F(RowTest, LongNamesAreElided)
{
    MainSearchResultSongCell row;
    // Set before the fill and narrow enough that the title column cannot hold the long name.
    row.resize(500, SearchResultCell::kRowHeight);
    row.fill(makeTrack(QStringLiteral("A very long song title that cannot possibly fit into its column"), kAll));
    // Checks the text as drawn, which ends in an ellipsis (U+2026) once it is cut.
    EXPECT_TRUE(row.trackName()->shownText().endsWith(QChar(0x2026)));
}

} // namespace
