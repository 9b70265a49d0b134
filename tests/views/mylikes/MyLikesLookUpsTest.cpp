// The favourites list's rows: icons by the track's services and the available ones, and the
// Spotify look-ups the rows start, against a local fake of the catalogue.

#include "views/cells/RowFixtures.h"

#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "model/ModelQueues.h"
#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/RemotePlayer.h"
#include "remote/RemoteiTunesKeyFetcher.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpotifyAccounts.h"
#include "support/LibraryFixture.h"
#include "support/LinkMessageReader.h"
#include "support/NotificationRecorder.h"
#include "views/cells/MainFavoriteSongCell.h"
#include "views/mylikes/MyLikesPage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using Reply = FakeHttpServer::Reply;
constexpr auto kNone = ItemSourceType::None;

// The local library of this test program, read once before any test runs: one song, which no
// other favourite of these tests matches.
const char kLibraryTracks[] = R"(
		<key>1</key><dict><key>Name</key><string>At Home</string><key>Artist</key><string>Artist</string>
			<key>Album</key><string>Album</string><key>Persistent ID</key><string>00000000000000AB</string></dict>
)";
// The pointer is never read; the registration is what counts. It runs while the program's globals
// are initialised, so it comes before the tests start, and GoogleTest takes ownership of the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment *const kLibraryEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment(kLibraryTracks));

// Builds the catalogue's answer to a track search, holding one track or none. An empty uri stands
// for a miss: the reply keeps its shape but its items array is empty. The id is the last part of
// the uri, so "spotify:track:found" gives "found".
Reply trackSearch(const QString &name, const QString &album, const QString &artist, const QString &uri)
{
    QJsonArray items;
    if (!uri.isEmpty())
        items.append(QJsonObject{{"name", name},
                                 {"album", QJsonObject{{"name", album}}},
                                 {"duration_ms", 215500},
                                 {"id", uri.section(':', -1)},
                                 {"explicit", false},
                                 {"artists", QJsonArray{QJsonObject{{"name", artist}}}},
                                 {"uri", uri},
                                 {"track_number", 1}});
    return Reply::json(QJsonDocument(QJsonObject{{"tracks", QJsonObject{{"items", items}}}}).toJson());
}

