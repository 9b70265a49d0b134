/*
 * Checks how requests for iTunes keys are sent over the link, wait in the fetcher's pending lists
 * and are matched with the answers. A test asks for tracks or albums first, then hands an answer
 * payload directly to the fetcher and looks at the objects, the pending counts and the messages
 * read from `link`. The fetcher and the player controller are shared by the whole program, so the
 * fixture empties the lists before and after each test and removes the remote player afterwards.
 */
#include "model/Album.h"
#include "model/MusicItemDelegate.h"
#include "model/Track.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "remote/RemotePlayer.h"
#include "remote/RemoteiTunesKeyFetcher.h"
#include "remote/SocketController.h"
#include "search/SearchController.h"
#include "support/EventWait.h"
#include "support/LibraryFixture.h"
#include "support/LinkMessageReader.h"
#include "support/StrictVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// The local library of this test program: the one song every test asks about.
const char kLibraryTracks[] = R"(
		<key>1</key><dict><key>Name</key><string>Song</string><key>Artist</key><string>Artist</string>
			<key>Album</key><string>Album</string><key>Persistent ID</key><string>00000000000000AB</string></dict>
)";

// Both have the form an answer's track key must have, 16 hexadecimal digits in upper case. They
// differ so that a test can tell which of two keys a track ended up with.
const QString kServerKey = QStringLiteral("1234ABCD5678EF90");
const QString kOldKey = QStringLiteral("FEDCBA9876543210");

// Shows whether a track told its delegate about a change: a served track must do so exactly once,
// a skipped one not at all.
class CountingDelegate : public QObject, public MusicItemDelegate
{
public:
    void musicItemUpdated(MusicItem *) override { ++calls; }
    int calls = 0;
};

// The server's answer to a request for Song / Artist / Album, as the link delivers its payload.
QVariantMap answerPayload()
{
    // The id differs from the ids of the tracks the tests ask for, so a match rests on title,
    // artist and album. The numbers are qint64 because the value's type matters: a string as
    // duration or a Boolean as number gets the answer refused.
    const QVariantMap track{{"id", "server-1"},      {"iTunesPlayKey", kServerKey}, {"trackName", "Song"},
                            {"albumName", "Album"},   {"artistName", "Artist"},      {"duration", qint64(215)},
                            {"explicit", false},      {"number", qint64(4)},         {"discNumber", qint64(1)}};
    return {{"trackDictionary", track}};
}

// Changes one value of the answer's track dictionary (an invalid value removes the key).
std::function<void(QVariantMap &)> withTrackValue(const char *key, const QVariant &value)
{
    // Key and value are captured by copy, so the returned function can be kept in a table of
    // cases. `toMap()` also returns a copy, which is why the changed dictionary has to be inserted
    // again at the end.
    return [key = QString::fromLatin1(key), value](QVariantMap &payload) {
        QVariantMap track = payload.value("trackDictionary").toMap();
        if (value.isValid())
            track.insert(key, value);
        else
            track.remove(key);
        payload.insert("trackDictionary", track);
    };
}

class KeyFetcherTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, so the tests share this library. Exactly one song must be
    // loaded, because the favourites test expects its persistent ID as the local library's answer.
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(LibraryFixture::installTracks(kLibraryTracks));
        ASSERT_EQ(SearchController::sharedController().iTunesSongs().size(), 1);
    }

    void SetUp() override
    {
        // The fetcher outlives each test's fixture, so requests left from before would be counted
        // and could take an answer meant for this test.
        RemoteiTunesKeyFetcher::sharedFetcher().removeAllReferences();
        ASSERT_NO_FATAL_FAILURE(link.connect());
    }

    void TearDown() override
    {
        // Without this, a later test would still count as controlling another Mac and would ask
        // the link instead of the local library. Calls posted to the main thread are run here,
        // while `link` still exists, because fixture members are destroyed only after
        // `TearDown()`.
        PlayerController::sharedController().setRemotePlayer(nullptr);
        RemoteiTunesKeyFetcher::sharedFetcher().removeAllReferences();
        EventWait::drainPosted();
    }

    static RemoteiTunesKeyFetcher &fetcher() { return RemoteiTunesKeyFetcher::sharedFetcher(); }

    LinkMessageReader link;
};

