// The album page: header, album buttons, icon groups, quick play, the link change, the
// Spotify listing, the highlight and the back button.

#include "views/cells/RowFixtures.h"

#include "model/Album.h"
#include "model/CoreDataController.h"
#include "model/ModelQueues.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "playback/PlayerController.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"
#include "support/LibraryFixture.h"
#include "support/QtMouseClicks.h"
#include "views/cells/TrackListHeaderCell.h"
#include "views/cells/TrackListSongCell.h"
#include "views/controls/HoverButton.h"
#include "views/controls/HoverTextButton.h"
#include "views/controls/ImageView.h"
#include "views/controls/SearchResultServiceIcon.h"
#include "views/results/TrackListViewController.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSemaphore>

#include <gtest/gtest.h>

namespace {

// The library this program's search controller reads, loaded before any test runs.
const char kLibraryTracks[] = R"(
		<key>1</key><dict><key>Name</key><string>First Light</string><key>Artist</key><string>Artist</string>
			<key>Album</key><string>Record</string><key>Persistent ID</key><string>00000000000000A1</string></dict>
		<key>2</key><dict><key>Name</key><string>Second Wind</string><key>Artist</key><string>Artist</string>
			<key>Album</key><string>Record</string><key>Persistent ID</key><string>00000000000000A2</string></dict>
)";

// The initialiser runs during static initialisation, which registers the environment before the
// tests start. GoogleTest takes ownership of the object, so nothing here may delete it, and the
// pointer is kept just to give the call somewhere to run.
[[maybe_unused]] ::testing::Environment *const kLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment(kLibraryTracks));

// Plays the shell's part as the page's delegate. It counts the calls so a test can tell one press
// from none or two.
class RecordingBack : public QObject, public TrackListViewControllerDelegate
{
public:
    int presses = 0;
    void trackListBackButtonSelected() override { ++presses; }
};

// The name fills both name arguments. Without tracks setTracks is not called at all, and the
// default disc of 1 leaves the artist line without a disc suffix.
AlbumPtr makeAlbum(const QString &name, ItemSourceType types, const QList<TrackPtr> &tracks = {}, quint64 disc = 1)
{
    auto album = Album::create(types, name, name, QStringLiteral("Artist"), std::nullopt, false);
    album->setDiscNumber(disc);
    if (!tracks.isEmpty())
        album->setTracks(tracks);
    return album;
}

// Names and track numbers both count from 1, so the track at index 0 is "Track 1" with number 1.
QList<TrackPtr> tracksOf(int count, ItemSourceType types)
{
    QList<TrackPtr> tracks;
    for (int i = 0; i < count; ++i)
        tracks << makeTrack(QStringLiteral("Track %1").arg(i + 1), types, i + 1);
    return tracks;
}

// GoogleTest builds a new fixture for each test, so recorded calls, back presses and the clock do
// not carry over. A page made in a test body is destroyed before these members, which keeps the
// delegate pointer it holds valid for its whole life.
class TrackListViewTest : public ::testing::Test
{
protected:
    // Runs after the test body's pages are gone but before the fixture members are destroyed, so
    // events still in the queue are handled while the clock and the recorders exist.
    void TearDown() override { EventWait::drainPosted(); }

    // The page as the shell drives it: delegate, album, shown.
    std::unique_ptr<TrackListViewController> shownPage(const AlbumPtr &album, QSize size = QSize(900, 700))
    {
        // The delegate and album are set before show(), and the drain lets posted work finish, so
        // callers can look at rows straight away. The page does not keep the album alive: the
        // caller has to hold its AlbumPtr for as long as the page should show it.
        auto view = std::make_unique<TrackListViewController>();
        view->resize(size);
        view->setDelegate(&back);
        view->setAlbum(album);
        view->show();
        EventWait::drainPosted();
        return view;
    }

    // Gives null when the table has no cell at that index or the cell is of another class. The
    // tests dereference the result directly, so index must be a row that the page has already
    // realised.
    TrackListSongCell *row(TrackListViewController &view, int index)
    {
        return qobject_cast<TrackListSongCell *>(view.trackListTable()->viewAtRow(index));
    }