// Runs the real view, store and look-up queues against a local server that plays the catalogue. No
// service is available at the start, so a test sets playback.available, before showing the view or
// with a notification after it, to let rows look for keys. The look-ups run on queues, so a test
// calls settle() before it counts requests or reads what they found.
class MyLikesLookUpsTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the server already has its address and the
    // temporary folders exist when they are used here.
    MyLikesLookUpsTest()
    {
        qputenv("TROVINE_HOST_SPOTIFY", server.baseUrl().toString().toUtf8());
        accounts.guard(server);
        // Fresh defaults; the library stays the one read before the tests (kLibraryTracks).
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/defaults.plist")));
        // The path lies in this test's own temporary root and the fixture writes no file there, so
        // the defaults name no other library to read.
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey),
                                           xdg.root() + QStringLiteral("/absent.xml"));
        playback.available = kNone;
    }
    // The controller and the defaults are shared by the whole program, so what a test changed has
    // to be put back here. The members are destroyed only after this body, which means the server
    // and the store are still there for the work that settle() waits for.
    ~MyLikesLookUpsTest() override
    {
        // This has to come first: a look-up that is still running could otherwise store its key
        // after the favourites are cleared, or send its request after the host variable is gone.
        settle();
        CoreDataController::sharedController().set_favoriteTracks(std::nullopt);
        CoreDataController::sharedController().setFavoriteTrackSortAscending(true);
        CoreDataController::sharedController().setFavoriteTrackSortOption(FavoriteTrackSortOptions::TrackName);
        qunsetenv("TROVINE_HOST_SPOTIFY");
        UserDefaults::setStandard(nullptr);
    }

    // Lets every look-up and discovery refresh started so far end and report.
    static void settle()
    {
        // One pass may not be enough. Work that ends on a queue can post events to this thread,
        // and handling them can remake rows and queue new work, so the waits and the drain are
        // repeated.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(ModelQueues::kPlayKeyQueueLabel)));
            EXPECT_TRUE(
                EventWait::untilQueueIdle(QLatin1String(SearchController::kFavoriteRelatedAlbumDispatchQueue)));
            // Drained after both waits, so that the results posted by the work that just ended are
            // delivered in the same round.
            EventWait::drainPosted();
        }
    }

    // Adds a favourite called name, with the same artist and album for all. The store call is a
    // toggle, so the name must not be liked yet: a second call would take the favourite out again.
    static void like(const QString &name, const std::optional<QString> &spotifyKey = std::nullopt)
    {
        CoreDataController &store = CoreDataController::sharedController();
        const std::shared_ptr<Track> track =
            Track::UnknownTrack(name, name, QStringLiteral("Album"), QStringLiteral("Artist"), 0, false, 0);
        store.toggleFavoriteTrack(track, ReportEventLocation::Window);
        if (spotifyKey) {
            // The key goes on the track the store holds, found again through the store, and not on
            // the local one built above. It is set after the toggle has reported its change, so
            // the notification is posted by hand to tell the views.
            store.checkIfTrackExists(*track)->setSpotifyPlayKey(spotifyKey);
            NotificationCenter::defaultCenter().post(
                QLatin1String(CoreDataController::kFavoritesUpdateNotification));
        }
    }


    // Gives null when the view at that row is missing or is another kind of cell, so callers check
    // the result before they use it.
    static MainFavoriteSongCell *row(MyLikesResultsViewController &view, int index)
    {
        return qobject_cast<MainFavoriteSongCell *>(view.favoriteTrackTable()->viewAtRow(index));
    }

    // The rows' track searches (each save of the store also starts a discovery refresh, whose
    // searches are not counted here).
    int searches() const
    {
        // The server is new for each test and keeps its requests to the end, so this is a running
        // total: a test that searches three times, then three times more, expects 3 and then 6.
        int count = 0;
        for (const auto &request : server.requests())
            count += request.target.contains("type=track") ? 1 : 0;
        return count;
    }

    // Every request the fake catalogue got, for failure messages.
    std::string requestTargets() const
    {
        std::string targets;
        for (const auto &request : server.requests())
            targets += request.target.toStdString() + '\n';
        return targets;
    }

    // Members are destroyed in reverse order, so the folders declared first outlast the store, the
    // servers and the playback fixture.
    TemporaryXdgFolders xdg;
    TemporaryStore favourites;
    FakeSpotifyAccounts accounts; // outlives the catalogue it guards
    FakeHttpServer server;
    RecordingPlayRequests playback;
};

TEST_F(MyLikesLookUpsTest, IconsFollowTheTrackAndTheAvailableServices)
{
    auto view = shownMyLikes();
    // Widths are in the order iTunes, Spotify, Rdio: 32 when the track has the service and it is
    // available, otherwise 0. The gaps follow the track's own services instead: in the second case
    // the iTunes icon is hidden, yet the Spotify gap is still 4. The alert is expected when no
    // icon is left, as for a Spotify track while only iTunes is available.
    const struct {
        ItemSourceType types;
        ItemSourceType available;
        qreal widths[3];
        qreal spotifyGap, rdioGap;
        bool alert;
    } rows[] = {
        {kITunes | kSpotify, kITunes | kSpotify, {32, 32, 0}, 4, 0, false},
        {kITunes | kSpotify, kSpotify, {0, 32, 0}, 4, 0, false},
        {kSpotify | kRdio, kAll, {0, 32, 32}, 0, 4, false},
        {kRdio, kRdio, {0, 0, 32}, 0, 0, false},
        {kSpotify, kITunes, {0, 0, 0}, 0, 0, true},
        {kNone, kAll, {0, 0, 0}, 0, 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "types " << r.types.rawValue << " available " << r.available.rawValue);
        playback.available = r.available;
        // No notification is posted in this loop, so the view is told directly, and before the
        // cell is made, because the cell's icons depend on the available services.
        view->updateAvailableSources();
        const std::shared_ptr<Track> track = makeTrack(QStringLiteral("Song"), r.types);
        MainFavoriteSongCell *cell = view->makeTrackCell(track);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->iTunesIconWidthConstraint(), r.widths[0]);
        EXPECT_EQ(cell->spotifyIconWidthConstraint(), r.widths[1]);
        EXPECT_EQ(cell->rdioIconWidthConstraint(), r.widths[2]);
        EXPECT_EQ(cell->spotifyIconSpacingConstraint(), r.spotifyGap);
        EXPECT_EQ(cell->rdioIconSpacingConstraint(), r.rdioGap);
        EXPECT_EQ(!cell->alertIcon()->isHidden(), r.alert);
        EXPECT_TRUE(cell->favoriteButton()->isChecked()) << "the heart is always set here";
    }
}

