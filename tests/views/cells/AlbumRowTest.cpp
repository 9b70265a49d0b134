// The panel's album row.

#include "views/cells/SearchResultAlbumCell.h"
#include "views/cells/SearchResultSongCell.h"
#include "views/cells/RowFixtures.h"

#include "model/Album.h"
#include "model/Track.h"
#include "views/controls/ImageView.h"

#include <gtest/gtest.h>

namespace {

using Service = MusicItemSourceType;

// The name fills both string arguments before the artist, so a recorded call such as
// "findAndPlayAlbum Album" can be matched to its album. The disc is set afterwards because
// create() is given none here; the default of 1 adds nothing to the title.
std::shared_ptr<Album> makeAlbum(const QString &name, ItemSourceType types, quint64 disc = 1)
{
    auto album = Album::create(types, name, name, QStringLiteral("Artist"), std::nullopt, false);
    album->setDiscNumber(disc);
    return album;
}

// GoogleTest builds a new fixture for each test, so the availability, recorded calls and clock
// time of one test do not reach the next. Tests choose the services that can play through
// `playback.available` and read the resulting requests from `playback.calls`.
class AlbumRowTest : public ::testing::Test
{
protected:
    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
};

TEST_F(AlbumRowTest, IconsTakeWidth32AndSpacing8WhenShownAndNothingElse)
{
    const struct {
        const char *name;
        ItemSourceType types;
        ItemSourceType available;
        // Indexed iTunes, Spotify, Rdio, like icon(i) and slot(i). A service must be in both the
        // album's types and the available set: iTunes and Spotify with only Spotify available
        // gives false, true, false.
        bool shown[3];
    } rows[] = {
        {"iTunes and Spotify, only Spotify available", kITunes | kSpotify, kSpotify, {false, true, false}},
        {"all", kAll, kAll, {true, true, true}},
        {"Rdio only", kRdio, kAll, {false, false, true}},
        {"none available", kAll, ItemSourceType::None, {false, false, false}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the cell is made and filled, since no change notice follows in this loop to
        // bring in a later value.
        playback.available = row.available;
        SearchResultAlbumCell cell;
        cell.fill(makeAlbum(QStringLiteral("Album"), row.types));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // isHidden() gives the icon's own state. isVisible() would be false for all three,
            // because the cell itself is not shown.
            EXPECT_EQ(!cell.icons().icon(i)->isHidden(), row.shown[i]);
            EXPECT_EQ(cell.icons().slot(i).width, row.shown[i] ? 32 : 0);
            EXPECT_EQ(cell.icons().slot(i).spacing, row.shown[i] ? 8 : 0);
        }
    }

    // A service that becomes unavailable: its icon goes at the next change notice.
    playback.available = kAll;
    SearchResultAlbumCell cell;
    const auto album = makeAlbum(QStringLiteral("Album"), kAll);
    cell.fill(album);
    playback.available = kITunes | kRdio;
    // The sources stay kAll and the call is made only for its change notice, so setting an equal
    // value must still refresh the cell.
    album->setSourceType(kAll);
    EXPECT_TRUE(cell.spotifyIcon()->isHidden());
    EXPECT_EQ(cell.spotifyServiceWidthConstraint(), 0);
    EXPECT_EQ(cell.spotifyServiceSpacingConstraint(), 0);
}

// The panel lists songs over albums in one column: a service's icon stands at the same x in
// both kinds of row.
TEST_F(AlbumRowTest, AlbumAndSongRowsShowEachServiceIconInOneColumn)
{
    const struct {
        const char *name;
        ItemSourceType types;
    } rows[] = {
        {"all", kAll},
        {"Spotify only", kSpotify},
        {"iTunes and Rdio", kITunes | kRdio},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SearchResultAlbumCell album;
        // Both rows get the same width, so a difference in x can only come from how each lays out
        // its icons.
        album.resize(340, SearchResultAlbumCell::kRowHeight);
        album.fill(makeAlbum(QStringLiteral("Album"), row.types));
        SearchResultSongCell song;
        song.resize(340, SearchResultSongCell::kRowHeight);
        song.fill(Track::create(row.types, QStringLiteral("1"), QStringLiteral("Song"), QStringLiteral("Album"),
                                QStringLiteral("Artist"), 200, false, 1));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Asserted before x is compared: the position matters only where both rows show the
            // icon, and a mismatch ends the test here.
            ASSERT_EQ(album.icons().icon(i)->isHidden(), song.icons().icon(i)->isHidden());
            if (!album.icons().icon(i)->isHidden())
                EXPECT_EQ(album.icons().icon(i)->x(), song.icons().icon(i)->x());
        }
    }
}