    // As the first member it is constructed before the others and destroyed after them, so the
    // temporary folders are in place throughout their lives.
    TemporaryXdgFolders xdg;
    TestClock clock;
    RecordingPlayRequests playback;
    RecordingBack back;
};

TEST_F(TrackListViewTest, TheHeaderShowsTheDiscOnTheArtistLineOnce)
{
    const struct {
        quint64 disc;
        const char *artistLine;
    } rows[] = {{0, "Artist"}, {1, "Artist"}, {2, "Artist Disc 2"}, {12, "Artist Disc 12"}};
    // Discs 0 and 1 leave the artist line bare; from 2 on the number is added, so 12 gives "Artist
    // Disc 12".
    for (const auto &row : rows) {
        SCOPED_TRACE(row.disc);
        const AlbumPtr album = makeAlbum(QStringLiteral("Name"), kAll, {}, row.disc);
        auto view = shownPage(album);
        // The page has been drawn once by now. A second pass that appended to the text already
        // shown would give "Artist Disc 2 Disc 2", so the line has to be built afresh from the
        // album.
        view->updateView();
        EXPECT_EQ(view->artistName()->toolTip(), QLatin1String(row.artistLine));
        EXPECT_EQ(view->albumName()->toolTip(), QStringLiteral("Name"));
    }
}

TEST_F(TrackListViewTest, ThePlaceholderUntilTheArtArrives)
{
    const AlbumPtr album = makeAlbum(QStringLiteral("Art"), kAll);
    auto view = shownPage(album);
    EXPECT_TRUE(MusicItem::isPlaceholderImage(view->artImageView()->image()));
    QImage red(300, 300, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // The image goes to the album, not the page, and no updateView() follows. The page has to pick
    // up the change by itself for the render below to come out red.
    album->setImage(red);
    QImage shown(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&shown);
    // The picture is of the whole page, so the centre of the art view must be converted to page
    // coordinates before its pixel is read.
    const QPoint centre = view->artImageView()->mapTo(view.get(), view->artImageView()->rect().center());
    EXPECT_EQ(shown.pixelColor(centre), QColor(Qt::red));
}

TEST_F(TrackListViewTest, AlbumButtonsFollowTheAvailableServices)
{
    // Set before the page is made, as no notification is posted for it. The album has both types,
    // but with iTunes unavailable slot 0 collapses to 0 while slot 1, Spotify's, is 32 wide with a
    // spacing of 4.
    playback.available = kSpotify;
    const AlbumPtr album = makeAlbum(QStringLiteral("Both"), kITunes | kSpotify);
    auto view = shownPage(album);
    EXPECT_EQ(view->serviceWidthConstraint(0), 0);
    EXPECT_EQ(view->serviceWidthConstraint(1), 32);
    EXPECT_EQ(view->serviceSpacingConstraint(1), 4);
    EXPECT_EQ(view->serviceWidthConstraint(2), 0);
    EXPECT_TRUE(view->iTunesIcon()->isHidden());

    // Changing the value does nothing to a page already shown; the notification makes it read the
    // services again. No drain follows, so the page has to update within post().
    playback.available = kITunes | kSpotify;
    NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kAvailableSourcesChangedNotification));
    EXPECT_EQ(view->serviceWidthConstraint(0), 32);
    EXPECT_EQ(view->serviceSpacingConstraint(0), 0);
    EXPECT_FALSE(view->iTunesIcon()->isHidden());
    EXPECT_EQ(view->iTunesIcon()->delegate(), view.get());
}

