/*
 * Checks the album model: how the factories fill it, when its artwork is downloaded, how albums
 * compare, and how its track list is stored, sorted and reported. A recording delegate writes each
 * call into a shared log, so tests can check the number of calls and who received them. Artwork
 * tests use a local HTTP server and wait for the download queue, since downloads finish after
 * creation returns. Most other tests create albums without artwork loading, which keeps them free
 * of network work.
 */
#include "RecordingDelegate.h"

#include "model/Album.h"
#include "model/ModelQueues.h"
#include "platform/SerialQueue.h"
#include "support/EventWait.h"
#include "support/FakeHttpServer.h"
#include "support/PngBytes.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Makes a track with a chosen number. Its identifier is built from the name, so tracks with
// different names have different identifiers.
TrackPtr numbered(const QString &name, qint64 number)
{
    return Track::UnknownTrack(QStringLiteral("id-") + name, name, QStringLiteral("Record"),
                               QStringLiteral("Band"), 180, false, number);
}

TEST(Album, FactoriesSetTheirServiceAndKey)
{
    using Factory = AlbumPtr (*)(const QString &, const QString &, const QString &,
                                 const QString &, const std::optional<QString> &, bool);
    // All four factories share one signature, so the table can hold them as plain function
    // pointers.
    struct Case {
        const char *name;
        Factory factory;
        ItemSourceType sources;
        std::optional<QString> spotifyKey;
        std::optional<QString> rdioKey;
    };
    // Every factory receives this same key, but only those for Spotify and Rdio keep it; the table
    // expects none from the other two.
    const QString key = QStringLiteral("k");
    const Case cases[] = {
        {"iTunes", &Album::iTunesAlbum, ItemSourceType::iTunes, {}, {}},
        {"Spotify", &Album::SpotifyAlbum, ItemSourceType::Spotify, key, {}},
        {"Rdio", &Album::RdioAlbum, ItemSourceType::Rdio, {}, key},
        {"Unknown", &Album::UnknownAlbum, ItemSourceType::None, {}, {}},
    };
    for (const Case &c : cases) {
        // Default arguments are not available through a function pointer, so all are spelled out.
        // The final false turns artwork loading off.
        const AlbumPtr album = c.factory(QStringLiteral("id"), key, QStringLiteral("Blue"),
                                         QStringLiteral("Joni Mitchell"), std::nullopt, false);
        EXPECT_EQ(album->sourceType(), c.sources) << c.name;
        EXPECT_FALSE(album->iTunesPlayKey()) << c.name; // an album never has an iTunes key
        EXPECT_EQ(album->spotifyPlayKey(), c.spotifyKey) << c.name;
        EXPECT_EQ(album->rdioPlayKey(), c.rdioKey) << c.name;
        EXPECT_EQ(album->id(), QStringLiteral("id")) << c.name;
        EXPECT_EQ(album->name(), QStringLiteral("Blue")) << c.name;
        EXPECT_EQ(album->artistName(), QStringLiteral("Joni Mitchell")) << c.name;
        EXPECT_TRUE(MusicItem::isPlaceholderImage(album->image())) << c.name;
        EXPECT_FALSE(album->shouldFetchImage()) << c.name;
        EXPECT_TRUE(album->tracks().isEmpty()) << c.name;
        EXPECT_FALSE(album->fetchingSpotifyTracks()) << c.name;
        EXPECT_FALSE(album->fetchingRdioTracks()) << c.name;
        EXPECT_EQ(album->artist(), nullptr) << c.name;
        EXPECT_FALSE(album->preferredSource()) << c.name;
    }
}

TEST(Album, FactoryDefaultsLoadArtworkExceptForUnknown)
{
    const QString address = QStringLiteral("http://127.0.0.1:1/art.jpg");
    // These three get no image address, so the default of the flag can be read without starting a
    // download.
    EXPECT_TRUE(Album::iTunesAlbum(QStringLiteral("i"), {}, QStringLiteral("N"), QStringLiteral("A"))
                    ->shouldFetchImage());
    EXPECT_TRUE(Album::SpotifyAlbum(QStringLiteral("i"), {}, QStringLiteral("N"), QStringLiteral("A"))
                    ->shouldFetchImage());
    EXPECT_TRUE(Album::RdioAlbum(QStringLiteral("i"), {}, QStringLiteral("N"), QStringLiteral("A"))
                    ->shouldFetchImage());
    // An address alone doesn't start anything: the unknown album stores it but leaves the flag off
    // and keeps the placeholder.
    const AlbumPtr unknown = Album::UnknownAlbum(QStringLiteral("i"), {}, QStringLiteral("N"),
                                                 QStringLiteral("A"), address);
    EXPECT_FALSE(unknown->shouldFetchImage());
    EXPECT_EQ(unknown->imageURL(), address);
    EXPECT_TRUE(MusicItem::isPlaceholderImage(unknown->image()));
}