TEST_F(AlbumRowTest, TitlesCarryTheDiscFromTwoOn)
{
    EXPECT_EQ(SearchResultAlbumCell::titleOf(*makeAlbum(QStringLiteral("Name"), kAll, 0)), QStringLiteral("Name"));
    EXPECT_EQ(SearchResultAlbumCell::titleOf(*makeAlbum(QStringLiteral("Name"), kAll, 1)), QStringLiteral("Name"));
    EXPECT_EQ(SearchResultAlbumCell::titleOf(*makeAlbum(QStringLiteral("Name"), kAll, 2)), QStringLiteral("Name Disc 2"));
    // The suffix brings its own space, so an empty name on disc 3 gives a title that starts with a
    // blank.
    EXPECT_EQ(SearchResultAlbumCell::titleOf(*makeAlbum(QString(), kAll, 3)), QStringLiteral(" Disc 3"));
}

TEST_F(AlbumRowTest, ThePlaceholderUntilTheImageArrives)
{
    SearchResultAlbumCell cell;
    const auto album = makeAlbum(QStringLiteral("Album"), kAll);
    cell.fill(album);
    EXPECT_TRUE(MusicItem::isPlaceholderImage(cell.artworkImageView()->image()));
    QImage red(300, 300, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    album->setImage(red);
    // The image is one colour throughout, so this pixel is red even if the view scales the 300 x
    // 300 source.
    EXPECT_EQ(cell.artworkImageView()->image().pixelColor(10, 10), QColor(Qt::red));
}

TEST_F(AlbumRowTest, RowClicksAreGuardedAndIconPressesPlayAndReportEachTime)
{
    RecordedReports reports;
    SearchResultAlbumCell cell;
    cell.fill(makeAlbum(QStringLiteral("Album"), kAll));
    cell.rowSelected();
    // The second click comes 1.5 s after the first, still inside the guard, so the two clicks make
    // one call.
    clock.advance(1500);
    cell.rowSelected();
    EXPECT_EQ(playback.calls, QStringList{QStringLiteral("findAndPlayAlbum Album")});
    EXPECT_TRUE(reports.events.isEmpty());

    playback.calls.clear();
    // The clock does not move between these presses, yet both play and both report: the row's
    // guard does not cover the icons.
    cell.spotifyIcon()->playButtonPressed();
    cell.spotifyIcon()->playButtonPressed();
    EXPECT_EQ(playback.calls, (QStringList{QStringLiteral("playSpotifyAlbum Album"), QStringLiteral("playSpotifyAlbum Album")}));
    EXPECT_EQ(reports.events, (QStringList{QStringLiteral("album_play spotify panel"), QStringLiteral("album_play spotify panel")}));

    playback.calls.clear();
    reports.events.clear();
    // Neither service has an icon in this row, so the handler must ignore them, with no play and
    // no report.
    cell.serviceIconPlayButtonSelected(Service::Pandora);
    cell.serviceIconPlayButtonSelected(Service::AppleMusic);
    EXPECT_TRUE(playback.calls.isEmpty());
    EXPECT_TRUE(reports.events.isEmpty());
}

TEST_F(AlbumRowTest, ClearingTheHighlightChangesOnlyTheFill)
{
    SearchResultAlbumCell cell;
    cell.fill(makeAlbum(QStringLiteral("Album"), kAll));
    cell.setHighlighted(true);
    // Read while the row is highlighted, so the check is that clearing keeps this colour, not that
    // it restores one from before the highlight.
    const QColor title = cell.titleLabel()->textColor();
    cell.setHighlighted(false);
    EXPECT_EQ(cell.titleLabel()->textColor(), title);
    QImage image(cell.size(), QImage::Format_ARGB32_Premultiplied);
    // DrawChildren leaves out the window background, so the white near the top right corner has to
    // be painted by the cell or its children.
    cell.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(cell.width() - 2, 1), QColor(Qt::white));
}

} // namespace
