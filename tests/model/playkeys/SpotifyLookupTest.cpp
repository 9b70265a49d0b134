/*
 * Checks how albums and tracks find their Spotify key, using a local HTTP server in place of the
 * service. The fixture points the program at that server and at settings of its own, and a test
 * lays out the replies before it calls getSpotifyPlayKey. An album needs a search and then the
 * record of each candidate of the same name, while a track is settled from the search reply alone.
 * The requests are done when the call returns, but the item changes through work posted to the
 * main thread, so tests let that work run before they read the key.
 */
#include "CountingDelegate.h"

#include "app/LocalStoreStack.h"
#include "model/Album.h"
#include "model/Artist.h"
#include "model/CoreDataController.h"
#include "model/Favorite.h"
#include "model/ModelQueues.h"
#include "model/SpotifyWebAPI.h"
#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/ObjectContextProvider.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpotifyAccounts.h"
#include "support/TemporaryXdgFolders.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using Reply = FakeHttpServer::Reply;

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds one entry of an album search reply. Without an image address the images member is left
// out altogether, not sent as an empty list.
QJsonObject albumCandidate(const QString &name, const QString &id, const QString &uri, const QString &imageURL = QString())
{
    QJsonObject candidate{{"name", name}, {"id", id}, {"uri", uri}};
    if (!imageURL.isEmpty())
        candidate.insert("images", QJsonArray{QJsonObject{{"url", imageURL}}});
    return candidate;
}

Reply albumSearch(const QJsonArray &items)
{
    return Reply::json(json({{"albums", QJsonObject{{"items", items}}}}));
}

// Builds an album's own record. The wanted artist comes first and a second one follows, so a match
// must not depend on the album having a single artist.
Reply albumRecord(const QString &artist)
{
    return Reply::json(json({{"artists", QJsonArray{QJsonObject{{"name", artist}}, QJsonObject{{"name", "Second"}}}}}));
}

// Builds a complete entry of a track search reply, which tests then strip or spoil. The id is the
// part of the uri after its last colon, so spotify:track:third gives third.
QJsonObject trackItem(const QString &name, const QString &album, const QString &artist, const QString &uri)
{
    return QJsonObject{{"name", name},
                       {"album", QJsonObject{{"name", album}}},
                       {"duration_ms", 215500},
                       {"id", uri.section(':', -1)},
                       {"explicit", true},
                       {"artists", QJsonArray{QJsonObject{{"name", artist}}}},
                       {"uri", uri},
                       {"track_number", 3}};
}

Reply trackSearch(const QJsonArray &items)
{
    return Reply::json(json({{"tracks", QJsonObject{{"items", items}}}}));
}

class SpotifyLookUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable belongs to the whole process, so TearDown removes it again; a later test
        // would otherwise inherit the address of a server that is gone.
        qputenv("TROVINE_HOST_SPOTIFY", server.baseUrl().toString().toUtf8());
        accounts.guard(server);
        // Settings in a folder of the test's own, naming a library that does not exist: the
        // iTunes look-ups that getPlayKeys runs find nothing and touch no real library.
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/defaults.plist")));
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), xdg.root() + QStringLiteral("/absent.xml"));
        // Searches carry the country code, so the expected targets are built from the value the
        // program holds and not from a fixed one.
        market = SearchController::sharedController().kCountryCode;
    }
    void TearDown() override
    {
        // Runs what is still posted while the server, the settings and their folder exist; the
        // fixture's members are destroyed only after TearDown.
        EventWait::drainPosted();
        qunsetenv("TROVINE_HOST_SPOTIFY");
        UserDefaults::setStandard(nullptr);
    }
    // The term goes in as it stands, so callers pass it already percent-encoded, as in
    // Album%20Artist.
    QByteArray searchTarget(const QString &term, const char *type) const
    {
        return "/v1/search?q=" + term.toUtf8() + "&type=" + type + "&market=" + market.toUtf8();
    }
    // Lists the targets as they were sent, in order and with their encoding kept, so a test can
    // check both the sequence and the escaping.
    QList<QByteArray> targets() const
    {
        QList<QByteArray> result;
        for (const auto &request : server.requests())
            result.append(request.target);
        return result;
    }

    TemporaryXdgFolders xdg;
    FakeSpotifyAccounts accounts; // outlives the catalogue it guards
    FakeHttpServer server;
    QString market;
};