TEST(Album, CreationDownloadsTheArtworkAtOnceOnlyWhenAskedTo)
{
    FakeHttpServer server;
    server.on("GET", QStringLiteral("/cover.png"),
              FakeHttpServer::Reply::text(pngOfSize(QSize(30, 30), Qt::yellow), 200, "image/png"));
    const QString address = server.url(QStringLiteral("/cover.png")).toString();

    // The functions put off creation until the loop runs. Albums built directly in the table would
    // start their downloads before the request list is cleared.
    struct Case {
        const char *what;
        std::function<AlbumPtr()> make;
        bool downloads;
    };
    const Case cases[] = {
        {"loadArtwork true with an address",
         [&] { return Album::create(ItemSourceType::None, "a", "N", "A", address, true); }, true},
        {"iTunesAlbum by default",
         [&] { return Album::iTunesAlbum("a", {}, "N", "A", address); }, true},
        {"loadArtwork false", [&] { return Album::create(ItemSourceType::None, "a", "N", "A", address, false); },
         false},
        {"UnknownAlbum by default", [&] { return Album::UnknownAlbum("a", {}, "N", "A", address); }, false},
        {"no address", [&] { return Album::SpotifyAlbum("a", "k", "N", "A", std::nullopt, true); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The server is shared by all cases, so its list is emptied to make the count below belong
        // to this case alone.
        server.clearRequests();
        const AlbumPtr album = c.make();
        // Read straight after creation: the flag must be set by the time the factory returns, not
        // when the queue gets to the work.
        EXPECT_EQ(album->fetchingImage(), c.downloads);
        if (c.downloads) {
            // The image arrives later, so the test waits for the placeholder to be replaced and
            // then checks that one request was enough.
            EXPECT_TRUE(EventWait::until([&] { return !MusicItem::isPlaceholderImage(album->image()); }));
            EXPECT_EQ(server.requestCount(), 1);
        } else {
            // Everything queued for download so far has run: the placeholder stays.
            std::atomic<bool> reached{false};
            // A marker put behind any earlier work in the queue. Its flag is atomic because the
            // queue sets it while this thread reads it.
            ModelQueues::kImageDownloadQueue().async([&reached] { reached = true; });
            ASSERT_TRUE(EventWait::until([&reached] { return reached.load(); }));
            // Work posted back to this thread is run as well, so that a late result would show in
            // the checks below.
            EventWait::drainPosted();
            EXPECT_EQ(server.requestCount(), 0);
            EXPECT_TRUE(MusicItem::isPlaceholderImage(album->image()));
        }
    }
}

TEST(Album, IsAlbumTypeIsASupersetTest)
{
    struct Case {
        ItemSourceType albumSources;
        ItemSourceType asked;
        bool expected;
    };
    // Every service asked for must be among the album's own. An album with iTunes alone fails when
    // asked for iTunes and Rdio together, while None asked of None passes, as an empty set
    // contains itself.
    const Case cases[] = {
        {ItemSourceType::None, ItemSourceType::None, true},
        {ItemSourceType::None, ItemSourceType::iTunes, false},
        {ItemSourceType::iTunes | ItemSourceType::Spotify, ItemSourceType::iTunes, true},
        {ItemSourceType::iTunes | ItemSourceType::Spotify,
         ItemSourceType::iTunes | ItemSourceType::Spotify, true},
        {ItemSourceType::iTunes, ItemSourceType::iTunes | ItemSourceType::Rdio, false},
        {ItemSourceType::Spotify, ItemSourceType::Rdio, false},
    };
    for (const Case &c : cases) {
        const AlbumPtr album = Album::create(c.albumSources, QStringLiteral("id"),
                                             QStringLiteral("N"), QStringLiteral("A"), {}, false);
        EXPECT_EQ(album->isAlbumType(c.asked), c.expected)
            << c.albumSources.rawValue << " asked " << c.asked.rawValue;
    }
}

TEST(Album, EqualityComparesNameAndArtistIgnoringCaseOnly)
{
    const QString eAcute = QString(QChar(0x00E9));
    const QString eCombining = QStringLiteral("e") + QChar(0x0301);
    struct Case {
        QString nameA, artistA, nameB, artistB;
        bool equal;
    };
    // Only case and the composed or combining form of an accent are ignored. A trailing blank, a
    // doubled blank or a full stop makes the names differ. The sharp s is the same on both sides,
    // so that case doesn't depend on its capital form.
    const Case cases[] = {
        {"The Wall", "Pink Floyd", "the wall", "PINK FLOYD", true},
        {"The Wall", "Pink Floyd", "The Wall ", "Pink Floyd", false},
        {"The Wall", "Pink Floyd", "The Wall", "Pink  Floyd", false},
        {"The Wall", "Pink Floyd", "The Wall.", "Pink Floyd", false},
        {"Abbey Road", "The Beatles", "abbey road ", "The Beatles", false},
        {"Hits", "Various Artists", "Hits", "Some Band", false},
        {"Caf" + eAcute, "Ol" + eAcute, "CAF" + eCombining.toUpper(), "ol" + eCombining, true},
        {"Stra" + QString(QChar(0x00DF)) + "e", "X", "STRA" + QString(QChar(0x00DF)) + "E", "x", true},
        {"", "", "", "", true},
    };
    for (const Case &c : cases) {
        const AlbumPtr a = Album::SpotifyAlbum(QStringLiteral("1"), QStringLiteral("k1"), c.nameA,
                                               c.artistA, std::nullopt, false);
        // Identifiers, services, keys and discs take no part.
        const AlbumPtr b = Album::iTunesAlbum(QStringLiteral("2"), QString(), c.nameB, c.artistB,
                                              std::nullopt, false);
        b->setDiscNumber(3);
        // Compared both ways round, as equality must not depend on which album stands on the left.
        EXPECT_EQ(*a == *b, c.equal) << c.nameA.toStdString() << " / " << c.nameB.toStdString();
        EXPECT_EQ(*b == *a, c.equal) << c.nameB.toStdString() << " / " << c.nameA.toStdString();
    }
}

TEST(Album, EveryTrackListStoreTellsTheAlbumDelegateOnce)
{
    QStringList log;
    RecordingDelegate delegate(QStringLiteral("page"), &log);
    // The unknown factory doesn't load artwork by default, so the log can only fill from the track
    // list calls.
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("Record"),
                                               QStringLiteral("Band"));
    const TrackPtr three = numbered(QStringLiteral("C"), 3);
    const TrackPtr one = numbered(QStringLiteral("A"), 1);
    const TrackPtr two = numbered(QStringLiteral("B"), 2);
    album->setAlbumDelegate(&delegate);

    // The delegate was attached beforehand, so this first store is already counted.
    album->setTracks({three, one});
    EXPECT_EQ(log.size(), 1);
    // The store isn't compared with the list already held: an unchanged list is reported like a
    // new one.
    album->setTracks(album->tracks()); // the same list again
    EXPECT_EQ(log.size(), 2);
    album->appendTrack(two);
    EXPECT_EQ(log.size(), 3);
    album->sortTracksByNumber();
    // Sorting adds one entry, however many tracks it moves. That makes four in all: two stores,
    // one append and one sort.
    EXPECT_EQ(log, QStringList(4, QStringLiteral("page:tracks")));
    EXPECT_EQ(album->tracks(), (QList<TrackPtr>{one, two, three}));
}

TEST(Album, SortKeepsEqualNumbersInTheirOrder)
{
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("Record"),
                                               QStringLiteral("Band"));
    const TrackPtr x = numbered(QStringLiteral("X"), 2);
    const TrackPtr y = numbered(QStringLiteral("Y"), 1);
    const TrackPtr z = numbered(QStringLiteral("Z"), 2);
    const TrackPtr w = numbered(QStringLiteral("W"), -1);
    // By number the order is W (-1), Y (1), then X and Z, which share 2 and must stay as they were
    // listed. An unstable sort could swap those two.
    album->setTracks({x, y, z, w});
    album->sortTracksByNumber(); // no delegate: nothing to tell, nothing fails
    EXPECT_EQ(album->tracks(), (QList<TrackPtr>{w, y, x, z}));
}

