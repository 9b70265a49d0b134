// The album grid's tile and its five kinds.

#include "views/cells/AlbumCollectionViewItem.h"
#include "views/cells/RowFixtures.h"

#include "model/Album.h"
#include "support/EventWait.h"
#include "support/NotificationRecorder.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Service = MusicItemSourceType;
using Tile = AlbumCollectionViewItem;

// The anonymous namespace gives this helper internal linkage, so the album row's tests can have
// one of the same signature in the same program.
std::shared_ptr<Album> makeAlbum(const QString &name, ItemSourceType types, quint64 disc = 1)
{
    auto album = Album::create(types, name, name, QStringLiteral("Artist"), std::nullopt, false);
    album->setDiscNumber(disc);
    return album;
}

// The x of each visible icon, in the order iTunes, Spotify, Rdio (-1: none).
QList<int> iconXs(const Tile &tile)
{
    // A tile returns a null icon for a service it does not show. Writing -1 for it keeps three
    // entries in a fixed order, so Spotify alone reads {-1, 19, -1} and cannot be mistaken for
    // another service at 19.
    QList<int> xs;
    for (SearchResultServiceIcon *icon : {tile.iTunesIcon(), tile.spotifyIcon(), tile.rdioIcon()})
        xs << (icon ? icon->x() : -1);
    return xs;
}

class TileTest : public ::testing::Test
{
protected:
    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
};