TEST_F(TrackListViewTest, EveryRowAndTheHeaderShareThePassIconGroup)
{
    // Both available: 72 for every row, the header label 120 in, also when the header is made
    // before any row.
    auto small = std::make_unique<TrackListViewController>();
    // The page is 10 high and is never shown, so its table has no rows yet. That is the state in
    // which the header must work out its indent without a row to copy it from, and the check on
    // realisedRows() confirms it.
    small->resize(900, 10);
    const AlbumPtr first = makeAlbum(QStringLiteral("Album"), kAll, tracksOf(3, kITunes | kSpotify));
    small->setAlbum(first);
    small->updateView();
    ASSERT_TRUE(small->trackListTable()->realisedRows().isEmpty());
    // The header cell is requested directly, as the table would do it, because nothing has been
    // laid out to create it.
    auto *header = qobject_cast<TrackListHeaderCell *>(small->viewForRow(
        small->trackListHeaderTable(), TrackListViewController::kTrackListHeaderColumnIdentifier, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->nameLabelLeadingConstraint(), 120);
    EXPECT_FALSE(header->nameLabel()->isHidden());

    const AlbumPtr album = makeAlbum(QStringLiteral("Album"), kAll, tracksOf(3, kITunes | kSpotify));
    auto view = shownPage(album);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(row(*view, i)->iconsWrapperWidthConstraint(), 72) << i;
    EXPECT_EQ(view->trackListHeaderCell()->nameLabelLeadingConstraint(), 120);

    // With no service available the icon group shrinks to 0 and the header label is hidden. Rows
    // are read after a drain, so a posted reload has finished by then.
    playback.available = ItemSourceType::None;
    NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kAvailableSourcesChangedNotification));
    EventWait::drainPosted();
    EXPECT_EQ(row(*view, 0)->iconsWrapperWidthConstraint(), 0);
    EXPECT_TRUE(view->trackListHeaderCell()->nameLabel()->isHidden());

    // A Spotify-only track: no gap; an iTunes and Spotify track with iTunes unavailable: 4.
    playback.available = kSpotify;
    // The two tracks differ in type while availability is the same for both, which separates the
    // two influences on the layout.
    const AlbumPtr mixedAlbum = makeAlbum(QStringLiteral("Mixed"), kAll,
                                          {makeTrack(QStringLiteral("Only Spotify"), kSpotify, 1),
                                           makeTrack(QStringLiteral("Both"), kITunes | kSpotify, 2)});
    auto mixed = shownPage(mixedAlbum);
    EXPECT_EQ(row(*mixed, 0)->spotifyIconSpacingConstraint(), 0);
    // The gap follows the track's types, not what is available: this track has iTunes too, so it
    // keeps 4 although its iTunes icon is 0 wide.
    EXPECT_EQ(row(*mixed, 1)->spotifyIconSpacingConstraint(), 4);
    EXPECT_EQ(row(*mixed, 1)->iTunesIconWidthConstraint(), 0);
    EXPECT_EQ(row(*mixed, 1)->spotifyIconWidthConstraint(), 32);
}

TEST_F(TrackListViewTest, QuickPlayIsGuardedAcrossAlbumsAndAlbumButtonsAreNot)
{
    RecordedReports reports;
    const AlbumPtr first = makeAlbum(QStringLiteral("First"), kAll);
    const AlbumPtr second = makeAlbum(QStringLiteral("Second"), kAll);
    auto view = shownPage(first);
    // On the test clock the clicks fall at 0, 1500 and 2500 ms. The second is refused. The third
    // plays because the time is measured from the last click that played; had the refused click
    // restarted it, only 1000 ms would have passed.
    view->quickPlayButtonSelected(); // the first click after creation plays
    clock.advance(1500);
    view->quickPlayButtonSelected();
    clock.advance(1000);
    view->quickPlayButtonSelected(); // 2.5 s after the first
    EXPECT_EQ(playback.calls, (QStringList{QStringLiteral("findAndPlayAlbum First"), QStringLiteral("findAndPlayAlbum First")}));
    // The click at 3500 ms comes 1000 ms after the last play. It is refused although the album is
    // new, so the guard belongs to quick play as a whole and not to an album.
    view->setAlbum(second);
    view->updateView();
    clock.advance(1000);
    view->quickPlayButtonSelected(); // within 2.0 s of the last, on another album
    EXPECT_EQ(playback.calls.size(), 2);
    // Quick play files no report, whether the click plays or is refused; the album buttons below
    // do.
    EXPECT_TRUE(reports.events.isEmpty());

    playback.calls.clear();
    // The clock does not move between these two presses, yet both play and both are reported, so
    // the album buttons pass no time guard.
    view->spotifyIcon()->playButtonPressed();
    view->spotifyIcon()->playButtonPressed();
    EXPECT_EQ(playback.calls, (QStringList{QStringLiteral("playSpotifyAlbum Second"), QStringLiteral("playSpotifyAlbum Second")}));
    EXPECT_EQ(reports.events, (QStringList{QStringLiteral("album_play spotify window"),
                                           QStringLiteral("album_play spotify window")}));
}