TEST_F(KeyFetcherTest, SendsTheTrackDictionaryToTheLinkedServer)
{
    // The duration given as 215000 goes out as 215 in the dictionary expected below, a thousandth
    // of it. The track has no iTunes key, so the expected dictionary has no such entry either.
    const TrackPtr track = Track::SpotifyTrack(QStringLiteral("sp-7"), QStringLiteral("spotify:track:7"), QStringLiteral("Song"),
                                               QStringLiteral("Album"), QStringLiteral("Artist"), 215000, true, 7);
    track->setRdioPlayKey(QStringLiteral("t77"));
    fetcher().searchForTrack(*track);
    EXPECT_EQ(fetcher().pendingTrackCount(), 1);

    const QList<QVariantMap> sent = link.messages();
    ASSERT_EQ(sent.size(), 1);
    // The sender adds our address on the link, and our name when we have one.
    QVariantMap added{{"ClientAddress", QStringLiteral("127.0.0.1")}};
    // The expectation follows the settings this program runs with: a string under "Host Name" must
    // appear as ClientName, and without one the payload must not have that entry.
    if (const QVariant hostName = UserDefaults::standard().object(QStringLiteral("Host Name"));
        hostName.typeId() == QMetaType::QString)
        added.insert("ClientName", hostName);
    QVariantMap expected{
        {"action", QStringLiteral("remoteSearchiTunesForTrack")},
        {"payload", QVariantMap{{"trackDictionary",
                                 QVariantMap{{"id", QStringLiteral("sp-7")},
                                             {"rdioPlayKey", QStringLiteral("t77")},
                                             {"spotifyPlayKey", QStringLiteral("spotify:track:7")},
                                             {"trackName", QStringLiteral("Song")},
                                             {"albumName", QStringLiteral("Album")},
                                             {"artistName", QStringLiteral("Artist")},
                                             {"duration", qint64(215)},
                                             {"explicit", true},
                                             {"number", qint64(7)},
                                             {"discNumber", qint64(1)}}}}}};
    // The inner map is a copy, so the two sender's entries are merged into it and the result is
    // put back into the message.
    QVariantMap payload = expected.value("payload").toMap();
    payload.insert(added);
    expected.insert("payload", payload);
    EXPECT_EQ(strictVariantDifference(expected, sent[0]), QString());

    // Nothing is tested first: the same track asked for again is sent and pending again.
    fetcher().searchForTrack(*track);
    EXPECT_EQ(fetcher().pendingTrackCount(), 2);
    // `messages()` hands over what came since it was last called, so the 1 here is the second
    // request alone and not both.
    EXPECT_EQ(link.messages().size(), 1);
}

TEST_F(KeyFetcherTest, UnansweredRequestsWaitUntilTheirTrackIsReleased)
{
    link.dropClientLink();
    // This pointer is the track's only owner, which makes the `reset()` below release the track.
    // The fetcher's pending entry does not keep it alive.
    TrackPtr gone = Track::UnknownTrack(QStringLiteral("g"), QStringLiteral("Gone"), QStringLiteral("Album"),
                                        QStringLiteral("Artist"), 1, false, 1);
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("u"), QStringLiteral("Song"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), 1, false, 1);
    fetcher().searchForTrack(*gone);
    fetcher().searchForTrack(*track);
    EXPECT_EQ(fetcher().pendingTrackCount(), 2) << "without a link the requests go nowhere but wait";
    EXPECT_TRUE(link.messages().isEmpty());

    // A released track's entry leaves the list at the next request; the waiting one stays.
    gone.reset();
    fetcher().searchForTrack(*track);
    // Three requests were made, but the list went from gone, track to track, track: the released
    // entry was removed while the new one was added.
    EXPECT_EQ(fetcher().pendingTrackCount(), 2);
    EXPECT_TRUE(link.messages().isEmpty()) << "still not linked";
}

