/*
 * Checks what happens when two music items found in different services are merged. A merge works
 * on both arguments in place: they end up with the same services, play keys and image address,
 * while names and track lists stay with their owners. Merging two albums also merges their equal
 * tracks, and a track tells its album about its changed services. Delegates write into a shared
 * string log so that the number and order of notifications can be compared. The art download test
 * adds a local HTTP server and the image download queue, and must wait for asynchronous work.
 */
#include "RecordingDelegate.h"

#include "model/Album.h"
#include "model/ModelQueues.h"
#include "model/Track.h"
#include "platform/SerialQueue.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/PngBytes.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using Key = std::optional<QString>;

// The optionals separate an absent key from a present but empty one; only an absent key counts as
// a gap that a merge may fill.
struct Keys {
    Key iTunes, spotify, rdio, imageURL;
};

// All four values are set even when they are empty, so the item matches the row exactly. Fetching
// has to be switched off before the address is set, as setting the address is what can start a
// download.
void applyKeys(MusicItem &item, const Keys &keys)
{
    item.setITunesPlayKey(keys.iTunes);
    item.setSpotifyPlayKey(keys.spotify);
    item.setRdioPlayKey(keys.rdio);
    item.setShouldFetchImage(false); // keep the address rule from asking for downloads
    item.setImageURL(keys.imageURL);
}

Keys keysOf(const MusicItem &item)
{
    return {item.iTunesPlayKey(), item.spotifyPlayKey(), item.rdioPlayKey(), item.imageURL()};
}

bool operator==(const Keys &a, const Keys &b)
{
    return a.iTunes == b.iTunes && a.spotify == b.spotify && a.rdio == b.rdio
        && a.imageURL == b.imageURL;
}

TEST(MergeMusicItems, KeysOfTheFirstPrevailAndFillGapsBothWays)
{
    const QString k1 = QStringLiteral("k1"), k2 = QStringLiteral("k2"), k3 = QStringLiteral("k3");
    const QString u1 = QStringLiteral("http://127.0.0.1:1/1.jpg");
    const QString u2 = QStringLiteral("http://127.0.0.1:1/2.jpg");
    struct Case {
        const char *what;
        Keys first, second, expected;
    };
    // Each field is decided by itself. In the mixed row the first item has k1, nothing, k2, u1 and
    // the second has k3, k3, nothing, u2. The result is k1, k3, k2, u1: only the gap in the
    // Spotify field is taken from the second.
    const Case cases[] = {
        {"both Spotify: first wins", {{}, k1, {}, {}}, {{}, k2, {}, {}}, {{}, k1, {}, {}}},
        {"only second has iTunes", {{}, {}, {}, {}}, {k3, {}, {}, {}}, {k3, {}, {}, {}}},
        {"only first has Rdio", {{}, {}, k1, {}}, {{}, {}, {}, {}}, {{}, {}, k1, {}}},
        {"mixed per key", {k1, {}, k2, u1}, {k3, k3, {}, u2}, {k1, k3, k2, u1}},
        {"address from second", {{}, {}, {}, {}}, {{}, {}, {}, u2}, {{}, {}, {}, u2}},
        {"nothing anywhere", {}, {}, {}},
        {"empty key counts as a key", {QString(""), {}, {}, {}}, {k1, {}, {}, {}},
         {QString(""), {}, {}, {}}},
    };
    for (const Case &c : cases) {
        const MusicItemPtr first =
            MusicItem::create(ItemSourceType::None, QStringLiteral("1"), QStringLiteral("A"));
        const MusicItemPtr second =
            MusicItem::create(ItemSourceType::None, QStringLiteral("2"), QStringLiteral("B"));
        applyKeys(*first, c.first);
        applyKeys(*second, c.second);
        MusicItem::mergeMusicItems(*first, *second);
        EXPECT_TRUE(keysOf(*first) == c.expected) << c.what;
        // The second item is held to the same expectation as the first, so it loses its own key
        // wherever both had one.
        EXPECT_TRUE(keysOf(*second) == c.expected) << c.what;
        // Identity stays with each item.
        EXPECT_EQ(first->name(), QStringLiteral("A"));
        EXPECT_EQ(second->name(), QStringLiteral("B"));
    }
}