TEST_F(MyLikesLookUpsTest, AStoredSpotifyKeyIsNeverSearchedFor)
{
    like(QStringLiteral("Kept"), QStringLiteral("spotify:track:kept"));
    auto view = shownMyLikes();
    settle();
    ASSERT_NE(row(*view, 0), nullptr);
    EXPECT_EQ(row(*view, 0)->spotifyIconWidthConstraint(), 0) << "Spotify is off";
    // The change alone reaches no row; the notification that follows makes the view apply it. The
    // row is then fetched again, since a reload may have put another cell in its place.
    playback.available = kSpotify;
    NotificationCenter::defaultCenter().post(
        QLatin1String(PlayerController::kAvailableSourcesChangedNotification));
    settle();
    EXPECT_EQ(row(*view, 0)->spotifyIconWidthConstraint(), 32);
    EXPECT_EQ(searches(), 0);
}

TEST_F(MyLikesLookUpsTest, AFoundKeyShowsItsIconIsStoredAndIsNotSearchedForAgain)
{
    // Name, album and artist equal those that like() gives the favourite, so the result can be
    // taken as the same song.
    server.on("GET", QStringLiteral("/v1/search"),
              trackSearch(QStringLiteral("Found"), QStringLiteral("Album"), QStringLiteral("Artist"),
                          QStringLiteral("spotify:track:found")));
    like(QStringLiteral("Found"));
    playback.available = kSpotify;
    // Created after like(), so the notifications that liking causes are not counted, only those
    // from the showing and the look-up.
    NotificationRecorder updates({QLatin1String(CoreDataController::kFavoritesUpdateNotification)});
    auto view = shownMyLikes();
    settle();
    EXPECT_EQ(searches(), 1);
    EXPECT_EQ(CoreDataController::sharedController().favoriteTracks().at(0)->spotifyPlayKey(),
              QStringLiteral("spotify:track:found"));
    EXPECT_GE(updates.count(QLatin1String(CoreDataController::kFavoritesUpdateNotification)), 1);
    ASSERT_NE(row(*view, 0), nullptr);
    EXPECT_EQ(row(*view, 0)->spotifyIconWidthConstraint(), 32);
    // The key is stored by now, so five connection changes must leave the total at the one search
    // made for the first showing.
    for (int i = 0; i < 5; ++i)
        view->serverConnectionChanged();
    settle();
    EXPECT_EQ(searches(), 1);
}

TEST_F(MyLikesLookUpsTest, ABurstOfReloadsSearchesOncePerFavourite)
{
    // An empty uri makes each search a miss, so no key is ever stored and only the view's memory
    // of its look-ups can hold back a repeat.
    server.on("GET", QStringLiteral("/v1/search"), trackSearch({}, {}, {}, {}));
    for (const char *name : {"One", "Two", "Three"})
        like(QLatin1String(name));
    playback.available = kSpotify;
    auto view = shownMyLikes();
    for (int i = 0; i < 10; ++i) {
        NotificationCenter::defaultCenter().post(QLatin1String(CoreDataController::kFavoritesUpdateNotification));
        // Settles at 0, 3, 6 and 9, so some reloads arrive while look-ups may be running and
        // others after they have ended. Both must leave the total at 3, one for each favourite.
        if (i % 3 == 0)
            settle(); // the look-ups of the first rows end meanwhile: their misses wait all the same
    }
    settle();
    EXPECT_EQ(searches(), 3) << requestTargets();
    // A miss is tried again at the next showing.
    view->hide();
    view->show();
    settle();
    EXPECT_EQ(searches(), 6);
}