TEST_F(KeyFetcherTest, AskedFromAWorkerThreadTheRequestIsMadeOnTheMainThread)
{
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("u"), QStringLiteral("Song"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), 1, false, 1);
    // The worker only posts the request. After `join()` the call has returned, yet nothing is
    // pending until the main thread's event loop runs, which happens in the wait below. `track`
    // lives in this function and so outlasts the worker.
    std::thread worker([&track] { RemoteiTunesKeyFetcher::sharedFetcher().searchForTrack(*track); });
    worker.join();
    EXPECT_EQ(fetcher().pendingTrackCount(), 0) << "the pending list is touched on the main thread only";
    EXPECT_TRUE(EventWait::until([] { return RemoteiTunesKeyFetcher::sharedFetcher().pendingTrackCount() == 1; }));
    const QList<QVariantMap> sent = link.messages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("action").toString(), QStringLiteral("remoteSearchiTunesForTrack"));
    EXPECT_EQ(sent[0].value("payload").toMap().value("trackDictionary").toMap().value("trackName"), QStringLiteral("Song"));
}

// --- applying answers to the pending list

struct Pending {
    // The order here is title, artist, album, while the track factories take title, album, artist.
    // The loop below passes the fields by name for that reason, so keep the two orders apart when
    // adding cases.
    const char *name;
    const char *artist;
    const char *album;
    // The track is made as an iTunes track with `kOldKey`, so an answer must neither serve it nor
    // replace its key.
    bool holdsITunes = false;
    bool released = false; // let go by its owner after it was asked for
};

// One answer applied to a list of requests made in the order of `pending`.
struct MatchCase {
    const char *label;
    std::vector<Pending> pending;
    std::function<void(QVariantMap &)> changeAnswer; // null: the well-formed answer
    int served;                                      // index into `pending`; -1: none
    // Entries behind the served one are still in the list, as the search ends at the match. A
    // refused answer leaves the list as it was.
    qsizetype pendingAfter;
};