// A list whose numbers repeat is a set listed disc after disc by whoever made it: it keeps
// that order; any other is sorted by number.
TEST(Album, ASetWhoseNumbersRepeatKeepsItsOrder)
{
    // In the second case 1 and 2 occur twice, so the list is left alone. In the third only 0
    // occurs twice, and that means no number: the list is sorted, with tracks "1" and "3" in front
    // in their old order, then "2" with number 1 and "0" with number 2.
    const struct {
        const char *name;
        QList<qint64> numbers; // of tracks "0", "1", ... in the album's order
        QStringList sorted;
    } cases[] = {
        {"numbers out of order", {3, 1, 2}, {"1", "2", "0"}},
        {"two discs, each numbered from 1", {1, 2, 3, 1, 2}, {"0", "1", "2", "3", "4"}},
        {"songs without a number do not repeat one", {2, 0, 1, 0}, {"1", "3", "2", "0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("Record"),
                                                   QStringLiteral("Band"));
        QList<TrackPtr> tracks;
        // Each name is the track's starting position, so the names read back afterwards show
        // directly how the list was rearranged.
        for (qsizetype i = 0; i < c.numbers.size(); ++i)
            tracks << numbered(QString::number(i), c.numbers[i]);
        album->setTracks(tracks);
        album->sortTracksByNumberUnlessRepeated();
        QStringList names;
        for (const TrackPtr &track : album->tracks())
            names << track->name();
        EXPECT_EQ(names, c.sorted);
    }
}

TEST(Album, TrackItemUpdatedTellsOnlyTheAlbumDelegate)
{
    QStringList log;
    RecordingDelegate itemDelegate(QStringLiteral("tile"), &log);
    RecordingDelegate pageDelegate(QStringLiteral("page"), &log);
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("Record"),
                                               QStringLiteral("Band"));
    // Without a delegate the call does nothing; the single log entry expected at the end also
    // proves that it left no trace.
    album->trackItemUpdated(); // no delegate yet
    album->setDelegate(&itemDelegate);
    album->setAlbumDelegate(&pageDelegate);
    // Both delegates write to the same log, so an entry from "tile" would show that the item
    // delegate was told too.
    album->trackItemUpdated();
    EXPECT_EQ(log, QStringList{QStringLiteral("page:trackSources")});
}