TEST(MergeMusicItems, BothEndWithTheUnionAndEachDelegateIsToldOnce)
{
    struct Case {
        ItemSourceType first, second;
    };
    // The last row unites raw 32 with Rdio (4) to 36, so a bit without a named service must
    // survive the merge in both items.
    const Case cases[] = {
        {ItemSourceType::iTunes, ItemSourceType::Spotify},
        {ItemSourceType::Spotify, ItemSourceType::Spotify}, // already agree: still told
        {ItemSourceType::None, ItemSourceType::None},
        {ItemSourceType(32), ItemSourceType::Rdio},
    };
    for (const Case &c : cases) {
        // The log is declared before the delegates and the delegates before the items. Locals are
        // destroyed in reverse order, so the raw pointers handed over here stay valid while the
        // items exist.
        QStringList log;
        RecordingDelegate firstDelegate(QStringLiteral("first"), &log);
        RecordingDelegate secondDelegate(QStringLiteral("second"), &log);
        const MusicItemPtr first = MusicItem::create(c.first, QStringLiteral("1"), QStringLiteral("A"));
        const MusicItemPtr second = MusicItem::create(c.second, QStringLiteral("2"), QStringLiteral("B"));
        first->setDelegate(&firstDelegate);
        second->setDelegate(&secondDelegate);
        MusicItem::mergeMusicItems(*first, *second);
        const ItemSourceType united = c.first | c.second;
        EXPECT_EQ(first->sourceType(), united);
        EXPECT_EQ(second->sourceType(), united);
        // Comparing the whole list fixes both the count and the order: one entry per delegate, the
        // first argument's before the second's.
        EXPECT_EQ(log, (QStringList{QStringLiteral("first:item:A"), QStringLiteral("second:item:B")}))
            << c.first.rawValue << "+" << c.second.rawValue;
    }
}