// An answer is compared with the pending tracks from the oldest on. Entries whose track was
// released or already holds iTunes are removed on the way, unequal ones stay, and the first equal
// track takes the key and leaves the list.
TEST_F(KeyFetcherTest, AnswerGoesToTheFirstEqualTrackWithoutITunes)
{
    const Pending song{"Song", "Artist", "Album"};
    const Pending held{"Song", "Artist", "Album", true};
    const Pending released{"Song", "Artist", "Album", false, true};
    // These three give an answer without a usable track dictionary: none at all, a value of
    // another type, and the right dictionary wrapped in a list.
    const auto dropTrack = [](QVariantMap &payload) { payload.remove("trackDictionary"); };
    const auto trackNotADictionary = [](QVariantMap &payload) { payload.insert("trackDictionary", QStringLiteral("Song")); };
    const auto trackAList = [](QVariantMap &payload) {
        payload.insert("trackDictionary", QVariantList{payload.value("trackDictionary")});
    };

    // In the row with other titles, artists and albums, three requests differ from the answer in
    // one field each, so index 3 is served and the 3 before it stay. Rows with -1 and 1 are
    // refused answers, after which the request goes on waiting. A numeric explicit value is
    // accepted and a Boolean track number is not, so the types are not interchangeable. A duration
    // of 2^40 is too large for a 32-bit int, yet the answer is still taken.
    const MatchCase cases[] = {
        {"equal track", {song}, nullptr, 0, 0},
        {"letter case does not count", {{"SONG", "artist", "ALBUM"}}, nullptr, 0, 0},
        {"first equal only", {song, song}, nullptr, 0, 1},
        {"other title, artist or album skipped",
         {{"Other", "Artist", "Album"}, {"Song", "Other", "Album"}, {"Song", "Artist", "Other"}, song},
         nullptr,
         3,
         3},
        {"holder of iTunes skipped and dropped", {held, song}, nullptr, 1, 0},
        {"released track dropped", {released, song}, nullptr, 1, 0},
        {"released track dropped without a match", {released, {"Other", "Artist", "Album"}}, nullptr, -1, 1},
        {"explicit as a number", {song}, withTrackValue("explicit", qint64(1)), 0, 0},
        {"no iTunesPlayKey", {song}, withTrackValue("iTunesPlayKey", QVariant()), -1, 1},
        {"iTunesPlayKey not a string", {song}, withTrackValue("iTunesPlayKey", qint64(171)), -1, 1},
        {"iTunesPlayKey in lower case", {song}, withTrackValue("iTunesPlayKey", QStringLiteral("1234abcd5678ef90")), -1, 1},
        {"iTunesPlayKey of 15 digits", {song}, withTrackValue("iTunesPlayKey", QStringLiteral("234ABCD5678EF90")), -1, 1},
        {"iTunesPlayKey not hexadecimal", {song}, withTrackValue("iTunesPlayKey", QStringLiteral("1234ABCD5678EF9G")), -1, 1},
        {"duration beyond 2^31-1 clamped", {song}, withTrackValue("duration", qint64(1) << 40), 0, 0},
        {"no id", {song}, withTrackValue("id", QVariant()), -1, 1},
        {"trackName not a string", {song}, withTrackValue("trackName", qint64(5)), -1, 1},
        {"no artistName", {song}, withTrackValue("artistName", QVariant()), -1, 1},
        {"duration a string", {song}, withTrackValue("duration", QStringLiteral("215")), -1, 1},
        {"explicit a string", {song}, withTrackValue("explicit", QStringLiteral("no")), -1, 1},
        {"number a Boolean", {song}, withTrackValue("number", true), -1, 1},
        {"no number", {song}, withTrackValue("number", QVariant()), -1, 1},
        {"no trackDictionary", {song}, dropTrack, -1, 1},
        {"trackDictionary a string", {song}, trackNotADictionary, -1, 1},
        {"trackDictionary a list", {song}, trackAList, -1, 1},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Refused answers leave their request waiting, and it would otherwise be served or counted
        // in the next case.
        fetcher().removeAllReferences();
        // After the loop that fills it, this vector holds the only reference to each track, so
        // resetting an element really releases that track.
        std::vector<TrackPtr> tracks;
        // Held by pointer so that a delegate keeps its address, which its track was given, when
        // the vector grows.
        std::vector<std::unique_ptr<CountingDelegate>> delegates;
        for (const Pending &p : c.pending) {
            TrackPtr track = p.holdsITunes
                ? Track::iTunesTrack(QStringLiteral("mine"), kOldKey, QString::fromUtf8(p.name), QString::fromUtf8(p.album),
                                     QString::fromUtf8(p.artist), 1, false, 1)
                : Track::UnknownTrack(QStringLiteral("mine"), QString::fromUtf8(p.name), QString::fromUtf8(p.album),
                                      QString::fromUtf8(p.artist), 1, false, 1);
            delegates.push_back(std::make_unique<CountingDelegate>());
            track->setDelegate(delegates.back().get());
            fetcher().searchForTrack(*track);
            tracks.push_back(track);
        }
        // Tracks that already hold iTunes are counted too: a request is listed without a look at
        // the track's sources.
        ASSERT_EQ(fetcher().pendingTrackCount(), qsizetype(c.pending.size()));
        // Tracks are released only after the last request, because a further request would itself
        // remove the released entries and the answer would never meet them.
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (c.pending[i].released)
                tracks[i].reset();
        }

        QVariantMap payload = answerPayload();
        // An empty std::function must not be called, as that throws std::bad_function_call.
        if (c.changeAnswer)
            c.changeAnswer(payload);
        fetcher().processRemoteiTunesSearchTrack(payload);

        EXPECT_EQ(fetcher().pendingTrackCount(), c.pendingAfter);
        for (size_t i = 0; i < tracks.size(); ++i) {
            // A released track is a null pointer now; the pending count above is what covers it.
            if (!tracks[i])
                continue;
            SCOPED_TRACE(testing::Message() << "pending track " << i);
            const Pending &p = c.pending[i];
            // With `served` at -1 no index matches, so every track still alive is checked for
            // being unchanged.
            if (int(i) == c.served) {
                EXPECT_EQ(tracks[i]->iTunesPlayKey(), kServerKey);
                EXPECT_EQ(tracks[i]->sourceType(), ItemSourceType::iTunes);
                EXPECT_EQ(delegates[i]->calls, 1);
            } else {
                // The old key differs from the answer's, so an overwritten key would show here.
                // Wrapping it in std::optional gives both branches of the conditional a common
                // type.
                EXPECT_EQ(tracks[i]->iTunesPlayKey(), p.holdsITunes ? std::optional(kOldKey) : std::nullopt);
                EXPECT_EQ(tracks[i]->sourceType(), p.holdsITunes ? ItemSourceType::iTunes : ItemSourceType::None);
                EXPECT_EQ(delegates[i]->calls, 0);
            }
        }
    }
}