// The shell owns the album; once it lets go the page has none: no rows, no play, and the
// redraws that follow (a service or link change, another showing) run on without it.
TEST_F(TrackListViewTest, AnAlbumTheShellReleasedCountsAsNone)
{
    RecordedReports reports;
    AlbumPtr album = makeAlbum(QStringLiteral("Released"), kAll, tracksOf(4, kAll));
    // A weak pointer watches the album without adding an owner, so it can show whether the page
    // holds a strong reference.
    const std::weak_ptr<Album> held = album;
    auto view = shownPage(album);
    ASSERT_EQ(view->trackListTable()->numberOfRows(), 4);
    ASSERT_FALSE(view->spotifyIcon()->isHidden());

    // This drops the test's own reference. If the page or its rows held another, the album would
    // survive and the checks after this would prove nothing, hence the fatal assertion.
    album.reset();
    ASSERT_TRUE(held.expired()) << "the page keeps the album alive";
    EXPECT_EQ(view->album(), nullptr);
    view->updateView();
    EventWait::drainPosted();
    ResultTableView *table = view->trackListTable();
    EXPECT_EQ(table->numberOfRows(), 0);
    EXPECT_TRUE(table->realisedRows().isEmpty());
    // Asks for row 0 directly, past the row count of 0, because viewForRow() must itself cope with
    // having no album and return null.
    EXPECT_EQ(view->viewForRow(table, TrackListViewController::kTrackListColumnIdentifier, 0), nullptr);
    EXPECT_EQ(view->trackListTableHeightConstraint(), 0);
    EXPECT_EQ(view->iconsWrapperWidth(), 0);

    // Being the first click, it cannot be refused by the time guard, so an empty call list shows
    // that the missing album is what stops it.
    view->quickPlayButtonSelected(); // the first click since the page was made
    view->spotifyIcon()->playButtonPressed();
    EXPECT_TRUE(playback.calls.isEmpty());
    EXPECT_TRUE(reports.events.isEmpty());

    // The page still listens after its album has gone. Both notifications and a new showing send
    // it through its redraw paths again, which must neither bring rows back nor start playback.
    NotificationCenter::defaultCenter().post(QLatin1String(SocketController::kServerConnectionChangedNotification));
    NotificationCenter::defaultCenter().post(QLatin1String(PlayerController::kAvailableSourcesChangedNotification));
    view->hide();
    view->show();
    EventWait::drainPosted();
    EXPECT_EQ(table->numberOfRows(), 0);
    EXPECT_TRUE(playback.calls.isEmpty());
}

TEST_F(TrackListViewTest, TheTableIsFortyTwoARowAndTheContentFillsTheView)
{
    // Twelve rows of 42 make 504. With the 248 and 30 added below the content needs 782, so a view
    // 1000 high stretches it to 1000, while one 600 high leaves it at 782 to be scrolled. The
    // content height is the larger of the two.
    const AlbumPtr album = makeAlbum(QStringLiteral("Twelve"), kAll, tracksOf(12, kAll));
    auto tall = shownPage(album, QSize(900, 1000));
    EXPECT_EQ(tall->trackListTableHeightConstraint(), 504);
    EXPECT_EQ(tall->contentHeightConstraint(), 1000);
    auto shortPage = shownPage(album, QSize(900, 600));
    EXPECT_EQ(shortPage->contentHeightConstraint(), 504 + 248 + 30);
}

