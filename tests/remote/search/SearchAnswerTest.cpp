// A client's search on its server's library, the link's share: the server's "remoteSearch" case
// hands the term on, the client's "processSearchResults" case builds the answer's items, starts
// their look-ups off the main thread and hands them to the search controller.

#include "model/Album.h"
#include "model/Track.h"
#include "remote/RemoteActionController.h"
#include "remote/RemoteSearchResults.h"
#include "remote/SocketController.h"
#include "support/FakeCatalogueServices.h"
#include "support/LinkMessageReader.h"
#include "support/RecordingRemoteActionTargets.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

// Builds a track dictionary that passes the checks as it is: a key of sixteen upper-case hex
// digits and a numeric duration. Tests spoil or replace single fields from there.
QVariantMap track(const QString &name, qint64 number = 1)
{
    return {{"iTunesPlayKey", QStringLiteral("00000000000000AB")}, {"id", QString("id-" + name)}, {"trackName", name},
            {"albumName", QStringLiteral("Album")}, {"artistName", QStringLiteral("Artist")}, {"duration", qint64(200)},
            {"explicit", false}, {"number", number}};
}

// withTracks set to false leaves the "tracks" key out altogether, which is a different input from
// an empty list.
QVariantMap album(const QString &name, const QVariantList &tracks = {}, bool withTracks = true)
{
    QVariantMap dictionary{{"id", QString("id-" + name)}, {"iTunesPlayKey", QStringLiteral("iTunes")}, {"albumName", name},
                           {"artistName", QStringLiteral("Artist")}};
    if (withTracks)
        dictionary.insert("tracks", tracks);
    return dictionary;
}

// The default of 3 lets the top-level items be looked up on Spotify, as 2 does; 0 and 4 do not.
QVariantMap answer(const QVariantList &tracks, const QVariantList &albums, qint64 sources = 3)
{
    return {{"tracks", tracks}, {"albums", albums}, {"searchTerm", QStringLiteral("moon")}, {"AvailableSources", sources}};
}

// The dictionary is taken by value, so the caller's copy stays intact and one good payload can
// serve many cases. An invalid QVariant removes the key instead of storing an empty value under
// it.
QVariantMap with(QVariantMap dictionary, const QString &key, const QVariant &value)
{
    if (value.isValid())
        dictionary.insert(key, value);
    else
        dictionary.remove(key);
    return dictionary;
}

// Keeps the order of the list, so comparing the result checks the order of the tracks as well as
// which ones are there.
QStringList names(const QList<TrackPtr> &tracks)
{
    QStringList names;
    for (const TrackPtr &track : tracks)
        names << track->name();
    return names;
}

class SearchAnswerTest : public ::testing::Test
{
protected:
    // Look-ups may still be running when a test body ends. TearDown runs before the fixture's
    // members are destroyed, so they finish while the fake services still exist.
    void TearDown() override { FakeCatalogueServices::settle(); }

    // The one call the answer made to the search controller, if any.
    const RecordingRemoteActionTargets::Call *handedOn() const
    {
        // The result points into the recorder's own list, so it must be fetched again after
        // m_targets.clear(). Other recorded calls, such as the question whether the answer is
        // awaited, are passed over.
        for (const auto &call : m_targets.calls()) {
            if (call.operation == QLatin1String("processRemoteSearchResults"))
                return &call;
        }
        return nullptr;
    }

    // Spotify searches made for `name` so far.
    qsizetype spotifySearchesFor(const QString &name) const
    {
        // The name may appear anywhere in the request target, so "Stale" also counts searches for
        // "Stale Album" and "Stale Inner". Callers pass names without spaces, which URL encoding
        // leaves as they are.
        qsizetype count = 0;
        for (const FakeHttpServer::Request &request : m_services.spotify.requests()) {
            if (request.path == QLatin1String("/v1/search") && QString::fromUtf8(request.target).contains(name))
                ++count;
        }
        return count;
    }

    // Declared first and so destroyed last: the services are in place before the recorder is made
    // and remain until it is gone.
    FakeCatalogueServices m_services;
    RecordingRemoteActionTargets m_targets;
};