TEST_F(KeyFetcherTest, RepeatedRequestsAreServedOldestFirstAndOncePerTrack)
{
    // A asked for twice, then B, an equal but different track.
    const TrackPtr a = Track::UnknownTrack(QStringLiteral("a"), QStringLiteral("Song"), QStringLiteral("Album"),
                                           QStringLiteral("Artist"), 1, false, 1);
    // Equal to A only when letter case is ignored, and with a Spotify source, so that the test can
    // also see that source kept beside iTunes.
    const TrackPtr b = Track::SpotifyTrack(QStringLiteral("b"), QStringLiteral("spotify:track:b"), QStringLiteral("song"),
                                           QStringLiteral("album"), QStringLiteral("artist"), 1000, false, 1);
    fetcher().searchForTrack(*a);
    fetcher().searchForTrack(*a);
    fetcher().searchForTrack(*b);

    fetcher().processRemoteiTunesSearchTrack(answerPayload());
    EXPECT_EQ(a->iTunesPlayKey(), kServerKey);
    EXPECT_EQ(b->iTunesPlayKey(), std::nullopt);
    // The list went from A, A, B to A, B. The search stopped at its first match, so A's second
    // entry is still there although A holds iTunes by now.
    EXPECT_EQ(fetcher().pendingTrackCount(), 2);

    // The second answer drops A's second entry, which holds iTunes now, and serves B in the
    // same pass; A keeps the key it got first.
    QVariantMap second = answerPayload();
    // The helper returns a function, which is applied to `second` at once. Another key than in the
    // first answer shows which answer served which track.
    withTrackValue("iTunesPlayKey", kOldKey)(second);
    fetcher().processRemoteiTunesSearchTrack(second);
    EXPECT_EQ(a->iTunesPlayKey(), kServerKey);
    EXPECT_EQ(b->iTunesPlayKey(), kOldKey);
    EXPECT_EQ(b->sourceType(), ItemSourceType::iTunes | ItemSourceType::Spotify);
    EXPECT_EQ(fetcher().pendingTrackCount(), 0);
}

TEST_F(KeyFetcherTest, ForgottenRequestsFindNoAnswer)
{
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("a"), QStringLiteral("Song"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), 1, false, 1);
    fetcher().searchForTrack(*track);
    fetcher().removeAllReferences();
    EXPECT_EQ(fetcher().pendingTrackCount(), 0);
    // The track is alive, equal and without iTunes, and the answer is well formed, so only the
    // emptied list keeps the key from it.
    fetcher().processRemoteiTunesSearchTrack(answerPayload());
    EXPECT_EQ(track->iTunesPlayKey(), std::nullopt);
    EXPECT_FALSE(track->isTrackType(ItemSourceType::iTunes));
}

// --- the favourites list's entry