TEST(MergeMusicItems, AReceivedArtAddressStartsADownloadOnlyWhereNoRealArtIsShown)
{
    FakeHttpServer server;
    server.on("GET", QStringLiteral("/art.png"),
              FakeHttpServer::Reply::text(pngOfSize(QSize(40, 20), Qt::green), 200, "image/png"));
    const QString address = server.url(QStringLiteral("/art.png")).toString();

    enum class Shown { Nothing, Placeholder, RealArt };
    struct Case {
        const char *what;
        bool receiverIsFirst;
        Shown shown;
        bool shouldFetchImage;
        bool downloads;
    };
    const Case cases[] = {
        {"placeholder, downloads allowed", false, Shown::Placeholder, true, true},
        {"no image, downloads allowed", false, Shown::Nothing, true, true},
        {"real art shown", false, Shown::RealArt, true, false},
        {"downloads not allowed", false, Shown::Placeholder, false, false},
        {"the first receives the second's address", true, Shown::Placeholder, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One server serves all rows, so its record is emptied to let each row count its own
        // requests from zero.
        server.clearRequests();
        const MusicItemPtr giver =
            MusicItem::create(ItemSourceType::None, QStringLiteral("g"), QStringLiteral("Giver"));
        // This must come before setImageURL. A download started by the giver would reach the same
        // server and spoil the request counts below.
        giver->setShouldFetchImage(false); // the giver itself never downloads
        giver->setImageURL(address);
        const MusicItemPtr receiver =
            MusicItem::create(ItemSourceType::None, QStringLiteral("r"), QStringLiteral("Receiver"));
        // The Nothing case sets no image, so the receiver keeps whatever a new item starts with.
        if (c.shown == Shown::Placeholder)
            receiver->setImage(MusicItem::sharedAlbumArtworkImage());
        else if (c.shown == Shown::RealArt)
            receiver->setImage(QImage(8, 8, QImage::Format_RGB32));
        receiver->setShouldFetchImage(c.shouldFetchImage);
        // The cache key changes when another image is put in place, so it can show later that the
        // image was left alone without comparing pixels.
        const qint64 shownBefore = receiver->image().cacheKey();

        // The receiver has no address of its own, so it is filled from the giver in either
        // position. Swapping the arguments proves that the download rule does not depend on being
        // second.
        if (c.receiverIsFirst)
            MusicItem::mergeMusicItems(*receiver, *giver);
        else
            MusicItem::mergeMusicItems(*giver, *receiver);
        EXPECT_EQ(receiver->imageURL(), address);
        // Read directly after the merge, before any waiting, so the flag must already be up when
        // the merge returns.
        EXPECT_EQ(receiver->fetchingImage(), c.downloads);

        if (c.downloads) {
            // The placeholder has to be excluded: in the placeholder rows the image is non-null
            // from the start, and the wait would otherwise end at once.
            EXPECT_TRUE(EventWait::until([&] {
                const QImage shown = receiver->image();
                return !shown.isNull() && !MusicItem::isPlaceholderImage(shown);
            })) << "the art never arrived";
            // Exactly one request is allowed, so setting the address and merging must not each
            // start a download.
            EXPECT_EQ(server.requests("GET", QStringLiteral("/art.png")).size(), 1);
        } else {
            // Everything queued for download so far has run: nothing was asked for.
            std::atomic<bool> reached{false};
            // This job serves as a marker behind any download queued by the merge. The flag is
            // atomic because the job can run on another thread.
            ModelQueues::kImageDownloadQueue().async([&reached] { reached = true; });
            ASSERT_TRUE(EventWait::until([&reached] { return reached.load(); }));
            // Posted events are delivered before the checks, so a late result would still show up
            // as a changed image.
            EventWait::drainPosted();
            EXPECT_EQ(server.requestCount(), 0);
            EXPECT_EQ(receiver->image().cacheKey(), shownBefore);
        }
    }
}

TEST(MergeMusicItems, MergedTracksTellTheirAlbums)
{
    QStringList log;
    RecordingDelegate page(QStringLiteral("page"), &log);
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("Record"),
                                               QStringLiteral("Band"));
    album->setAlbumDelegate(&page);
    const TrackPtr inAlbum = Track::UnknownTrack(QStringLiteral("1"), QStringLiteral("Song"),
                                                 QStringLiteral("Record"), QStringLiteral("Band"), 1,
                                                 false, 1);
    // Only the link from track to album is set; the album's own track list stays empty. The
    // notification therefore has to travel through the track's link.
    inAlbum->setAlbum(album);
    const TrackPtr found = Track::SpotifyTrack(QStringLiteral("2"), QStringLiteral("spotify:track:x"),
                                               QStringLiteral("Song"), QStringLiteral("Record"),
                                               QStringLiteral("Band"), 1000, false, 1);
    // The track without an album comes first and the one with an album second, so the album must
    // be told although its track is on the receiving side.
    MusicItem::mergeMusicItems(*found, *inAlbum);
    EXPECT_EQ(inAlbum->sourceType(), ItemSourceType::Spotify);
    EXPECT_EQ(inAlbum->spotifyPlayKey(), QStringLiteral("spotify:track:x"));
    // A single entry is expected: only inAlbum has an album, and the page hears of changed track
    // sources, not of a change to the album itself.
    EXPECT_EQ(log, QStringList{QStringLiteral("page:trackSources")});
}

// Connects both directions, the tracks to the album and the album to the tracks, so that merged
// tracks can find their album and the album merge can find its tracks.
AlbumPtr albumWith(const QString &artist, const QList<TrackPtr> &tracks)
{
    AlbumPtr album = Album::UnknownAlbum(QStringLiteral("id"), {}, QStringLiteral("Record"), artist);
    for (const TrackPtr &track : tracks)
        track->setAlbum(album);
    album->setTracks(tracks);
    return album;
}

TrackPtr spotifyTrack(const QString &name, const QString &key)
{
    return Track::SpotifyTrack(QStringLiteral("s"), key, name, QStringLiteral("Record"),
                               QStringLiteral("Band"), 1000, false, 1);
}

// Album and artist are spelled in another letter case than in spotifyTrack, so tracks from the two
// helpers can only match if case is ignored.
TrackPtr iTunesTrack(const QString &name, const QString &key)
{
    return Track::iTunesTrack(QStringLiteral("i"), key, name, QStringLiteral("RECORD"),
                              QStringLiteral("band"), 1, false, 1);
}