TEST_F(TrackListViewTest, ALinkChangeLooksTheLibraryUpAgainOffTheMainThread)
{
    // The names, artist and album match the entries in kLibraryTracks, so the new lookup can find
    // both tracks.
    QList<TrackPtr> tracks;
    for (const char *name : {"First Light", "Second Wind"}) {
        // size() is read before the new track is appended, so the track numbers come out as 1 and
        // 2.
        tracks << Track::create(kITunes | kSpotify, QLatin1String(name), QLatin1String(name), QStringLiteral("Record"),
                                QStringLiteral("Artist"), 200, false, tracks.size() + 1);
        // The key differs from both persistent IDs in the library, so a key that was merely kept
        // could not pass for one looked up again.
        tracks.last()->setITunesPlayKey(QStringLiteral("stale"));
    }
    const AlbumPtr album = Album::create(kITunes | kSpotify, QStringLiteral("Record"), QStringLiteral("Record"),
                                         QStringLiteral("Artist"), std::nullopt, false);
    album->setTracks(tracks);
    auto view = shownPage(album);
    ASSERT_FALSE(row(*view, 0)->iTunesIcon()->isHidden());

    // The queue is held until the main thread has seen the cleared items.
    QSemaphore hold;
    // This job occupies the queue until the semaphore is released, so lookups queued after it have
    // to wait. It captures hold by reference. The checks up to the release are EXPECTs for that
    // reason: an ASSERT would leave the test with the job still waiting on a destroyed semaphore.
    ModelQueues::kPlayKeyQueue().async([&hold] { hold.acquire(); });
    // The iTunes type and key are cleared on the main thread within post(), so the items and the
    // row can be checked at once, with no drain.
    NotificationCenter::defaultCenter().post(QLatin1String(SocketController::kServerConnectionChangedNotification));
    for (const TrackPtr &track : tracks) {
        EXPECT_FALSE(track->isTrackType(kITunes));
        EXPECT_FALSE(track->iTunesPlayKey().has_value());
    }
    EXPECT_FALSE(album->isAlbumType(kITunes));
    EXPECT_TRUE(row(*view, 0)->iTunesIcon()->isHidden());
    // The release has to come before settle(), since the lookups cannot finish while the job ahead
    // of them is blocked.
    hold.release();
    FakeCatalogueServices::settle();

    // Each track ends up with the persistent ID of its own library entry, and the album, its
    // button and the row's icon get iTunes back without a call from the test.
    EXPECT_EQ(tracks[0]->iTunesPlayKey(), std::optional<QString>(QStringLiteral("00000000000000A1")));
    EXPECT_EQ(tracks[1]->iTunesPlayKey(), std::optional<QString>(QStringLiteral("00000000000000A2")));
    EXPECT_TRUE(album->isAlbumType(kITunes));
    EXPECT_FALSE(row(*view, 0)->iTunesIcon()->isHidden());
    EXPECT_EQ(view->serviceWidthConstraint(0), 32);
}