// Shown icons are packed from the left at 19 + 34 n, where n counts only the icons shown: 19, 53,
// 87. Being 32 wide, they stand 2 apart, and a missing service leaves no gap: with iTunes
// unavailable, Rdio takes 19.
TEST_F(TileTest, IconsStandFrom19Every34At231AndFollowChangeNotices)
{
    const struct {
        const char *name;
        ItemSourceType types;
        ItemSourceType available;
        QList<int> xs;
    } rows[] = {
        {"all three", kAll, kAll, {19, 53, 87}},
        {"Spotify only", kSpotify, kAll, {-1, 19, -1}},
        {"iTunes and Rdio, iTunes unavailable", kITunes | kRdio, kSpotify | kRdio, {-1, -1, 19}},
        {"iTunes and Spotify, only Spotify available", kITunes | kSpotify, kSpotify, {-1, 19, -1}},
        {"none", ItemSourceType::None, kAll, {-1, -1, -1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Availability has to be in place before build(), because the positions are compared
        // before any change notice is sent.
        playback.available = row.available;
        Tile tile;
        const auto album = makeAlbum(QStringLiteral("Album"), row.types);
        tile.build(album);
        EXPECT_EQ(iconXs(tile), row.xs);
        for (SearchResultServiceIcon *icon : {tile.iTunesIcon(), tile.spotifyIcon(), tile.rdioIcon()}) {
            if (icon) {
                EXPECT_EQ(icon->geometry(), QRect(icon->x(), 231, 32, 32));
            }
        }
        ASSERT_NE(tile.quickPlayButton(), nullptr);
        // The button covers exactly the artwork's rectangle, checked below, so a click anywhere on
        // the art is a quick play.
        EXPECT_EQ(tile.quickPlayButton()->geometry(), QRect(17, 17, 176, 176));
        ASSERT_NE(tile.listTrackButton(), nullptr);
        // The track-list button keeps its place at the right and is centred on the row of
        // icons (31.5 would be exact; 19 against 32 leaves half a pixel).
        const QRectF list(tile.listTrackButton()->geometry());
        EXPECT_EQ(list.topLeft().x(), 166);
        EXPECT_EQ(list.size(), QSizeF(27, 19));
        // The icon row's centre is y 247. A button 19 high has its centre at 246.5 or 247.5,
        // depending on whether its top is 237 or 238, and the tolerance takes either. QRectF is
        // used because QRect::center() rounds to whole pixels.
        EXPECT_NEAR(list.center().y(), QRectF(0, 231, 32, 32).center().y(), 0.5);
        EXPECT_EQ(tile.artwork()->geometry(), QRect(17, 17, 176, 176));
        // The parts stack without gaps: the art ends at 17 + 176 = 193, where the album name
        // starts, and the artist follows at 193 + 17 = 210. The text ends at 227, 4 above the
        // icons.
        EXPECT_EQ(tile.albumName()->geometry(), QRect(17, 193, 176, 17));
        EXPECT_EQ(tile.artistName()->geometry(), QRect(17, 210, 176, 17));

        // The same after a change notice.
        album->setSourceType(row.types);
        // Setting the same types again must give the same positions, not a second set of icons
        // placed after the first.
        EXPECT_EQ(iconXs(tile), row.xs);
    }

    // A service that becomes unavailable: its icon is gone at the next notice.
    playback.available = kAll;
    Tile tile;
    const auto album = makeAlbum(QStringLiteral("Album"), kAll);
    tile.build(album);
    playback.available = kITunes | kRdio;
    album->setSourceType(kAll);
    // Rdio moves from 87 to 53 to close the place Spotify left.
    EXPECT_EQ(iconXs(tile), (QList<int>{19, -1, 53}));
    // No event loop runs here, so widgets released with deleteLater() stay among the children
    // until their deferred deletes are sent. After this, the count covers only icons that still
    // exist, and any left over must be hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int shownIcons = 0;
    for (SearchResultServiceIcon *icon : tile.findChildren<SearchResultServiceIcon *>())
        shownIcons += !icon->isHidden();
    EXPECT_EQ(shownIcons, 2) << "the icon of a service no longer shown is hidden";
}

TEST_F(TileTest, AlbumRowTextCarriesTheDiscAndLongTextsAreElided)
{
    const struct {
        QString name;
        quint64 disc;
        QString expected;
    } rows[] = {
        {QStringLiteral("Name"), 0, QStringLiteral("Name")},
        {QStringLiteral("Name"), 1, QStringLiteral("Name")},
        {QStringLiteral("Name"), 2, QStringLiteral("Name Disc 2")},
        {QStringLiteral("Name"), 12, QStringLiteral("Name Disc 12")},
        {QString(), 3, QStringLiteral(" Disc 3")},
    };
    for (const auto &row : rows) {
        Tile tile;
        tile.build(makeAlbum(row.name, kAll, row.disc));
        EXPECT_EQ(tile.albumName()->text(), row.expected);
    }
    Tile tile;
    // The first string differs from the second to show which one the tile displays: only the long
    // one can end in an ellipsis.
    auto album = Album::create(kAll, QStringLiteral("x"),
                               QStringLiteral("An album name far too long for one hundred and seventy-six pixels"),
                               QStringLiteral("An artist name far too long for one hundred and seventy-six pixels"),
                               std::nullopt, false);
    tile.build(album);
    // shownText() is the text as elided to the label's 176 pixels, and U+2026 is the ellipsis
    // character. The rows above use text() instead, which is compared with the whole title.
    EXPECT_TRUE(tile.albumName()->shownText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(tile.artistName()->shownText().endsWith(QChar(0x2026)));
}

TEST_F(TileTest, ActionsPlayAndReportByKind)
{
    RecordedReports reports;
    const struct {
        const char *name;
        // Returns a new tile that the caller owns; the loop puts it straight into a unique_ptr.
        std::function<Tile *()> make;
        QString spotifyReport;
        QString iTunesReport;
    } kinds[] = {
        {"search", [] { return new SearchCollectionViewItem; }, QStringLiteral("album_play spotify window"),
         QStringLiteral("album_play itunes window")},
        {"new releases", [] { return new NewReleasesCollectionViewItem; }, QStringLiteral("album_play spotify window"),
         QStringLiteral("album_play itunes window")},
        {"top albums", [] { return new TopAlbumsCollectionViewItem; }, QStringLiteral("album_play spotify window"),
         QStringLiteral("album_play itunes window")},
        {"discover current", [] { return new DiscoverCurrentCollectionViewItem; },
         QStringLiteral("album_play spotify window"), QStringLiteral("album_play itunes window")},
        {"discover favourite", [] { return new DiscoverFavoriteCollectionViewItem; },
         QStringLiteral("album_play spotify window"), QStringLiteral("album_play itunes window")},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Tile> tile(kind.make());
        tile->build(makeAlbum(QStringLiteral("Album"), kAll));
        playback.calls.clear();
        reports.events.clear();
        // Emitting the signal runs the tile's own connection from button to action without needing
        // a shown window or mouse events.
        emit tile->spotifyIcon()->playButton()->clicked();
        EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playSpotifyAlbum Album")});
        EXPECT_EQ(reports.events, QStringList{kind.spotifyReport});
        playback.calls.clear();
        reports.events.clear();
        emit tile->iTunesIcon()->playButton()->clicked();
        EXPECT_EQ(playback.calls, QStringList{QStringLiteral("playiTunesAlbum Album")});
        EXPECT_EQ(reports.events, QStringList{kind.iTunesReport});

        playback.calls.clear();
        reports.events.clear();
        // Each kind has a new tile, so its quick-play guard is unused and the click plays although
        // the clock has not moved since the previous kind.
        emit tile->quickPlayButton()->clicked();
        EXPECT_EQ(playback.calls, QStringList{QStringLiteral("findAndPlayAlbum Album")});
        emit tile->listTrackButton()->clicked();
        // The calls are not cleared after the quick play, so a size of 1 means that listing the
        // tracks started no play.
        EXPECT_EQ(playback.calls.size(), 1);
        EXPECT_TRUE(reports.events.isEmpty()) << "quick play and list tracks report nothing";
    }

    // The base tile plays without reporting.
    Tile base;
    base.build(makeAlbum(QStringLiteral("Album"), kAll));
    reports.events.clear();
    emit base.rdioIcon()->playButton()->clicked();
    EXPECT_TRUE(reports.events.isEmpty());
}

// The times are absolute. A click plays only when more than 2 s have passed since the last one
// that played: 4100 is exactly 2000 after 2100 and is refused, 4200 plays. Refused clicks do not
// restart the wait, or the click at 2100, only 100 after the refused one at 2000, would fail.
TEST_F(TileTest, QuickPlayIsGuardedOnTheMonotonicClock)
{
    Tile tile;
    tile.build(makeAlbum(QStringLiteral("Album"), kAll));
    const struct {
        qint64 atMs;
        bool plays;
    } clicks[] = {{0, true}, {1500, false}, {2000, false}, {2100, true}, {4100, false}, {4200, true}};
    qint64 now = 0;
    for (const auto &click : clicks) {
        SCOPED_TRACE(click.atMs);
        // The clock takes steps, so the absolute time is turned into the difference from the
        // previous click.
        clock.advance(click.atMs - now);
        now = click.atMs;
        playback.calls.clear();
        tile.quickPlayButtonSelected();
        EXPECT_EQ(playback.calls.size(), click.plays ? 1 : 0);
    }

    // A tile without an album consumes the guard.
    Tile empty;
    empty.quickPlayButtonSelected();
    clock.advance(1000);
    empty.quickPlayButtonSelected();
    // `now` is still 4200 from the loop although the clock has reached 5200. The expected 4.2 s
    // means that the first click on the empty tile was recorded and the second, 1 s later, did not
    // replace it.
    EXPECT_EQ(empty.lastBackgroundClick(), double(now) / 1000.0);
}

TEST_F(TileTest, ListTracksPostsTheAlbumEachTimeThenTurnsTheButtonOff)
{
    NotificationRecorder recorder{{QLatin1String(Tile::kShowTrackListViewNotification)}};
    Tile tile;
    const auto album = makeAlbum(QStringLiteral("Album"), kAll);
    tile.build(album);
    tile.listTracksButtonSelected();
    // There is no time guard here: two calls at the same instant must post two notifications.
    tile.listTracksButtonSelected();
    ASSERT_EQ(recorder.notifications().size(), 2);
    // Shared pointers compare by address, so the notification has to carry this very album and not
    // an equal copy.
    for (const Notification &notification : recorder.notifications())
        EXPECT_EQ(notification.userInfo.value(QLatin1String(Tile::kAlbumKey)).value<std::shared_ptr<Album>>(), album);
    // The follow-up of a tile that is gone is dropped.
    auto doomed = std::make_unique<Tile>();
    doomed->build(makeAlbum(QStringLiteral("Other"), kAll));
    doomed->listTracksButtonSelected();
    // Destroyed while its follow-up is still queued. Draining afterwards runs the queue with that
    // tile gone, so a follow-up not tied to the tile's lifetime would touch freed memory.
    doomed.reset();
    EventWait::drainPosted();
    EXPECT_FALSE(tile.listTrackButton()->mouseOver());
}

TEST_F(TileTest, TheArtFollowsTheAlbumsImage)
{
    Tile tile;
    const auto album = makeAlbum(QStringLiteral("Album"), kAll);
    tile.build(album);
    QImage red(300, 300, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    album->setImage(red);
    QImage rendered(tile.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the tile is drawn on it.
    rendered.fill(Qt::transparent);
    tile.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
    // The art starts at 17 and is 176 wide and high, so 17 + 88 is its centre.
    EXPECT_EQ(rendered.pixelColor(17 + 88, 17 + 88), QColor(Qt::red));

    album->setImage(QImage());
    // Clearing again removes the red of the first drawing, which would otherwise still be there
    // where the tile now paints nothing.
    rendered.fill(Qt::transparent);
    tile.render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
    // Alpha 0 also shows that no placeholder is drawn for a null image and that the quick-play
    // button over the art paints nothing here.
    EXPECT_EQ(rendered.pixelColor(17 + 88, 17 + 88).alpha(), 0) << "a null image leaves the art empty";
}

TEST_F(TileTest, TheSameAlbumInTwoGridsDelegatesToTheLastTileAndBothFollowItsSources)
{
    const auto album = makeAlbum(QStringLiteral("Album"), kSpotify);
    Tile first;
    first.build(album);
    Tile second;
    second.build(album);
    // An album has one delegate, and the later build() takes it over. The first tile must still
    // get the change below, so following the sources cannot depend on being the delegate.
    EXPECT_EQ(album->delegate(), &second);
    album->insertSourceType(kRdio);
    EXPECT_EQ(iconXs(first), (QList<int>{-1, 19, 53}));
    EXPECT_EQ(iconXs(second), (QList<int>{-1, 19, 53}));
}

} // namespace