TEST_F(SearchAnswerTest, TheItemsAreBuiltByTheTrackAndAlbumRules)
{
    // A track with a well-formed Spotify key but no iTunes key; it is left out of the result, so
    // the Spotify key does not stand in for the missing one.
    QVariantMap withSpotifyOnly = with(track("Spotify Only"), "iTunesPlayKey", QVariant());
    withSpotifyOnly.insert("spotifyPlayKey", QStringLiteral("spotify:track:0123456789abcdefABCDEF"));
    // Seven tracks go in and four come out. Besides the Spotify-only one, a duration given as text
    // and a key with lower-case hex digits each cost the track its place, without affecting its
    // neighbours.
    const QVariantList tracks{
        track("First"),
        withSpotifyOnly,
        with(track("Text Duration"), "duration", QStringLiteral("200")),
        with(track("Bad Key"), "iTunesPlayKey", QStringLiteral("00000000000000ab")),
        with(track("Disc Two"), "discNumber", qint64(2)),
        with(track("Long"), "duration", 1e300),
        track("Last"),
    };
    // Six albums go in and five come out: only the one without an artist is dropped. A missing or
    // unusable track list leaves the album with no tracks, and an image address that is a number
    // does not cost the album its place either.
    const QVariantList albums{
        album("Numbered", {track("Three", 3), track("One", 1), track("Two", 2)}),
        with(album("Second Disc"), "discNumber", qint64(2)),
        album("No Tracks", {}, false),
        with(album("No Artist"), "artistName", QVariant()),
        with(album("Bad Tracks", {QStringLiteral("a text")}), "imageURL", qint64(5)),
        // A set whose discs nothing tells apart, as our server lists it: disc by disc.
        album("Pair", {track("Intro", 1), track("Rise", 2), track("Intro Again", 1), track("Fall", 2)}),
    };
    RemoteSearchResults::processSearchResults(answer(tracks, albums), m_targets);

    const auto *call = handedOn();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->payload.value("searchTerm"), QVariant(QStringLiteral("moon")));
    EXPECT_EQ(call->sources.rawValue, 3u);
    EXPECT_EQ(names(call->tracks), (QStringList{"First", "Disc Two", "Long", "Last"}));
    EXPECT_EQ(call->tracks.at(0)->iTunesPlayKey(), QStringLiteral("00000000000000AB"));
    EXPECT_TRUE(call->tracks.at(0)->isTrackType(ItemSourceType::iTunes));
    // The dictionary had no "discNumber", so 1 is the default; the "Disc Two" track after it shows
    // a given number being kept.
    EXPECT_EQ(call->tracks.at(0)->discNumber(), 1u);
    EXPECT_EQ(call->tracks.at(1)->discNumber(), 2u);
    // 1e300 is far beyond an int, so it ends at the largest 32-bit value; the track is kept,
    // unlike the one whose duration was text.
    EXPECT_EQ(call->tracks.at(2)->duration(), 2147483647) << "a peer's duration is clamped";

    // Fatal, because the checks below index up to 4 and would run past the end of a shorter list.
    ASSERT_EQ(call->albums.size(), 5);
    EXPECT_EQ(call->albums.at(0)->name(), QStringLiteral("Numbered"));
    // Sent as 3, 1, 2 and sorted by track number.
    EXPECT_EQ(names(call->albums.at(0)->tracks()), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(call->albums.at(0)->discNumber(), 1u);
    EXPECT_EQ(call->albums.at(1)->discNumber(), 2u);
    EXPECT_TRUE(call->albums.at(2)->tracks().isEmpty());
    EXPECT_EQ(call->albums.at(3)->name(), QStringLiteral("Bad Tracks"));
    EXPECT_TRUE(call->albums.at(3)->tracks().isEmpty());
    EXPECT_TRUE(call->albums.at(0)->isAlbumType(ItemSourceType::iTunes));
    // The numbers run 1, 2, 1, 2, so the order sent is kept. Sorting by number would give Intro,
    // Intro Again, Rise, Fall and mix the two discs.
    EXPECT_EQ(names(call->albums.at(4)->tracks()), (QStringList{"Intro", "Rise", "Intro Again", "Fall"}));
}