TEST_F(SpotifyLookUp, AlbumTwoMatchesKeepTheLastAndEachTellsTheDelegate)
{
    // Names and artists are compared without regard to case, so both candidates match. Each match
    // stores its key in turn: spotify:album:1 is written first and spotify:album:2 replaces it,
    // which gives two delegate calls.
    server.on("GET", QStringLiteral("/v1/search"),
              albumSearch({albumCandidate("Album", "a1", "spotify:album:1"), albumCandidate("ALBUM", "a2", "spotify:album:2")}));
    server.on("GET", QStringLiteral("/v1/albums/a1"), albumRecord("Artist"));
    server.on("GET", QStringLiteral("/v1/albums/a2"), albumRecord("artist"));
    const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Album"), QStringLiteral("Artist"));
    CountingDelegate delegate;
    album->setDelegate(&delegate);

    album->getSpotifyPlayKey();
    // An album's search term is its title and its artist with a space between. The records are
    // then asked for in the order of the reply, and this check needs no wait because the requests
    // are made within the call.
    EXPECT_EQ(targets(), QList<QByteArray>({searchTarget("Album%20Artist", "album"), "/v1/albums/a1", "/v1/albums/a2"}));
    for (const auto &request : server.requests()) {
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer token-1"));
        EXPECT_EQ(request.method, "GET");
    }
    EventWait::drainPosted();
    EXPECT_EQ(album->spotifyPlayKey(), QStringLiteral("spotify:album:2"));
    EXPECT_EQ(album->sourceType(), ItemSourceType::iTunes | ItemSourceType::Spotify);
    EXPECT_EQ(delegate.calls, 2);
    EXPECT_EQ(album->imageURL(), std::nullopt) << "the placeholder counts as art";
}

TEST_F(SpotifyLookUp, AlbumCandidatesAreSkippedOneByOne)
{
    // In order: another edition (no album request), a candidate without id, one whose album
    // request fails, one whose record names another artist, one whose record is no JSON, and
    // the one that matches.
    server.on("GET", QStringLiteral("/v1/search"),
              albumSearch({albumCandidate("Album (Deluxe)", "deluxe", "spotify:album:deluxe"),
                           QJsonObject{{"name", "Album"}, {"uri", "spotify:album:noid"}},
                           QJsonValue("not an object"),
                           albumCandidate("Album", "fails", "spotify:album:fails"),
                           albumCandidate("Album", "other", "spotify:album:other"),
                           albumCandidate("Album", "html", "spotify:album:html"),
                           albumCandidate("album", "good", "spotify:album:good")}));
    server.on("GET", QStringLiteral("/v1/albums/fails"), Reply::text("", 500));
    server.on("GET", QStringLiteral("/v1/albums/other"), albumRecord("Someone Else"));
    server.on("GET", QStringLiteral("/v1/albums/html"), Reply::text("<html>", 200, "text/html"));
    server.on("GET", QStringLiteral("/v1/albums/good"), albumRecord("ARTIST"));
    const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Album"), QStringLiteral("Artist"));

    album->getSpotifyPlayKey();
    EventWait::drainPosted();
    EXPECT_EQ(album->spotifyPlayKey(), QStringLiteral("spotify:album:good"));
    // The Deluxe edition drops out on its name, before a record is requested. The failing record
    // is asked for once, without a retry, and does not keep the later candidates from being tried.
    EXPECT_TRUE(server.requests("GET", QStringLiteral("/v1/albums/deluxe")).isEmpty());
    EXPECT_EQ(server.requests("GET", QStringLiteral("/v1/albums/fails")).size(), 1);
    EXPECT_EQ(server.requests("GET", QStringLiteral("/v1/albums/good")).size(), 1);
}