TEST_F(KeyFetcherTest, FavoriteKeyComesFromTheLinkedMacOrTheLocalLibrary)
{
    // A remote player set in the player controller makes this program the client of another Mac.
    // The expected key is empty where the linked Mac was asked, because its answer is handed over
    // only at the end of the round.
    const struct {
        const char *label;
        bool controlsAnotherMac;
        bool holdsITunes;
        bool asksLinkedMac;
        std::optional<QString> keyAfter; // once the main thread has run what was handed to it
    } cases[] = {
        {"client asks the linked Mac, not its own library", true, false, true, std::nullopt},
        {"client with iTunes already asks nothing", true, true, false, kOldKey},
        {"alone, the local library answers", false, false, false, QStringLiteral("00000000000000AB")},
        {"alone, with iTunes already, nothing", false, true, false, kOldKey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        fetcher().removeAllReferences();
        // Set in every round, with null for the cases that stand alone, so that no case inherits
        // the remote player of the one before.
        PlayerController::sharedController().setRemotePlayer(
            c.controlsAnotherMac ? std::make_shared<RemotePlayer>() : nullptr);
        const TrackPtr track = c.holdsITunes
            ? Track::iTunesTrack(QStringLiteral("fav"), kOldKey, QStringLiteral("Song"), QStringLiteral("Album"),
                                 QStringLiteral("Artist"), 215, false, 4)
            : Track::UnknownTrack(QStringLiteral("fav"), QStringLiteral("Song"), QStringLiteral("Album"),
                                  QStringLiteral("Artist"), 215, false, 4);

        track->getFavoritesiTunesPlayKey();
        // Part of the work is handed to the main thread, so the key, the pending count and the
        // message are looked at only after the posted calls have run.
        EventWait::drainPosted();

        EXPECT_EQ(track->iTunesPlayKey(), c.keyAfter);
        EXPECT_EQ(track->isTrackType(ItemSourceType::iTunes), c.keyAfter.has_value());
        EXPECT_EQ(fetcher().pendingTrackCount(), c.asksLinkedMac ? 1 : 0);
        const QList<QVariantMap> sent = link.messages();
        if (!c.asksLinkedMac) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].value("action").toString(), QStringLiteral("remoteSearchiTunesForTrack"));
        // Compared before the answer is applied: afterwards the track has an iTunes key that the
        // request did not carry, and the dictionaries would differ.
        EXPECT_EQ(strictVariantDifference(track->trackToDictionary(), sent[0].value("payload").toMap().value("trackDictionary")),
                  QString());

        // The linked Mac's answer completes the favourite.
        fetcher().processRemoteiTunesSearchTrack(answerPayload());
        EXPECT_EQ(track->iTunesPlayKey(), kServerKey);
        EXPECT_TRUE(track->isTrackType(ItemSourceType::iTunes));
    }
}

// --- album answers

AlbumPtr pendingAlbum(const QString &name, const QString &artist, bool holdsITunes = false)
{
    AlbumPtr album = holdsITunes ? Album::iTunesAlbum(QStringLiteral("mine"), QString(), name, artist, std::nullopt, false)
                                 : Album::SpotifyAlbum(QStringLiteral("mine"), QStringLiteral("spotify:album:mine"), name,
                                                       artist, std::nullopt, false);
    // The album starts with one track of number 1, so a test can see both that its own track
    // survives a merge and where the answer's tracks are placed.
    album->setTracks({Track::SpotifyTrack(QStringLiteral("t1"), QStringLiteral("spotify:track:1"), QStringLiteral("One"), name,
                                          artist, 100000, false, 1)});
    return album;
}

QVariantMap albumAnswer(const QVariantList &tracks = {})
{
    // The album's iTunesPlayKey is not in the form of a track key. It has to be present for the
    // answer to count, but the album gets only the iTunes source from it and no play key.
    return {{"albumDictionary", QVariantMap{{"id", "server-album"}, {"iTunesPlayKey", "iTunes"}, {"albumName", "Album"},
                                            {"artistName", "Artist"}, {"discNumber", qint64(1)}, {"tracks", tracks}}}};
}

QVariantMap albumTrack(const QString &name, qint64 number, const QString &key = QStringLiteral("00000000000000AB"))
{
    // There is no discNumber here, and such a track is still merged. The default key has the
    // 16-digit form; passing another one makes a track that is to be refused.
    return {{"id", QString("server-" + name)}, {"iTunesPlayKey", key}, {"trackName", name}, {"albumName", "Album"},
            {"artistName", "Artist"}, {"duration", qint64(200)}, {"explicit", false}, {"number", number}};
}

