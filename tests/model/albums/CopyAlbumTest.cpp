/*
 * Pins down what Album::copyAlbum carries over, what it leaves out and what it starts anew. The
 * first test fills a source album, copies it, changes the copy and then looks at the source again;
 * the others take an album without an art address and a list whose track numbers repeat. A fake
 * server delivers the art, so a red picture came from the source and a blue one was downloaded.
 * The order of checks matters in the first test: the starting image has to be read before the
 * event loop runs, because the download then replaces it.
 */
#include "CountingAlbumDelegate.h"
#include "model/Album.h"
#include "model/Artist.h"
#include "model/Track.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"

#include <gtest/gtest.h>

namespace {

// A new QImage has undefined pixels; filling it gives one colour throughout, so a single sampled
// pixel identifies the picture even after scaling.
QImage filled(const QSize &size, Qt::GlobalColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Needs an image that is not null. For 176 x 176 it reads pixel (88, 88), well away from edges
// that fitting another shape might change.
QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

class CopyAlbumTest : public ::testing::Test
{
protected:
    // Built anew for each test and destroyed after the locals of the test body.
    FakeCatalogueServices services;
};

TEST_F(CopyAlbumTest, TheCopyIsAnIndependentAlbumWithCopiedTracks)
{
    const QString artPath = QStringLiteral("/art/meddle.png");
    // Blue and twice as wide as high, unlike the red square given to the source, so the two cannot
    // be confused.
    services.spotify.on("GET", artPath,
                        FakeHttpServer::Reply::text(pngOfSize(QSize(200, 100), Qt::blue), 200, "image/png"));
    const ArtistPtr artist = Artist::create(QStringLiteral("pf"), QStringLiteral("Pink Floyd"), std::nullopt,
                                            ItemSourceType::Spotify);
    const AlbumPtr source = Album::SpotifyAlbum(QStringLiteral("id7"), QStringLiteral("spotify:album:7"),
                                                QStringLiteral("Meddle"), QStringLiteral("Pink Floyd"),
                                                services.spotify.url(artPath).toString(), false);
    source->setImage(filled(QSize(300, 300), Qt::red));
    source->setITunesPlayKey(QStringLiteral("library-marker"));
    source->setRdioPlayKey(QStringLiteral("r7"));
    source->setArtist(artist);
    source->setRdioTrackKeys({QStringLiteral("t1"), QStringLiteral("t2")});
    source->setDiscNumber(2);
    source->setDiscCount(3);
    source->setPreferredSource(MusicItemSourceType::Spotify);
    // Both progress flags are set to see that neither is simply taken over: the copy must drop the
    // first, and has the second only because of its own download.
    source->setFetchingSpotifyTracks(true);
    source->setFetchingImage(true);
    const TrackPtr second = Track::SpotifyTrack(QStringLiteral("s2"), QStringLiteral("spotify:track:2"),
                                                QStringLiteral("Echoes"), QStringLiteral("Meddle"),
                                                QStringLiteral("Pink Floyd"), 1410000, false, 2);
    const TrackPtr first = Track::SpotifyTrack(QStringLiteral("s1"), QStringLiteral("spotify:track:1"),
                                               QStringLiteral("One of These Days"), QStringLiteral("Meddle"),
                                               QStringLiteral("Pink Floyd"), 357000, false, 1);
    for (const TrackPtr &track : {second, first})
        track->setAlbum(source);
    // Stored in descending order on purpose. The source keeps this order, while the copy must list
    // its tracks by ascending number.
    source->setTracks({second, first});
    // Attached after the set-up, so storing the first list is not counted.
    CountingAlbumDelegate sourceDelegate;
    source->setAlbumDelegate(&sourceDelegate);
    source->setDelegate(&sourceDelegate);

    const AlbumPtr copy = Album::copyAlbum(*source);

    ASSERT_TRUE(copy);
    // The pointers differ while the albums compare equal: a second object with matching content.
    EXPECT_NE(copy, source);
    EXPECT_TRUE(*copy == *source);
    EXPECT_EQ(copy->sourceType(), ItemSourceType::Spotify);
    EXPECT_EQ(copy->id(), QStringLiteral("id7"));
    EXPECT_EQ(copy->imageURL(), source->imageURL());
    EXPECT_EQ(copy->iTunesPlayKey(), source->iTunesPlayKey());
    EXPECT_EQ(copy->spotifyPlayKey(), std::optional<QString>(QStringLiteral("spotify:album:7")));
    EXPECT_EQ(copy->rdioPlayKey(), std::optional<QString>(QStringLiteral("r7")));
    // The artist is shared, not copied: both albums point to the same object.
    EXPECT_EQ(copy->artist(), artist);
    EXPECT_EQ(copy->rdioTrackKeys(), source->rdioTrackKeys());
    EXPECT_EQ(copy->discNumber(), 2u);
    EXPECT_EQ(copy->discCount(), 3u);
    EXPECT_EQ(copy->preferredSource(), std::optional(MusicItemSourceType::Spotify));
    EXPECT_FALSE(copy->shouldFetchImage());
    // Not copied: the listing flag, the delegates.
    EXPECT_FALSE(copy->fetchingSpotifyTracks());
    EXPECT_EQ(copy->albumDelegate(), nullptr);
    EXPECT_EQ(copy->delegate(), nullptr);
    // The source's image until the copy's own download arrives (it is written on the main
    // thread, which has not run yet).
    EXPECT_EQ(copy->image().size(), QSize(176, 176));
    EXPECT_EQ(centre(copy->image()), qRgb(255, 0, 0));
    // The copy downloads by itself, whatever the source was doing.
    EXPECT_TRUE(copy->fetchingImage());

    // This list keeps the copied tracks alive after the copy's own list is emptied further down.
    const QList<TrackPtr> tracks = copy->tracks();
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0]->number(), 1);
    EXPECT_EQ(tracks[1]->number(), 2);
    // In the copy's order, not the source's, so that index i pairs each copied track with its
    // original.
    const TrackPtr sourceTracks[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(tracks[i], sourceTracks[i]);
        EXPECT_TRUE(*tracks[i] == *sourceTracks[i]);
        // The back reference must lead to the new album; one still leading to the source would tie
        // the copy to it.
        EXPECT_EQ(tracks[i]->album(), copy);
        EXPECT_EQ(tracks[i]->spotifyPlayKey(), sourceTracks[i]->spotifyPlayKey());
        EXPECT_EQ(tracks[i]->duration(), sourceTracks[i]->duration());
    }