// Every time the table makes the library song's row again, the row keeps the local icon the
// look-up found: after a save of the store, after a sort, after the row scrolled away and back.
TEST_F(MyLikesLookUpsTest, ALocalSongKeepsItsIconWheneverItsRowIsMadeAgain)
{
    // "At Home" sorts before the forty songs, so it starts in the first row. With 41 rows the list
    // is taller than the 600 pixel view, which lets a row scroll out of sight. The numbers are
    // padded to two digits so that order by name is also order by number.
    like(QStringLiteral("At Home"));
    for (int i = 0; i < 40; ++i)
        like(QStringLiteral("Song %1").arg(i, 2, 10, QLatin1Char('0')));
    playback.available = ItemSourceType::iTunes;
    auto view = shownMyLikes();
    settle();

    // The row showing the library song now, wherever the sort put it.
    const auto localRow = [&]() -> MainFavoriteSongCell * {
        // Only the rows that exist at the moment are searched, so null means that the song is
        // scrolled out of view, which the last step relies on.
        for (int index : view->favoriteTrackTable()->realisedRows()) {
            if (MainFavoriteSongCell *cell = row(*view, index);
                cell && cell->trackName()->text() == QLatin1String("At Home"))
                return cell;
        }
        return nullptr;
    };
    const auto expectLocalIcon = [&](const char *after) {
        SCOPED_TRACE(after);
        MainFavoriteSongCell *cell = localRow();
        // A fatal assertion leaves only this lambda, not the test, so the later steps still run;
        // the trace above tells which step failed.
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->iTunesIconWidthConstraint(), 32);
        EXPECT_TRUE(cell->alertIcon()->isHidden());
        for (int index : view->favoriteTrackTable()->realisedRows()) {
            if (MainFavoriteSongCell *other = row(*view, index); other && other != cell) {
                EXPECT_EQ(other->iTunesIconWidthConstraint(), 0) << "a song not in the library has no local icon";
            }
        }
    };
    expectLocalIcon("the first showing");

    like(QStringLiteral("Song 40"));
    settle();
    expectLocalIcon("a favourite saved");

    // The list is already sorted by name, so choosing the name again reverses it.
    view->searchHeaderNameSelected(); // the order reverses: the song is now last
    settle();
    QScrollBar *bar = view->scrollView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    expectLocalIcon("a sort, and scrolled to it");

    bar->setValue(0);
    // Proves that the row was really dropped; without this, the last check could pass on a cell
    // that had never been made again.
    ASSERT_EQ(localRow(), nullptr) << "the row is out of view";
    bar->setValue(bar->maximum());
    settle();
    expectLocalIcon("scrolled away and back");
}

TEST_F(MyLikesLookUpsTest, LinkedTheServerIsAskedOnceForEachFavouritesITunesKey)
{
    LinkMessageReader link;
    ASSERT_NO_FATAL_FAILURE(link.connect());
    // The fetcher is shared by the program and remembers what it asked for. It is emptied before
    // the rows are made, so that nothing left from another test holds back a request.
    RemoteiTunesKeyFetcher::sharedFetcher().removeAllReferences();
    PlayerController::sharedController().setRemotePlayer(std::make_shared<RemotePlayer>());
    for (const char *name : {"One", "Two"})
        like(QLatin1String(name));
    auto view = shownMyLikes();
    // Five reloads of two rows could ask ten times more, but the list below must still hold two
    // names.
    for (int i = 0; i < 5; ++i)
        NotificationCenter::defaultCenter().post(QLatin1String(CoreDataController::kFavoritesUpdateNotification));
    settle();

    QStringList asked;
    for (const QVariantMap &message : link.messages()) {
        if (message.value(QStringLiteral("action")).toString() != QLatin1String("remoteSearchiTunesForTrack"))
            continue;
        asked << message.value(QStringLiteral("payload"))
                     .toMap()
                     .value(QStringLiteral("trackDictionary"))
                     .toMap()
                     .value(QStringLiteral("trackName"))
                     .toString();
    }
    // The messages may come in either order, so they are sorted first. Comparing whole lists also
    // catches repeats, as a second request for "One" would make three entries.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(searches(), 0) << "nothing asked of Spotify while it is not available";

    // The controller outlives this test, so the link is taken away again; the next test would
    // otherwise start linked.
    PlayerController::sharedController().setRemotePlayer(nullptr);
    RemoteiTunesKeyFetcher::sharedFetcher().removeAllReferences();
}

} // namespace