TEST_F(SpotifyLookUp, AlbumWithoutArtAdoptsTheCandidatesImage)
{
    server.on("GET", QStringLiteral("/art.png"), [] {
        Reply reply;
        reply.body = pngBytes({64, 64});
        return reply;
    }());
    const QString art = server.url(QStringLiteral("/art.png")).toString();
    server.on("GET", QStringLiteral("/v1/search"), albumSearch({albumCandidate("Album", "a1", "spotify:album:1", art)}));
    server.on("GET", QStringLiteral("/v1/albums/a1"), albumRecord("Artist"));
    const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Album"), QStringLiteral("Artist"),
                                              std::nullopt, false);
    // A null image takes away the placeholder, which would count as art and keep the candidate's
    // address from being adopted.
    album->setImage(QImage()); // neither art nor address

    album->getSpotifyPlayKey();
    EventWait::drainPosted();
    EXPECT_EQ(album->imageURL(), art);
    // The address is in place once the posted work has run, but the picture itself still has to be
    // downloaded, so it is waited for separately.
    ASSERT_TRUE(EventWait::until([&] { return !album->image().isNull(); }));
    // The server sends 64 by 64 pixels, so the album holds a scaled picture and not the download
    // as it came.
    EXPECT_EQ(album->image().size(), QSize(176, 176));
}

TEST_F(SpotifyLookUp, ReplyIdReachesTheServerAsOneEncodedSegment)
{
    // Each row pairs an id with the target as sent and with the decoded path under which the
    // server finds the reply. The slash in ../x?y becomes %2F and the question mark %3F, so the id
    // stays one segment. A percent sign is encoded too: the id %2F goes out as %252F and decodes
    // to %2F again, not to a slash.
    const struct {
        QString id;
        QByteArray target;
        QString path;
    } cases[] = {
        {QStringLiteral("../x?y"), "/v1/albums/..%2Fx%3Fy", QStringLiteral("/v1/albums/../x?y")},
        {QStringLiteral("a/b#c"), "/v1/albums/a%2Fb%23c", QStringLiteral("/v1/albums/a/b#c")},
        {QStringLiteral("%2F"), "/v1/albums/%252F", QStringLiteral("/v1/albums/%2F")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.id));
        // Forgets the requests of the row before, so that the count of 2 and index 1, the record
        // request after the search, belong to this row.
        server.clearRequests();
        server.on("GET", QStringLiteral("/v1/search"), albumSearch({albumCandidate("Album", c.id, "spotify:album:odd")}));
        server.on("GET", c.path, albumRecord("Artist"));
        const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Album"), QStringLiteral("Artist"));
        album->getSpotifyPlayKey();
        EventWait::drainPosted();
        ASSERT_EQ(server.requestCount(), 2);
        EXPECT_EQ(server.requests()[1].target, c.target);
        EXPECT_EQ(server.requests()[1].path, c.path);
        EXPECT_EQ(album->spotifyPlayKey(), QStringLiteral("spotify:album:odd"));
    }
    // A dot segment cannot be sent as an id at all.
    server.clearRequests();
    // Percent-encoding leaves dots unchanged, so this id would reach the address as a
    // parent-folder step. The look-up stops after the search, which is the one request counted.
    server.on("GET", QStringLiteral("/v1/search"), albumSearch({albumCandidate("Album", "..", "spotify:album:dots")}));
    const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Album"), QStringLiteral("Artist"));
    album->getSpotifyPlayKey();
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(SpotifyLookUp, UnusableRepliesChangeNothing)
{
    // Each row breaks the reply at another level: a body that does not parse, a missing or
    // mistyped list, a candidate whose name is a number. In each case the look-up ends without a
    // key and without a word to the delegate.
    const struct {
        const char *name;
        Reply reply;
    } cases[] = {
        {"not JSON", Reply::text("<html>busy</html>")},
        {"empty body", Reply::text("", 503)},
        {"albums missing", Reply::json(R"({"tracks": {"items": []}})")},
        {"items not a list", Reply::json(R"({"albums": {"items": {"name": "Album"}}})")},
        {"items empty", Reply::json(R"({"albums": {"items": []}})")},
        {"members of other types", Reply::json(R"({"albums": {"items": [{"name": 5, "id": "a", "uri": "u"},
                                                                          {"name": "Album", "id": ["a"], "uri": "u"}]}})")},
        {"a JSON list", Reply::json(R"([1, 2])")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", QStringLiteral("/v1/search"), c.reply);
        const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Album"), QStringLiteral("Artist"));
        CountingDelegate delegate;
        album->setDelegate(&delegate);
        album->getSpotifyPlayKey();
        // Posted work must run before the checks, or a late change would go unseen and the
        // delegate count of 0 would prove nothing.
        EventWait::drainPosted();
        EXPECT_EQ(album->spotifyPlayKey(), std::nullopt);
        EXPECT_EQ(delegate.calls, 0);
    }
    // The id a stands in the row of wrong types, once beside a numeric name and once inside a
    // list, and neither may lead to a record request. Requests are not cleared between rows, so
    // one check after the loop covers them all.
    EXPECT_TRUE(server.requests("GET", QStringLiteral("/v1/albums/a")).isEmpty());
}