// An album's art address is fetched at once when it is an http(s) one; any other stays
// untouched, even one naming a readable picture or our own loopback server.
TEST_F(SearchAnswerTest, OnlyAnHttpArtAddressIsFetched)
{
    FakeHttpServer art;
    art.on("GET", QStringLiteral("/art.png"), FakeHttpServer::Reply::text(pngOfSize(QSize(40, 40)), 200, "image/png"));
    // A real picture is served here too, so a wrongly followed address would show both as a
    // request and as a changed image.
    art.on("GET", QStringLiteral("/other.png"), FakeHttpServer::Reply::text(pngOfSize(QSize(40, 40)), 200, "image/png"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath(QStringLiteral("art.png"));
    {
        // The inner scope closes the file, which flushes the picture to disk before any case names
        // it.
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOfSize(QSize(40, 40)));
    }
    // Host, port and path without a scheme, so that the ftp and the scheme-less case differ only
    // in what is put in front.
    const QString otherAtOurServer = QStringLiteral("127.0.0.1:%1/other.png").arg(art.port());
    const struct {
        const char *label;
        QString address;
        bool fetched;
    } cases[] = {
        {"http", art.url(QStringLiteral("/art.png")).toString(), true},
        {"a local file", QUrl::fromLocalFile(picture).toString(), false},
        {"a system file", QStringLiteral("file:///etc/passwd"), false},
        {"ftp at our server", QStringLiteral("ftp://") + otherAtOurServer, false},
        {"no scheme", QStringLiteral("//") + otherAtOurServer, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Recorded calls and requests are cleared in each round, since the counts below are exact
        // and must belong to this address alone.
        m_targets.clear();
        art.clearRequests();
        RemoteSearchResults::processSearchResults(answer({}, {with(album("Pictured"), "imageURL", c.address)}), m_targets);
        ASSERT_NE(handedOn(), nullptr);
        ASSERT_EQ(handedOn()->albums.size(), 1);
        const AlbumPtr album = handedOn()->albums.first();
        // Read before any event is processed, so the answer can only come from building the album,
        // not from a download that has already ended.
        EXPECT_EQ(album->fetchingImage(), c.fetched) << "decided when the album is built";
        if (c.fetched) {
            // The picture arrives later through the event loop, so the test has to wait for the
            // placeholder to be replaced.
            EXPECT_TRUE(EventWait::until([&] { return !MusicItem::isPlaceholderImage(album->image()); }));
        }
        // Everything under way must end before the requests are counted, or a late unwanted fetch
        // would go unseen.
        FakeCatalogueServices::settle();
        EXPECT_EQ(art.requests("GET", QStringLiteral("/art.png")).size(), c.fetched ? 1 : 0);
        EXPECT_TRUE(art.requests("GET", QStringLiteral("/other.png")).isEmpty());
        EXPECT_EQ(MusicItem::isPlaceholderImage(album->image()), !c.fetched) << "the picture named is not shown";
    }
}

TEST_F(SearchAnswerTest, MalformedOrUnawaitedAnswersBuildNothing)
{
    // Each case spoils one field of this payload, so a refusal can be put down to that field.
    const QVariantMap good = answer({track("First")}, {album("Numbered")});
    // Faults at this level refuse the whole answer: a single number among the tracks is enough. A
    // dictionary with a bad field inside, by contrast, costs only that track or album.
    const struct {
        const char *label;
        QVariantMap payload;
    } cases[] = {
        {"no tracks", with(good, "tracks", QVariant())},
        {"tracks not an array of dictionaries", with(good, "tracks", QVariantList{track("First"), qint64(3)})},
        {"albums a dictionary", with(good, "albums", album("Numbered"))},
        {"no term", with(good, "searchTerm", QVariant())},
        {"sources a text", with(good, "AvailableSources", QStringLiteral("3"))},
        {"negative sources", with(good, "AvailableSources", qint64(-1))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_targets.clear();
        RemoteSearchResults::processSearchResults(c.payload, m_targets);
        // Not even awaitsRemoteSearchResults is recorded, so the payload is checked before the
        // search controller is asked anything.
        EXPECT_TRUE(m_targets.calls().empty());
    }

    // A term the search controller no longer waits for: asked, then nothing is built.
    m_targets.clear();
    m_targets.setAwaitsRemoteSearchResults(false);
    // Sources of 2 would start Spotify searches for the track and the album, and the inner track
    // is searched for with any sources, so finding no search at all means that the answer was
    // dropped before its items were built.
    RemoteSearchResults::processSearchResults(answer({track("Stale")}, {album("Stale Album", {track("Stale Inner")})}, 2),
                                              m_targets);
    // The exact list shows that the controller was asked once and that nothing was handed on
    // afterwards.
    EXPECT_EQ(m_targets.operations(), QStringList{"awaitsRemoteSearchResults"});
    FakeCatalogueServices::settle();
    EXPECT_EQ(spotifySearchesFor("Stale"), 0) << "no look-up for an answer that is dropped";

    // Empty lists are still handed on.
    m_targets.clear();
    // Switched back on explicitly, as the stale case above turned it off on the same recorder.
    m_targets.setAwaitsRemoteSearchResults(true);
    RemoteSearchResults::processSearchResults(answer({}, {}), m_targets);
    ASSERT_NE(handedOn(), nullptr);
    EXPECT_TRUE(handedOn()->tracks.isEmpty());
    EXPECT_TRUE(handedOn()->albums.isEmpty());
}

TEST_F(SearchAnswerTest, OneAnswerTakesAtMostWhatOurServerSends)
{
    // Each list is longer than its limit: 40 tracks, 30 albums and 250 tracks inside one album.
    // What goes beyond the limit is cut off, and the answer itself is still taken.
    QVariantList tracks, albums, albumTracks;
    for (int i = 0; i < 40; ++i)
        tracks << track(QStringLiteral("Track %1").arg(i));
    for (int i = 0; i < 250; ++i)
        albumTracks << track(QStringLiteral("Inner %1").arg(i), i);
    // Only the first album gets the long track list, which is enough to reach the limit per album.
    for (int i = 0; i < 30; ++i)
        albums << album(QStringLiteral("Album %1").arg(i), i == 0 ? albumTracks : QVariantList{});
    RemoteSearchResults::processSearchResults(answer(tracks, albums, 0), m_targets);
    ASSERT_NE(handedOn(), nullptr);
    EXPECT_EQ(handedOn()->tracks.size(), RemoteSearchResults::kMaxTracks);
    // The names count from 0, so "Track 24" as the last one means that the first 25 were kept, in
    // the order sent.
    EXPECT_EQ(handedOn()->tracks.last()->name(), QStringLiteral("Track 24"));
    EXPECT_EQ(handedOn()->albums.size(), RemoteSearchResults::kMaxAlbums);
    EXPECT_EQ(handedOn()->albums.first()->tracks().size(), RemoteSearchResults::kMaxAlbumTracks);
}

TEST_F(SearchAnswerTest, TheServersSourcesDecideTheLookUpsOfTheTopLevelItems)
{
    // Spotify hangs on the bit of value 2: 2 and 3 (2 + 1) have it, 0 and 4 do not.
    const struct {
        qint64 sources;
        bool topLevelSpotify;
    } cases[] = {{0, false}, {2, true}, {4, false}, {3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sources);
        m_targets.clear();
        // Requests to the fake service add up over the rounds, so every name carries its sources
        // value; "TopS2" cannot be mistaken for a search made in the round for 0.
        const QString tag = QStringLiteral("S%1").arg(c.sources);
        RemoteSearchResults::processSearchResults(
            answer({track("Top" + tag)}, {album("Disc" + tag, {track("Inner" + tag)})}, c.sources), m_targets);
        ASSERT_NE(handedOn(), nullptr);
        // The look-ups run in the background, so both "some" and "none" can be told only once they
        // have all ended.
        FakeCatalogueServices::settle();
        EXPECT_EQ(spotifySearchesFor("Top" + tag) > 0, c.topLevelSpotify);
        EXPECT_EQ(spotifySearchesFor("Disc" + tag) > 0, c.topLevelSpotify);
        EXPECT_GT(spotifySearchesFor("Inner" + tag), 0) << "an album's track is looked up whatever the server offers";
    }
}

TEST_F(SearchAnswerTest, AClientsSearchGoesOnWithItsConnectionAndABoundedTerm)
{
    QTcpSocket socket;
    // The socket is never connected. It only gives the client an identity, which the handler must
    // pass on unchanged.
    const LinkClient from = LinkClient::of(&socket);
    // Exactly at the limit and still accepted; the case with one more "a" is the first length
    // refused.
    const QString longest(RemoteSearchResults::kMaxSearchTermLength, QLatin1Char('a'));
    const struct {
        const char *label;
        QVariantMap payload;
        bool handedOn;
    } cases[] = {
        {"term and address", {{"searchTerm", " Moon "}, {"ClientAddress", "::ffff:127.0.0.1"}, {"ClientName", "Attic"}}, true},
        {"empty term", {{"searchTerm", ""}, {"ClientAddress", "127.0.0.1"}}, true},
        {"longest term", {{"searchTerm", longest}, {"ClientAddress", "127.0.0.1"}}, true},
        {"term too long", {{"searchTerm", QString(longest + "a")}, {"ClientAddress", "127.0.0.1"}}, false},
        {"no address", {{"searchTerm", "Moon"}}, false},
        {"term a number", {{"searchTerm", qint64(5)}, {"ClientAddress", "127.0.0.1"}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_targets.clear();
        RemoteSearchResults::remoteSearch(c.payload, from, m_targets);
        if (!c.handedOn) {
            EXPECT_TRUE(m_targets.calls().empty());
            continue;
        }
        ASSERT_EQ(m_targets.operations(), QStringList{"remoteSearchForTerm"});
        // The blanks around " Moon " survive, so nothing is trimmed at this stage.
        EXPECT_EQ(m_targets.calls().front().payload.value("searchTerm"), c.payload.value("searchTerm")) << "unchanged";
        EXPECT_TRUE(m_targets.calls().front().client == from);
    }
}

// Through the dispatcher: an answer from our server link is taken, one from a client of ours
// (the wrong direction) is not; a client's search from an approved client goes on.
TEST_F(SearchAnswerTest, TheDispatcherTakesAnswersFromOurServerAndSearchesFromOurClients)
{
    LinkMessageReader link;
    ASSERT_NO_FATAL_FAILURE(link.connect());
    RemoteActionController &dispatcher = RemoteActionController::sharedController();
    // The link has two ends in this one process: this is the server as our client side sees it,
    // while link.client() is the client as our server side sees it. Direction is tested by passing
    // one or the other.
    const LinkClient server = SocketController::sharedController().socketClient().currentServer();
    ASSERT_FALSE(server.isNull());

    // The wrong direction comes first, while the recorder is still empty, so any call found after
    // it must have come from this message.
    dispatcher.takeAction(QStringLiteral("processSearchResults"), answer({track("First")}, {}), link.client());
    EXPECT_TRUE(m_targets.calls().empty());
    dispatcher.takeAction(QStringLiteral("processSearchResults"), answer({track("First")}, {}), server);
    ASSERT_NE(handedOn(), nullptr);
    EXPECT_EQ(names(handedOn()->tracks), QStringList{"First"});

    m_targets.clear();
    const QVariantMap search{{"searchTerm", QStringLiteral("Moon")}, {"ClientAddress", QStringLiteral("127.0.0.1")}};
    // The same rule the other way round: our server may not search through us, though the payload
    // is the one accepted from the client just below.
    dispatcher.takeAction(QStringLiteral("remoteSearch"), search, server);
    EXPECT_TRUE(m_targets.calls().empty());
    dispatcher.takeAction(QStringLiteral("remoteSearch"), search, link.client());
    ASSERT_EQ(m_targets.operations(), QStringList{"remoteSearchForTerm"});
    EXPECT_TRUE(m_targets.calls().front().client == link.client());
}

// The look-ups an answer starts never hold the main thread: while the Spotify service keeps its
// reply back, an event posted to the main thread is handled.
TEST_F(SearchAnswerTest, TheMainThreadKeepsTurningWhileSpotifyHoldsItsReply)
{
    // The reply waits on this gate. If the test returns early, the destroyed promise makes the
    // future ready as well, so the waiting handler is released at once.
    std::promise<void> gate;
    const std::shared_future<void> opened = gate.get_future().share();
    // Shared and captured by value, since the handler stays with the service and may still write
    // to the flags after this function has returned.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    auto replied = std::make_shared<std::atomic<bool>>(false);
    m_services.spotify.onRequest("GET", QStringLiteral("/v1/search"), [asked, replied, opened](const FakeHttpServer::Request &) {
        asked->store(true);
        opened.wait_for(std::chrono::seconds(10)); // bounded: a test that fails still ends
        replied->store(true);
        return FakeHttpServer::Reply::json("{}", 404);
    });
    RemoteSearchResults::processSearchResults(answer({track("Held")}, {}, 2), m_targets);
    ASSERT_NE(handedOn(), nullptr) << "handed on at once, not after the look-ups";
    // Waiting for the request to arrive makes sure that the check below happens while the reply is
    // really being held back.
    ASSERT_TRUE(EventWait::until([&] { return asked->load(); })) << "the look-up did not start";

    bool handled = false;
    // A zero timer fires only when the main event loop turns, so it stays unhandled for as long as
    // a look-up blocks that thread.
    QTimer::singleShot(0, [&handled] { handled = true; });
    EXPECT_TRUE(EventWait::until([&] { return handled; }));
    // This gives the check above its meaning: had the loop turned only after the handler's ten
    // seconds ran out, the event would be handled too, but the reply would already be marked as
    // sent.
    EXPECT_FALSE(replied->load()) << "the main thread waited for the reply";
    // Opened before TearDown, so that settling the look-ups does not have to sit out the rest of
    // the ten seconds.
    gate.set_value();
}

} // namespace