// Builds the reply body for an album request, with the tracks nested under tracks.items as the
// Spotify Web API sends them.
QByteArray albumRecord(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        // Names and track numbers count from 1 but the uris from 0: i = 4 gives "Listed 5", track
        // number 5 and spotify:track:t4.
        const QString name = QStringLiteral("Listed %1").arg(i + 1);
        items.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("duration_ms"), 200000},
                                 {QStringLiteral("id"), QString(QStringLiteral("id-") + name)},
                                 {QStringLiteral("uri"), QString(QStringLiteral("spotify:track:t%1").arg(i))},
                                 {QStringLiteral("track_number"), i + 1},
                                 {QStringLiteral("disc_number"), 1},
                                 {QStringLiteral("explicit"), false}});
    }
    const QJsonObject record{
        {QStringLiteral("name"), QStringLiteral("Listed")},
        {QStringLiteral("artists"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Artist")}}}},
        {QStringLiteral("tracks"), QJsonObject{{QStringLiteral("items"), items}}},
    };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

TEST_F(TrackListViewTest, TheSpotifyListingIsFetchedOncePerAlbum)
{
    // The fake server and its reply must be in place before the page is shown, because showing it
    // is what starts the request.
    FakeCatalogueServices services;
    const QString path = QStringLiteral("/v1/albums/listedAlbum");
    // The last part of the path is the last part of the album's uri, spotify:album:listedAlbum.
    // The separate id, "album-id", plays no part in the request.
    services.spotify.on("GET", path, FakeHttpServer::Reply::json(albumRecord(5)));
    const AlbumPtr album = Album::SpotifyAlbum(QStringLiteral("album-id"), QStringLiteral("spotify:album:listedAlbum"),
                                               QStringLiteral("Listed"), QStringLiteral("Artist"), std::nullopt, false);
    auto view = shownPage(album);
    // The album starts without tracks and gets them when the reply has been handled. The drain
    // after this lets the table reload before its rows are counted.
    ASSERT_TRUE(EventWait::until([&] { return album->tracks().size() == 5; }));
    EventWait::drainPosted();
    EXPECT_EQ(view->trackListTable()->numberOfRows(), 5);
    EXPECT_EQ(row(*view, 4)->trackName()->text(), QStringLiteral("Listed 5"));
    // Showing the page again must not ask again. Settling first gives a second request the chance
    // to arrive, so the count of 1 means something.
    view->hide();
    view->show();
    FakeCatalogueServices::settle();
    EXPECT_EQ(services.spotify.requests("GET", path).size(), 1);

    // Clearing the log makes the count of 0 below speak for the next album alone.
    services.spotify.clearRequests();
    // makeAlbum() passes no Spotify uri, so there is no album path to request, even though the
    // type is Spotify.
    const AlbumPtr withoutKey = makeAlbum(QStringLiteral("No key"), kSpotify);
    auto plain = shownPage(withoutKey);
    FakeCatalogueServices::settle();
    EXPECT_EQ(services.spotify.requestCount(), 0);
}

TEST_F(TrackListViewTest, ThePointerHighlightsOneRowAndTheBackButtonTellsTheShell)
{
    const AlbumPtr album = makeAlbum(QStringLiteral("Rows"), kAll, tracksOf(8, kAll));
    auto view = shownPage(album);
    ResultTableView *table = view->trackListTable();
    // Aims 20 below the top of a row 42 high, near its middle: index 3 gives 146, inside 126 to
    // 168. The point is mapped to window coordinates because the moves are sent to the page, which
    // is the window here.
    const auto at = [table](int index) { return table->viewport()->mapTo(table->window(), QPoint(300, index * 42 + 20)); };
    // Passing over row 3 first means the check on every row also proves that the old highlight is
    // taken away when the pointer moves on.
    QtMouseClicks::move(view.get(), at(3));
    QtMouseClicks::move(view.get(), at(5));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(row(*view, i)->highlighted(), i == 5) << i;
    QtMouseClicks::move(view.get(), QPoint(300, 20)); // over the header
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(row(*view, i)->highlighted()) << i;

    QtMouseClicks::click(view->backButton());
    EXPECT_EQ(back.presses, 1);
    // A page without a delegate must take the call quietly, and the fixture's count stays at 1.
    TrackListViewController alone;
    alone.backButtonSelected();
    EXPECT_EQ(back.presses, 1);
}

TEST_F(TrackListViewTest, AReusedRowShowsNoHeartForANonFavouriteUntilHighlighted)
{
    // Created before the toggle so that the favourite is written to the temporary store.
    TemporaryStore store;
    const QList<TrackPtr> favourites = tracksOf(1, kAll);
    // The track becomes a favourite before the page is shown, so the first drawing of the row
    // already has its heart visible.
    CoreDataController::sharedController().toggleFavoriteTrack(favourites[0], ReportEventLocation::Window);
    const AlbumPtr loved = makeAlbum(QStringLiteral("Loved"), kAll, favourites);
    auto view = shownPage(loved);
    TrackListSongCell *first = row(*view, 0);
    ASSERT_FALSE(first->favoriteButton()->isHidden());

    const AlbumPtr other = makeAlbum(QStringLiteral("Other"), kAll, {makeTrack(QStringLiteral("Plain"), kAll, 1)});
    // The same page changes album, so its table can hand the existing cell to the new track.
    view->setAlbum(other);
    view->updateView();
    TrackListSongCell *reused = row(*view, 0);
    // The same pointer proves that the cell was reused. Without this the next checks could pass on
    // a new cell that never had a heart to clear.
    EXPECT_EQ(reused, first);
    EXPECT_FALSE(reused->favoriteButton()->isChecked());
    EXPECT_TRUE(reused->favoriteButton()->isHidden());
    // Calls the hover handler directly, with no pointer events. The heart appears for a track that
    // is not a favourite, so that it can be made one, while its unchecked state was established
    // above.
    view->mouseOverRow(0, view->trackListTable());
    EXPECT_FALSE(reused->favoriteButton()->isHidden());
}

} // namespace