    // Changing the copy leaves the source as it was, and the source's delegate hears nothing.
    const int sourceCallsBefore = sourceDelegate.tracksUpdated + sourceDelegate.trackSourcesUpdated;
    // Every write below has a matching check on the source, so a track or list shared by the two
    // albums would show. Number 9, for instance, must leave the original at 1.
    tracks[0]->insertSourceType(ItemSourceType::Rdio);
    tracks[0]->setSpotifyPlayKey(QStringLiteral("changed"));
    tracks[0]->setNumber(9);
    copy->setTracks({});
    copy->setRdioPlayKey(QStringLiteral("changed"));
    EXPECT_EQ(first->sourceType(), ItemSourceType::Spotify);
    EXPECT_EQ(first->spotifyPlayKey(), std::optional<QString>(QStringLiteral("spotify:track:1")));
    EXPECT_EQ(first->number(), 1);
    EXPECT_EQ(first->album(), source);
    EXPECT_EQ(source->tracks(), (QList<TrackPtr>{second, first}));
    EXPECT_EQ(source->rdioPlayKey(), std::optional<QString>(QStringLiteral("r7")));
    EXPECT_EQ(sourceDelegate.tracksUpdated + sourceDelegate.trackSourcesUpdated, sourceCallsBefore);

    // The copy's download replaces the image it started with; the source keeps its own.
    // A whole download still to come: allow for a loaded machine.
    ASSERT_TRUE(EventWait::until([&] { return centre(copy->image()) == qRgb(0, 0, 255); }, 30000));
    // One request in all, the copy's own: the source was only flagged as fetching and never asked
    // for its art.
    EXPECT_EQ(services.spotify.requests("GET", artPath).size(), 1);
    EXPECT_EQ(centre(source->image()), qRgb(255, 0, 0));
    EXPECT_TRUE(source->fetchingSpotifyTracks());
}

TEST_F(CopyAlbumTest, AnAlbumWithoutArtAddressKeepsThePlaceholderAndDownloadsNothing)
{
    // No art address is given, so there is nothing to download and the copy has to fall back on
    // the placeholder.
    const AlbumPtr source = Album::iTunesAlbum(QStringLiteral("1"), QString(), QStringLiteral("Ummagumma"),
                                               QStringLiteral("Pink Floyd"));
    const AlbumPtr copy = Album::copyAlbum(*source);
    EXPECT_TRUE(MusicItem::isPlaceholderImage(copy->image()));
    EXPECT_FALSE(copy->fetchingImage());
    EXPECT_FALSE(copy->imageURL().has_value());
    EXPECT_TRUE(copy->tracks().isEmpty());
    EXPECT_FALSE(copy->preferredSource().has_value());
    // Pending work has to finish before the count; a request still on its way would otherwise be
    // missed and zero would prove nothing.
    FakeCatalogueServices::settle();
    EXPECT_EQ(services.spotify.requestCount(), 0);
}

// A copy of a set whose discs nothing tells apart (a library album kept in CD1/ and CD2/
// without disc tags, numbered from 1 on each) lists it disc by disc, as the source does.
TEST_F(CopyAlbumTest, ASetWhoseNumbersRepeatKeepsItsDiscs)
{
    const AlbumPtr source = Album::iTunesAlbum(QStringLiteral("iTunes"), QStringLiteral("iTunes"), QStringLiteral("Pair"),
                                               QStringLiteral("Band"));
    QList<TrackPtr> tracks;
    const QStringList names{QStringLiteral("Intro"), QStringLiteral("Rise"), QStringLiteral("Intro"), QStringLiteral("Fall")};
    // The ids are the positions 0 to 3 and the numbers run 1, 2, 1, 2, with "Intro" opening both
    // discs.
    for (qsizetype i = 0; i < names.size(); ++i)
        tracks << Track::iTunesTrack(QString::number(i), QString::number(i), names[i], QStringLiteral("Pair"),
                                     QStringLiteral("Band"), 40000, false, i % 2 + 1);
    source->setTracks(tracks);
    const AlbumPtr copy = Album::copyAlbum(*source);
    QStringList ids;
    for (const TrackPtr &track : copy->tracks())
        ids << track->id();
    // Sorting by number alone, even stably, would give 0, 2, 1, 3 and mix the discs; the copy must
    // keep the first pair ahead of the second.
    EXPECT_EQ(ids, (QStringList{"0", "1", "2", "3"}));
}

} // namespace