TEST(MergeAlbumTracks, EqualTracksShareServicesAndTheSecondAlbumsKeysPrevail)
{
    const TrackPtr aSong = spotifyTrack(QStringLiteral("Song"), QStringLiteral("spotify:a"));
    const TrackPtr aOther = spotifyTrack(QStringLiteral("Other"), QStringLiteral("spotify:o"));
    const TrackPtr bSong = iTunesTrack(QStringLiteral("SONG"), QStringLiteral("00000000000000AB"));
    // Gives both matching tracks a Spotify key, spotify:a and spotify:b, to create a conflict that
    // shows which side wins.
    bSong->setSpotifyPlayKey(QStringLiteral("spotify:b"));
    const TrackPtr bAlone = iTunesTrack(QStringLiteral("Alone"), QStringLiteral("00000000000000CD"));
    const AlbumPtr a = albumWith(QStringLiteral("Band"), {aSong, aOther});
    const AlbumPtr b = albumWith(QStringLiteral("BAND"), {bSong, bAlone});

    // Called with albums, the general merge must also reach their tracks; the checks below look at
    // the tracks alone.
    MusicItem::mergeMusicItems(*a, *b);

    const ItemSourceType both = ItemSourceType::iTunes | ItemSourceType::Spotify;
    EXPECT_EQ(aSong->sourceType(), both);
    EXPECT_EQ(bSong->sourceType(), both);
    // Track keys follow the opposite rule to the items themselves: here the second album's key
    // replaces that of the first, whereas between two plain items the first one's key stays.
    EXPECT_EQ(aSong->spotifyPlayKey(), QStringLiteral("spotify:b"));
    EXPECT_EQ(aSong->iTunesPlayKey(), QStringLiteral("00000000000000AB"));
    // Unmatched tracks are untouched; no track moves between albums.
    EXPECT_EQ(aOther->sourceType(), ItemSourceType::Spotify);
    EXPECT_EQ(bAlone->sourceType(), ItemSourceType::iTunes);
    // The lists compare pointers, so the same track objects must still be there in the same order,
    // not equal copies.
    EXPECT_EQ(a->tracks(), (QList<TrackPtr>{aSong, aOther}));
    EXPECT_EQ(b->tracks(), (QList<TrackPtr>{bSong, bAlone}));
}

TEST(MergeAlbumTracks, ATrackEqualToSeveralIsMergedWithEach)
{
    const TrackPtr aSong = spotifyTrack(QStringLiteral("Song"), QStringLiteral("spotify:a"));
    const TrackPtr b1 = iTunesTrack(QStringLiteral("song"), QStringLiteral("1"));
    const TrackPtr b2 = Track::RdioTrack(QStringLiteral("r"), QStringLiteral("rdio"),
                                         QStringLiteral("SONG"), QStringLiteral("Record"),
                                         QStringLiteral("Band"), 1, false, 2);
    const AlbumPtr a = albumWith(QStringLiteral("Band"), {aSong});
    const AlbumPtr b = albumWith(QStringLiteral("Band"), {b1, b2});
    // Calls the track step directly, without merging the albums' own keys and services.
    MusicItem::mergeAlbumTracks(*a, *b);
    // aSong starts with Spotify, gains iTunes and key "1" from b1, then Rdio from b2. That second
    // merge also hands key "1" on to b2, so b2 ends up with a key it shares with b1 only by way of
    // aSong.
    EXPECT_EQ(aSong->sourceType(),
              ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio);
    EXPECT_EQ(aSong->rdioPlayKey(), QStringLiteral("rdio"));
    EXPECT_EQ(aSong->iTunesPlayKey(), QStringLiteral("1"));
    EXPECT_EQ(b2->iTunesPlayKey(), QStringLiteral("1")); // carried through aSong
}

TEST(MergeAlbumTracks, AnEmptySideChangesNothing)
{
    QStringList log;
    RecordingDelegate delegate(QStringLiteral("t"), &log);
    const TrackPtr song = spotifyTrack(QStringLiteral("Song"), QStringLiteral("spotify:a"));
    // The delegate is attached to the track itself. Merging notifies even when nothing changes, so
    // an empty log proves that no merge of this track took place.
    song->setDelegate(&delegate);
    const AlbumPtr full = albumWith(QStringLiteral("Band"), {song});
    const AlbumPtr empty = albumWith(QStringLiteral("Band"), {});
    // Both argument orders are tried, so the empty album is once the second and once the first.
    MusicItem::mergeAlbumTracks(*full, *empty);
    MusicItem::mergeAlbumTracks(*empty, *full);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(song->sourceType(), ItemSourceType::Spotify);
    EXPECT_TRUE(empty->tracks().isEmpty());
}

} // namespace