TEST_F(KeyFetcherTest, AnAlbumAnswerGivesTheFirstEqualAlbumTheITunesSourceAndMergesValidTracks)
{
    // Asked for in the order held, other, first, second. `second` is spelled exactly like the
    // answer and `first` only matches when letter case is ignored, yet `first` is served because
    // it waited longer.
    const AlbumPtr held = pendingAlbum(QStringLiteral("Album"), QStringLiteral("Artist"), true);
    const AlbumPtr other = pendingAlbum(QStringLiteral("Other"), QStringLiteral("Artist"));
    const AlbumPtr first = pendingAlbum(QStringLiteral("ALBUM"), QStringLiteral("artist"));
    const AlbumPtr second = pendingAlbum(QStringLiteral("Album"), QStringLiteral("Artist"));
    for (const AlbumPtr &album : {held, other, first, second})
        fetcher().searchForAlbum(*album);
    ASSERT_EQ(fetcher().pendingAlbumCount(), 4);

    // One bad track must not spoil the answer. The key "abc" has the wrong form, the next track
    // lacks its name and the last element is no dictionary, which leaves "Two" as the only one to
    // merge.
    QVariantMap badKey = albumTrack(QStringLiteral("Bad Key"), 3, QStringLiteral("abc"));
    QVariantMap noName = albumTrack(QStringLiteral("No Name"), 4);
    noName.remove("trackName");
    fetcher().processRemoteiTunesSearchAlbum(
        albumAnswer({albumTrack(QStringLiteral("Two"), 2), badKey, noName, QStringLiteral("not a track")}));

    // The album that held iTunes already left the list on the way; the other one stays.
    EXPECT_EQ(fetcher().pendingAlbumCount(), 2);
    EXPECT_TRUE(first->isAlbumType(ItemSourceType::iTunes));
    EXPECT_EQ(first->iTunesPlayKey(), std::nullopt);
    QStringList names;
    for (const TrackPtr &track : first->tracks())
        names << track->name();
    EXPECT_EQ(names, (QStringList{"One", "Two"})) << "the valid track merged in by number, the others skipped";
    EXPECT_FALSE(second->isAlbumType(ItemSourceType::iTunes));
    EXPECT_FALSE(other->isAlbumType(ItemSourceType::iTunes));

    // An answer without tracks: the source only; the tracks stay as they were.
    fetcher().processRemoteiTunesSearchAlbum(albumAnswer());
    EXPECT_TRUE(second->isAlbumType(ItemSourceType::iTunes));
    EXPECT_EQ(second->tracks().size(), 1);
    // Of other and second, the latter was served, so other alone still waits.
    EXPECT_EQ(fetcher().pendingAlbumCount(), 1);

    // Malformed answers change nothing.
    const AlbumPtr third = pendingAlbum(QStringLiteral("Album"), QStringLiteral("Artist"));
    fetcher().searchForAlbum(*third);
    // Each round starts from a complete answer, of the kind that has just served `second`, and
    // leaves out one entry. `third` is equal and waiting, so the missing entry is what keeps the
    // source from it.
    for (const char *missing : {"id", "iTunesPlayKey", "albumName", "artistName"}) {
        QVariantMap answer = albumAnswer();
        QVariantMap dictionary = answer.value("albumDictionary").toMap();
        dictionary.remove(QString::fromLatin1(missing));
        answer.insert("albumDictionary", dictionary);
        fetcher().processRemoteiTunesSearchAlbum(answer);
        EXPECT_FALSE(third->isAlbumType(ItemSourceType::iTunes)) << missing;
    }
}

