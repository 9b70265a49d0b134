/*
 * Checks how TopPicks cuts a list of results down to a few: items that also play from a preferred
 * source win, otherwise the first ones are taken. One case table drives both the track and the
 * album checks, because both builders name items by their place and so share the expected names.
 * Each pick must be a new object, which is tested by comparing pointers with the found items.
 * Pandora results are picked without a preferred source and have their own test.
 */
#include "model/Album.h"
#include "model/ModelQueues.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "platform/SerialQueue.h"
#include "search/TopPicks.h"
#include "support/EventWait.h"
#include "support/FakeCatalogueServices.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Ten items named 1 to 10; those at the given places (counted from 1) also play in Spotify.
QList<TrackPtr> tracks(int count, const QList<int> &spotifyPlaces)
{
    QList<TrackPtr> tracks;
    for (int place = 1; place <= count; ++place) {
        TrackPtr track = Track::iTunesTrack(QString::number(place), QString::number(place), QString::number(place),
                                            QStringLiteral("Album"), QStringLiteral("Artist"), 1000, false, place);
        if (spotifyPlaces.contains(place))
            track->insertSourceType(ItemSourceType::Spotify);
        tracks.append(track);
    }
    return tracks;
}

QList<AlbumPtr> albums(int count, const QList<int> &spotifyPlaces)
{
    QList<AlbumPtr> albums;
    for (int place = 1; place <= count; ++place) {
        // The place becomes the album's name, and the single track appended below gives the copy
        // check something to compare.
        AlbumPtr album = Album::iTunesAlbum(QStringLiteral("iTunes"), QString(), QString::number(place), QStringLiteral("Artist"));
        album->appendTrack(Track::iTunesTrack(QStringLiteral("t"), QStringLiteral("t"), QStringLiteral("Song"),
                                              QString::number(place), QStringLiteral("Artist"), 1, false, 1));
        if (spotifyPlaces.contains(place))
            album->insertSourceType(ItemSourceType::Spotify);
        albums.append(album);
    }
    return albums;
}

// Serves tracks and albums alike: Item is deduced from the shared_ptr element type and only has to
// offer name().
template <typename Item>
QStringList names(const QList<std::shared_ptr<Item>> &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item->name();
    return names;
}

TEST(TopPicks, PreferredItemsFirstElseTheFirstOnesAlwaysCopies)
{
    FakeCatalogueServices services; // the copies' look-ups talk to fakes
    const struct {
        const char *name;
        int count;
        QList<int> spotifyPlaces;
        QStringList picked;
    } cases[] = {
        {"preferred at places 4 and 9: those two, not filled up", 10, {4, 9}, {QStringLiteral("4"), QStringLiteral("9")}},
        {"none preferred: the first three", 10, {}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
        {"more than three preferred: the first three of them", 10, {2, 5, 6, 8}, {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("6")}},
        {"two items: two", 2, {}, {QStringLiteral("1"), QStringLiteral("2")}},
        {"none", 0, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TrackPtr> found = tracks(c.count, c.spotifyPlaces);
        // With places 2, 5, 6 and 8 preferred and a limit of 3 the result is 2, 5, 6; with only 4
        // and 9 preferred it stays at two items.
        const QList<TrackPtr> topTracks = TopPicks::tracks(found, ItemSourceType::Spotify, 3);
        EXPECT_EQ(names(topTracks), c.picked);
        for (const TrackPtr &pick : topTracks) {
            const auto original = std::find_if(found.begin(), found.end(), [&](const TrackPtr &t) { return t->name() == pick->name(); });
            ASSERT_NE(original, found.end());
            EXPECT_NE(original->get(), pick.get());
            EXPECT_EQ((*original)->sourceType(), pick->sourceType());
        }

        const QList<AlbumPtr> foundAlbums = albums(c.count, c.spotifyPlaces);
        const QList<AlbumPtr> topAlbums = TopPicks::albums(foundAlbums, ItemSourceType::Spotify, 3);
        EXPECT_EQ(names(topAlbums), c.picked);
        for (const AlbumPtr &pick : topAlbums) {
            for (const AlbumPtr &album : foundAlbums) {
                // Compared with every found album, not just the one of the same name, so handing
                // back any original fails.
                EXPECT_NE(album.get(), pick.get());
                ASSERT_EQ(pick->tracks().size(), 1);
                // The copy goes down to the tracks: a pick that shared its Track object with a
                // found album would fail here.
                EXPECT_NE(album->tracks()[0].get(), pick->tracks()[0].get());
            }
        }
    }
    FakeCatalogueServices::settle();
}

TEST(TopPicks, PandoraResultsAreTheFirstThreeCopied)
{
    QList<PandoraItemPtr> items;
    for (int i = 1; i <= 5; ++i)
        items << std::make_shared<PandoraItem>(QString::number(i), QStringLiteral("Station %1").arg(i));
    // No source is passed, so picks[i] must match items[i] in value but not in identity.
    const QList<PandoraItemPtr> picks = TopPicks::pandora(items, 3);
    ASSERT_EQ(picks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(picks[i].get(), items[i].get());
        EXPECT_EQ(picks[i]->id(), items[i]->id());
        EXPECT_EQ(picks[i]->name(), items[i]->name());
    }
    EXPECT_TRUE(TopPicks::pandora({}, 3).isEmpty());
}

} // namespace