TEST(Album, DescriptionRunsTheLiteralsAndTextsTogether)
{
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("Blue"),
                                               QStringLiteral("Joni Mitchell"));
    // Each text is followed by a blank before the line break and each later line starts with one.
    // The checks below pin these blanks down one by one.
    EXPECT_EQ(album->description(), QStringLiteral("Album: \n Name: Blue \n Artist: Joni Mitchell"));
    const QStringList lines = album->description().split(QLatin1Char('\n'));
    // Stops the test here if there are fewer lines, since the next checks index the second and
    // third.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QLatin1Char(' ')));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Blue ")));
    EXPECT_TRUE(lines[2].startsWith(QLatin1Char(' ')));
}

TEST(Album, WeakLinksDoNotKeepArtistOrTracksAlbumAlive)
{
    std::weak_ptr<Album> weakAlbum;
    // Declared outside the block so that the track outlives the album and its link can be tested
    // afterwards.
    const TrackPtr track = numbered(QStringLiteral("A"), 1);
    {
        const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), {}, QStringLiteral("R"),
                                                   QStringLiteral("B"));
        // Links both ways: the track points back to the album, and the album holds the track in
        // its list.
        track->setAlbum(album);
        album->setTracks({track});
        weakAlbum = album;
    }
    // The block held the only other strong reference. If the track's link owned the album, the two
    // would keep each other alive.
    EXPECT_TRUE(weakAlbum.expired()); // the track's back link forms no cycle
    // Once the album is gone the link reads as null and not as a dangling pointer.
    EXPECT_EQ(track->album(), nullptr);
}

} // namespace