TEST_F(KeyFetcherTest, AnAlbumAnswerMergesAtMostTwoHundredTracksInTheAnswersOrder)
{
    const AlbumPtr album = pendingAlbum(QStringLiteral("Album"), QStringLiteral("Artist"));
    fetcher().searchForAlbum(*album);

    // 205 valid tracks; the five listed last carry the lowest numbers, so that what is kept
    // shows whether the answer's order or the numbers decided.
    QVariantList tracks;
    // Number 1 belongs to the album's own track and 2 to 6 are kept for the end of the list, so
    // these 200 tracks run from 7 to 206.
    for (int number = 7; number <= 206; ++number)
        tracks.append(albumTrack(QStringLiteral("Track %1").arg(number), number));
    for (int number = 2; number <= 6; ++number)
        tracks.append(albumTrack(QStringLiteral("Track %1").arg(number), number));
    // Ties the list to the limit: 200 and 5 tracks make 205, five more than are merged. If the
    // limit changes, the test stops here instead of comparing names that no longer fit.
    ASSERT_EQ(tracks.size(), RemoteiTunesKeyFetcher::kMaxAnswerTracks + 5);
    fetcher().processRemoteiTunesSearchAlbum(albumAnswer(tracks));

    ASSERT_TRUE(album->isAlbumType(ItemSourceType::iTunes));
    QStringList names;
    for (const TrackPtr &track : album->tracks())
        names << track->name();
    // The result is 201 names, "One" and then 7 to 206. Had the numbers decided what is kept,
    // tracks 2 to 201 would be here instead.
    QStringList expected{QStringLiteral("One")};
    for (int number = 7; number <= 206; ++number)
        expected << QStringLiteral("Track %1").arg(number);
    EXPECT_EQ(names, expected) << "the album's own track and the answer's first 200";
}

TEST_F(KeyFetcherTest, AnAlbumAnswersArtAddressIsNotTaken)
{
    // A local file, an FTP and an HTTP address are tried, because the scheme must make no
    // difference.
    for (const QString &address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1/art.png"),
                                   QStringLiteral("http://127.0.0.1:9/art.png")}) {
        SCOPED_TRACE(address.toStdString());
        fetcher().removeAllReferences();
        const AlbumPtr album = pendingAlbum(QStringLiteral("Album"), QStringLiteral("Artist"));
        fetcher().searchForAlbum(*album);
        QVariantMap answer = albumAnswer();
        QVariantMap dictionary = answer.value("albumDictionary").toMap();
        dictionary.insert("imageURL", address);
        answer.insert("albumDictionary", dictionary);
        fetcher().processRemoteiTunesSearchAlbum(answer);

        EXPECT_TRUE(album->isAlbumType(ItemSourceType::iTunes)) << "the answer itself is taken";
        EXPECT_EQ(album->imageURL(), std::nullopt);
        // Not only is the address not stored, no image fetch is under way for it either.
        EXPECT_FALSE(album->fetchingImage());
    }
}

TEST_F(KeyFetcherTest, AnAnswerAfterTheLinkWasMadeAgainFindsNothing)
{
    const TrackPtr track = Track::UnknownTrack(QStringLiteral("a"), QStringLiteral("Song"), QStringLiteral("Album"),
                                               QStringLiteral("Artist"), 1, false, 1);
    const AlbumPtr album = pendingAlbum(QStringLiteral("Album"), QStringLiteral("Artist"));
    fetcher().searchForTrack(*track);
    fetcher().searchForAlbum(*album);
    link.dropClientLink();
    // Linking again begins with empty pending lists, so an answer that belongs to the former link
    // cannot serve a request made over it. Both objects are still alive and equal to the answers,
    // which means the empty lists alone explain why nothing is found.
    ASSERT_NO_FATAL_FAILURE(link.linkClientAgain());
    EXPECT_EQ(fetcher().pendingTrackCount(), 0);
    EXPECT_EQ(fetcher().pendingAlbumCount(), 0);
    fetcher().processRemoteiTunesSearchTrack(answerPayload());
    fetcher().processRemoteiTunesSearchAlbum(albumAnswer());
    EXPECT_FALSE(track->isTrackType(ItemSourceType::iTunes));
    EXPECT_FALSE(album->isAlbumType(ItemSourceType::iTunes));
}

} // namespace