TEST_F(SpotifyLookUp, NoRequestWhenTheServiceIsKnownOrTheAddressIsRefused)
{
    // Made as a Spotify album, it already has the service, so there is nothing to ask for. The
    // same holds for the track below.
    const AlbumPtr known = Album::SpotifyAlbum(QStringLiteral("id"), QStringLiteral("spotify:album:k"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"));
    known->getSpotifyPlayKey();
    const TrackPtr knownTrack = Track::SpotifyTrack(QStringLiteral("id"), QStringLiteral("spotify:track:k"), QStringLiteral("Song"),
                                                    QStringLiteral("Album"), QStringLiteral("Artist"), 1000, false, 1);
    knownTrack->getSpotifyPlayKey();
    // A tab survives the term's cleaning, and no address may hold one.
    const TrackPtr tabbed = Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Tab\there"), QStringLiteral("Album"),
                                                QStringLiteral("Artist"), 1, false, 1);
    tabbed->getSpotifyPlayKey();
    // One count covers the three calls, and it can be read at once because a request would have
    // been made before getSpotifyPlayKey returned.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(SpotifyLookUp, LookUpsIgnoreCachedAnswers)
{
    // Every answer may be cached for an hour, yet each look-up asks the service anew: a key
    // found a minute ago may be gone, and one that was missing may have come.
    const FakeHttpServer::Headers cacheable = {{"Cache-Control", "public, max-age=3600"}};
    Reply search = albumSearch({albumCandidate("Album", "a1", "spotify:album:1")});
    search.headers.append(cacheable);
    Reply record = albumRecord("Artist");
    record.headers.append(cacheable);
    server.on("GET", QStringLiteral("/v1/search"), search);
    server.on("GET", QStringLiteral("/v1/albums/a1"), record);

    // Each round needs a new album: the first one has its key by then and would send no request,
    // cached answer or not.
    for (int round = 0; round < 2; ++round) {
        const AlbumPtr album = Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Album"), QStringLiteral("Artist"));
        album->getSpotifyPlayKey();
        EventWait::drainPosted();
        EXPECT_EQ(album->spotifyPlayKey(), QStringLiteral("spotify:album:1"));
    }
    EXPECT_EQ(server.requests("GET", QStringLiteral("/v1/search")).size(), 2);
    EXPECT_EQ(server.requests("GET", QStringLiteral("/v1/albums/a1")).size(), 2);
}

TEST_F(SpotifyLookUp, TrackTakesTheFirstEqualItemAndSkipsIncompleteOnes)
{
    // The first entry fails on its album and the second on its missing track number. The third
    // matches although its case differs, and it ends the search, so the exact fourth entry is not
    // used. Albums differ here, as their last match wins.
    QJsonObject withoutNumber = trackItem("Song", "Album", "Artist", "spotify:track:nonumber");
    withoutNumber.remove("track_number");
    server.on("GET", QStringLiteral("/v1/search"),
              trackSearch({trackItem("Song", "Other Album", "Artist", "spotify:track:other"), withoutNumber,
                           trackItem("SONG", "album", "ARTIST", "spotify:track:third"),
                           trackItem("Song", "Album", "Artist", "spotify:track:fourth")}));
    const TrackPtr track = Track::iTunesTrack(QStringLiteral("id"), QStringLiteral("00000000000000AB"), QStringLiteral("Song"),
                                              QStringLiteral("Album"), QStringLiteral("Artist"), 215, false, 3);
    // Sets the key alone; the source set checked below does not gain Rdio from it. A Spotify match
    // must leave this key, the iTunes key and the image address as they are.
    track->setRdioPlayKey(QStringLiteral("t42"));
    track->setShouldFetchImage(false);
    track->setImageURL(QStringLiteral("http://127.0.0.1:9/kept.png"));
    CountingDelegate delegate;
    track->setDelegate(&delegate);

    track->getSpotifyPlayKey();
    // A track is searched by its title alone, without the artist that an album's term includes,
    // and no second request follows.
    EXPECT_EQ(targets(), QList<QByteArray>({searchTarget("Song", "track")}));
    EventWait::drainPosted();
    EXPECT_EQ(track->spotifyPlayKey(), QStringLiteral("spotify:track:third"));
    EXPECT_EQ(track->sourceType(), ItemSourceType::iTunes | ItemSourceType::Spotify);
    EXPECT_EQ(track->iTunesPlayKey(), QStringLiteral("00000000000000AB"));
    EXPECT_EQ(track->rdioPlayKey(), QStringLiteral("t42"));
    EXPECT_EQ(track->imageURL(), QStringLiteral("http://127.0.0.1:9/kept.png"));
    // Only a lower bound is checked, so a track may report one match to its delegate more than
    // once.
    EXPECT_GE(delegate.calls, 1);
}

TEST_F(SpotifyLookUp, TrackItemsLackingARequiredMemberAreSkipped)
{
    // Each row alters one member of a complete entry, and accepted tells whether the entry may
    // still give a key. Types are strict: 215.5, the text 215500 and a Boolean are refused as
    // numbers, not converted. Of the members spoiled here, the explicit flag is the one that may
    // be missing.
    const struct {
        const char *name;
        std::function<void(QJsonObject &)> spoil;
        bool accepted;
    } cases[] = {
        {"complete", [](QJsonObject &) {}, true},
        {"no explicit flag", [](QJsonObject &i) { i.remove("explicit"); }, true},
        {"no name", [](QJsonObject &i) { i.remove("name"); }, false},
        {"album without name", [](QJsonObject &i) { i["album"] = QJsonObject{{"title", "Album"}}; }, false},
        {"duration as text", [](QJsonObject &i) { i["duration_ms"] = "215500"; }, false},
        {"duration with fraction", [](QJsonObject &i) { i["duration_ms"] = 215.5; }, false},
        {"id as number", [](QJsonObject &i) { i["id"] = 7; }, false},
        {"no artists", [](QJsonObject &i) { i["artists"] = QJsonArray(); }, false},
        {"artist without name", [](QJsonObject &i) { i["artists"] = QJsonArray{QJsonObject{{"id", "x"}}}; }, false},
        {"no uri", [](QJsonObject &i) { i.remove("uri"); }, false},
        {"track number as Boolean", [](QJsonObject &i) { i["track_number"] = true; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject item = trackItem("Song", "Album", "Artist", "spotify:track:1");
        c.spoil(item);
        // The number 42 comes first, so an entry that is no object must be passed over without
        // ending the search; otherwise the complete row would find nothing.
        server.on("GET", QStringLiteral("/v1/search"), trackSearch({QJsonValue(42), item}));
        // The values 1, false and 1 disagree with the entry's duration, explicit flag and track
        // number, yet the complete row is accepted. Those members play no part in the comparison,
        // even where they are required.
        const TrackPtr track = Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Song"), QStringLiteral("Album"),
                                                   QStringLiteral("Artist"), 1, false, 1);
        track->getSpotifyPlayKey();
        EventWait::drainPosted();
        EXPECT_EQ(track->spotifyPlayKey().has_value(), c.accepted);
        EXPECT_EQ(track->isTrackType(ItemSourceType::Spotify), c.accepted);
    }
}

TEST_F(SpotifyLookUp, TrackTitleIsSearchedCleanedButComparedInFull)
{
    server.on("GET", QStringLiteral("/v1/search"), trackSearch({trackItem("Rock & Roll #1", "Album", "Artist", "spotify:track:rr")}));
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Rock & Roll #1"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), 1, false, 1);
    track->getSpotifyPlayKey();
    EventWait::drainPosted();
    // Cleaning drops the ampersand and the hash sign but keeps the spaces around them, so Rock &
    // Roll #1 is sent as Rock, two spaces, Roll 1. The reply is still compared with the full
    // title, or the entry would not match.
    EXPECT_EQ(targets(), QList<QByteArray>({searchTarget("Rock%20%20Roll%201", "track")}));
    EXPECT_EQ(track->spotifyPlayKey(), QStringLiteral("spotify:track:rr"));
}

TEST_F(SpotifyLookUp, TrackLookUpGivesUpAfterItsTimeOut)
{
    Reply silent;
    // The server takes the request but holds the body back, so the look-up can end only through
    // its time-out.
    silent.bodyWithheld = true;
    silent.body = "{}";
    server.on("GET", QStringLiteral("/v1/search"), silent);
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("id"), QStringLiteral("Song"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), 1, false, 1);
    // The program waits the catalogue's 15 seconds; the test waits a shorter time-out out.
    const int shipped = SpotifyWebAPI::lookUpTimeoutMs();
    EXPECT_EQ(shipped, int(kSearchTimeoutInterval * 1000));
    constexpr int kTimeoutMs = 1500;
    SpotifyWebAPI::setLookUpTimeoutMs(kTimeoutMs);
    QElapsedTimer timer;
    timer.start();
    // The call blocks until the look-up is over, so the timer around it measures the whole wait.
    track->getSpotifyPlayKey();
    const qint64 elapsed = timer.elapsed();
    // The time-out is shared by the whole program, so the shipped value is put back before any
    // check can end the test.
    SpotifyWebAPI::setLookUpTimeoutMs(shipped);
    EventWait::drainPosted();
    // Allows the request to end up to 250 ms early. Together with the check below, a run between
    // 1250 and 9500 ms passes.
    EXPECT_GE(elapsed, kTimeoutMs - 250);
    // Generous above: the first request of a run also sets the client up, which the time-out
    // does not cover; still far below the shipped 15 seconds and the client's default.
    EXPECT_LT(elapsed, kTimeoutMs + 8000) << "the request must end at the look-up's time-out";
    EXPECT_EQ(server.requestCount(), 1) << "no retry";
    EXPECT_EQ(track->spotifyPlayKey(), std::nullopt);
    EXPECT_EQ(track->sourceType(), ItemSourceType::None);
}

TEST_F(SpotifyLookUp, FoundKeyIsWrittenIntoTheStoredFavourite)
{
    auto stack = std::make_unique<LocalStoreStack>();
    // The store works through the application's stack, so the stack is installed before the
    // controller is used.
    ObjectContextProvider::setApplication(stack.get());
    CoreDataController &store = CoreDataController::sharedController();

    const TrackPtr track = Track::iTunesTrack(QStringLiteral("id"), QStringLiteral("00000000000000AB"), QStringLiteral("Song"),
                                              QStringLiteral("Album"), QStringLiteral("Artist"), 215, false, 3);
    // The store does not hold this track yet, so the toggle adds it. The favourite starts with the
    // iTunes key and no Spotify key.
    store.toggleFavoriteTrack(track, ReportEventLocation::Window);
    const FavoritePtr favorite = store.checkIfTrackExists(*track);
    ASSERT_NE(favorite, nullptr);
    EXPECT_EQ(favorite->spotifyPlayKey(), std::nullopt);
    // This link is what carries a found key on to the store.
    track->setFavorite(favorite);
    // A track without favourite leaves the store alone.
    const TrackPtr other = Track::UnknownTrack(QStringLiteral("id2"), QStringLiteral("Song"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), 1, false, 1);

    server.on("GET", QStringLiteral("/v1/search"), trackSearch({trackItem("Song", "Album", "Artist", "spotify:track:fav")}));
    track->getSpotifyPlayKey();
    other->getSpotifyPlayKey();
    EventWait::drainPosted();
    EXPECT_EQ(track->spotifyPlayKey(), QStringLiteral("spotify:track:fav"));
    // Asks the store again instead of relying on the favourite fetched before the look-up.
    const FavoritePtr stored = store.checkIfTrackExists(*track);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->spotifyPlayKey(), QStringLiteral("spotify:track:fav"));
    EXPECT_EQ(stored->iTunesPlayKey(), QStringLiteral("00000000000000AB"));

    // Let the work the save queued finish while the store stands.
    EXPECT_TRUE(EventWait::untilQueueIdle(QLatin1String(SearchController::kFavoriteRelatedAlbumDispatchQueue)));
    EventWait::drainPosted();
    // The pointer is cleared before the stack is destroyed, so the provider is not left with a
    // stack that is gone.
    ObjectContextProvider::setApplication(nullptr);
    stack.reset();
}

TEST_F(SpotifyLookUp, PlainItemsAndArtistsGainNoService)
{
    // The service would answer an album or a track of these names; items of other kinds do
    // not ask it.
    server.on("GET", QStringLiteral("/v1/search"), albumSearch({albumCandidate("Name", "a1", "spotify:album:1")}));
    server.on("GET", QStringLiteral("/v1/albums/a1"), albumRecord("Name"));
    const MusicItemPtr items[] = {
        MusicItem::create(ItemSourceType::None, QStringLiteral("id"), QStringLiteral("Name")),
        MusicItem::create(ItemSourceType::Pandora, QStringLiteral("id"), QStringLiteral("Name")),
        Artist::create(QStringLiteral("id"), QStringLiteral("Name"), std::nullopt, ItemSourceType::None),
    };
    for (const MusicItemPtr &item : items) {
        const ItemSourceType before = item->sourceType();
        CountingDelegate delegate;
        item->setDelegate(&delegate);
        // The two calls cover both ways in: getPlayKeys puts its look-ups on the queue, while
        // getRemotePlayKeys runs them within the call.
        item->getPlayKeys();
        item->getRemotePlayKeys(ItemSourceType::Spotify | ItemSourceType::Rdio);
        std::atomic<bool> ran{false};
        // Runs behind the item's task on the same serial queue. Once it is seen, that task is over
        // and the unchanged sources mean something.
        ModelQueues::kPlayKeyQueue().async([&ran] { ran = true; });
        ASSERT_TRUE(EventWait::until([&ran] { return ran.load(); }));
        EventWait::drainPosted();
        EXPECT_EQ(item->sourceType(), before);
        EXPECT_EQ(delegate.calls, 0);
        // The delegate ends with this round while the item lives on in the array, so the item must
        // let go of it first.
        item->clearDelegate();
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(SpotifyLookUp, LookUpsOnThePlayKeyQueueCompleteTheItem)
{
    server.on("GET", QStringLiteral("/v1/search"), trackSearch({trackItem("Song", "Album", "Artist", "spotify:track:q")}));
    // An Rdio track lacks iTunes and Spotify, so its task tries the iTunes look-up first, finds
    // nothing and goes on to Spotify.
    const TrackPtr track = Track::RdioTrack(QStringLiteral("id"), QStringLiteral("t1"), QStringLiteral("Song"), QStringLiteral("Album"),
                                            QStringLiteral("Artist"), 215, false, 3);
    CountingDelegate delegate;
    track->setDelegate(&delegate);
    // The track is in no library this test gives the controller: only Spotify is found.
    track->getPlayKeys();
    // The look-up runs on the queue's thread and the test cannot tell when it ends, so it waits
    // for the key itself.
    ASSERT_TRUE(EventWait::until([&] { return track->spotifyPlayKey().has_value(); }));
    EXPECT_EQ(track->spotifyPlayKey(), QStringLiteral("spotify:track:q"));
    EXPECT_TRUE(track->isTrackType(ItemSourceType::Rdio | ItemSourceType::Spotify));
    // A delegate told before the change would have seen Rdio alone, and the two sets would differ.
    EXPECT_EQ(delegate.lastSources, track->sourceType()) << "the delegate ran after the change, on the main thread";
}

} // namespace
