/*
 * Exercises Album::mergeTracks, which folds incoming tracks into an album's list. An incoming
 * track goes to an equal track of the same number, else to a track that merely shares the number,
 * else it is appended; a matched track stays the same object and takes services and keys. Counting
 * delegates show how often the list and the sources were written, and the searches reaching the
 * fake Spotify server show which tracks were asked for their keys. Those look-ups outlast the
 * merge, so each test settles before it counts requests or ends.
 */
#include "CountingAlbumDelegate.h"
#include "model/Album.h"
#include "model/Track.h"
#include "support/FakeCatalogueServices.h"

#include <QHash>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Every track built here shares album and artist, so the name and the number decide how tracks
// match.
const QString kAlbum = QStringLiteral("Animals");
const QString kArtist = QStringLiteral("Pink Floyd");

using Key = std::optional<QString>;

// Describes both the tracks put in and the tracks expected afterwards. A key left out of an
// expected row is checked too: it must be absent.
struct TrackFields {
    const char *name;
    qint64 number;
    ItemSourceType sources;
    Key iTunesKey = std::nullopt;
    Key spotifyKey = std::nullopt;
    Key rdioKey = std::nullopt;
};

// The id is derived from the name as written, so "Song A" and "song a" get different ids and their
// match cannot come from the id.
TrackPtr makeTrack(const TrackFields &fields)
{
    const QString name = QString::fromUtf8(fields.name);
    TrackPtr track = Track::create(fields.sources, QStringLiteral("id-") + name, name, kAlbum, kArtist, 300, false,
                                   fields.number);
    // Keys are set whether or not the service is among the sources, which allows a track with a
    // key for a service it does not name. Setting a key does not add the service.
    track->setITunesPlayKey(fields.iTunesKey);
    track->setSpotifyPlayKey(fields.spotifyKey);
    track->setRdioPlayKey(fields.rdioKey);
    return track;
}

class MergeTracksTest : public ::testing::Test
{
protected:
    // The titles the Spotify track look-ups searched for, once every look-up has ended.
    QStringList spotifySearches()
    {
        // Look-ups still running would be missing from the request list.
        FakeCatalogueServices::settle();
        QStringList terms;
        for (const FakeHttpServer::Request &request : services.spotify.requests("GET", QStringLiteral("/v1/search")))
            terms.append(request.queryItemValue(QStringLiteral("q")));
        // Look-ups may arrive in any order, so the terms are sorted; expected lists must be
        // alphabetical as well, as in "One", "Three", "Two".
        terms.sort();
        return terms;
    }

    FakeCatalogueServices services;
};

TEST_F(MergeTracksTest, ExactMatchThenNumberMatchElseAppend)
{
    const Key libraryKey = QStringLiteral("00000000000000A1");
    struct Case {
        const char *description;
        std::vector<TrackFields> existing;
        std::vector<TrackFields> incoming;
        std::vector<TrackFields> expected; // the album's list afterwards, in order
        // In these rows it is one for each appended track plus one for the final sort: three
        // tracks merged into an empty album give 4, a plain match gives 1.
        int tracksUpdated;               // album delegate: the list was stored
        // Counts one write for each service the incoming track brings to a match, so a track with
        // three services gives 3. Appending a track writes no sources.
        int trackSourcesUpdated;         // album delegate: a track's sources were written
        // Titles the look-ups that the merge started searched Spotify for. Only tracks asked
        // for their keys search, and only while they lack Spotify.
        QStringList searches;
    };
    // "Echoes" is searched for twice because it is asked for keys when appended and again on the
    // exact match, lacking Spotify both times. "Dogs" is an exact match too but has gained Spotify
    // by then, so nothing is searched.
    const Case cases[] = {
        {"an equal track with the same number takes the services and keys, and is asked for keys",
         {{"Song A", 3, ItemSourceType::iTunes, libraryKey}},
         {{"song a", 3, ItemSourceType::Rdio, std::nullopt, std::nullopt, QStringLiteral("r1")}},
         {{"Song A", 3, ItemSourceType::iTunes | ItemSourceType::Rdio, libraryKey, std::nullopt, QStringLiteral("r1")}},
         1, 1, {QStringLiteral("Song A")}},
        {"a track of the same number keeps its name and takes the services, without a look-up",
         {{"Overture", 1, ItemSourceType::iTunes, libraryKey}},
         {{"Intro", 1, ItemSourceType::Spotify, std::nullopt, QStringLiteral("spotify:track:intro")}},
         {{"Overture", 1, ItemSourceType::iTunes | ItemSourceType::Spotify, libraryKey,
           QStringLiteral("spotify:track:intro")}},
         1, 1, {}},
        {"an equal track with another number is appended",
         {{"Song A", 3, ItemSourceType::iTunes, libraryKey}},
         {{"Song A", 1, ItemSourceType::Rdio, std::nullopt, std::nullopt, QStringLiteral("r1")}},
         {{"Song A", 1, ItemSourceType::Rdio, std::nullopt, std::nullopt, QStringLiteral("r1")},
          {"Song A", 3, ItemSourceType::iTunes, libraryKey}},
         2, 0, {QStringLiteral("Song A")}},
        {"an empty album takes every track, in ascending order",
         {},
         {{"Three", 3, ItemSourceType::Rdio}, {"One", 1, ItemSourceType::Rdio}, {"Two", 2, ItemSourceType::Rdio}},
         {{"One", 1, ItemSourceType::Rdio}, {"Two", 2, ItemSourceType::Rdio}, {"Three", 3, ItemSourceType::Rdio}},
         4, 0, {QStringLiteral("One"), QStringLiteral("Three"), QStringLiteral("Two")}},
        {"a track appended by this merge is matched by a later incoming one",
         {},
         {{"Echoes", 5, ItemSourceType::Rdio, std::nullopt, std::nullopt, QStringLiteral("r5")},
          {"ECHOES", 5, ItemSourceType::iTunes, libraryKey}},
         {{"Echoes", 5, ItemSourceType::Rdio | ItemSourceType::iTunes, libraryKey, std::nullopt,
           QStringLiteral("r5")}},
         2, 1, {QStringLiteral("Echoes"), QStringLiteral("Echoes")}},
        {"every service of the incoming track is one write of the sources",
         {{"Dogs", 2, ItemSourceType::None}},
         {{"Dogs", 2, ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio, libraryKey,
           QStringLiteral("spotify:track:dogs"), QStringLiteral("r2")}},
         {{"Dogs", 2, ItemSourceType::iTunes | ItemSourceType::Spotify | ItemSourceType::Rdio, libraryKey,
           QStringLiteral("spotify:track:dogs"), QStringLiteral("r2")}},
         1, 3, {}},
        {"an empty list still sorts and tells the delegate once",
         {{"Pigs", 2, ItemSourceType::iTunes}, {"Sheep", 1, ItemSourceType::iTunes}},
         {},
         {{"Sheep", 1, ItemSourceType::iTunes}, {"Pigs", 2, ItemSourceType::iTunes}},
         1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // The server is shared by all rows. The previous row ended by settling, so no late request
        // of its look-ups can slip in after this.
        services.spotify.clearRequests();
        const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), QString(), kAlbum, kArtist);
        QList<TrackPtr> existing;
        for (const TrackFields &fields : c.existing) {
            existing.append(makeTrack(fields));
            existing.last()->setAlbum(album);
        }
        // Stored before the delegates are attached, so that this first write is not part of the
        // counts.
        album->setTracks(existing);
        // Only the first existing track has a delegate of its own: it hears every write of its sources.
        CountingAlbumDelegate albumDelegate;
        CountingAlbumDelegate firstTrackDelegate;
        album->setAlbumDelegate(&albumDelegate);
        if (!existing.isEmpty())
            existing.first()->setDelegate(&firstTrackDelegate);

        QList<TrackPtr> incoming;
        for (const TrackFields &fields : c.incoming)
            incoming.append(makeTrack(fields));
        album->mergeTracks(incoming);

        EXPECT_EQ(albumDelegate.tracksUpdated, c.tracksUpdated);
        EXPECT_EQ(albumDelegate.trackSourcesUpdated, c.trackSourcesUpdated);
        if (!existing.isEmpty()) {
            // In every row that writes sources to an existing track, that track is the first, so
            // its own delegate must hear as many calls as the album's. Key writes are not
            // reported: the first row changes a key and a source, yet expects 1.
            EXPECT_EQ(firstTrackDelegate.itemUpdated, c.trackSourcesUpdated);
        }

        const QList<TrackPtr> tracks = album->tracks();
        // Fatal, because the loop below indexes the expected list by the position in the actual
        // one.
        ASSERT_EQ(tracks.size(), qsizetype(c.expected.size()));
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const TrackFields &want = c.expected[size_t(i)];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(tracks[i]->name(), QString::fromUtf8(want.name));
            EXPECT_EQ(tracks[i]->number(), want.number);
            EXPECT_EQ(tracks[i]->sourceType(), want.sources);
            EXPECT_EQ(tracks[i]->iTunesPlayKey(), want.iTunesKey);
            EXPECT_EQ(tracks[i]->spotifyPlayKey(), want.spotifyKey);
            EXPECT_EQ(tracks[i]->rdioPlayKey(), want.rdioKey);
            // Holds for appended tracks too, which makeTrack leaves without an album: the merge
            // has to set it.
            EXPECT_EQ(tracks[i]->album(), album);
        }
        // The tracks that were there are the same objects afterwards.
        for (const TrackPtr &track : existing)
            EXPECT_TRUE(tracks.contains(track));
        EXPECT_EQ(spotifySearches(), c.searches);
    }
}

// The exact match is looked for in the whole list before the number match: an earlier track of
// the same number but another title does not take the services of a later equal one.
TEST_F(MergeTracksTest, AnEqualTrackWinsOverAnEarlierTrackOfTheSameNumber)
{
    const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), QString(), kAlbum, kArtist);
    // Stands first in the list and shares the number, so a single pass taking the first track that
    // fits either rule would choose it wrongly.
    const TrackPtr other = makeTrack({"Intro", 1, ItemSourceType::iTunes});
    const TrackPtr equal = makeTrack({"Song A", 1, ItemSourceType::iTunes});
    for (const TrackPtr &track : {other, equal})
        track->setAlbum(album);
    album->setTracks({other, equal});

    // The different case shows that the names are compared without regard to it.
    album->mergeTracks({makeTrack({"SONG A", 1, ItemSourceType::Rdio, std::nullopt, std::nullopt,
                                   QStringLiteral("r1")})});

    EXPECT_EQ(album->tracks().size(), 2);
    EXPECT_EQ(other->sourceType(), ItemSourceType::iTunes);
    EXPECT_FALSE(other->rdioPlayKey().has_value());
    EXPECT_EQ(equal->sourceType(), ItemSourceType::iTunes | ItemSourceType::Rdio);
    EXPECT_EQ(equal->rdioPlayKey(), std::optional<QString>(QStringLiteral("r1")));
    // Only the exactly matched track is asked for its keys.
    EXPECT_EQ(spotifySearches(), QStringList{QStringLiteral("Song A")});
}

// The incoming track's key replaces the existing one for each service it has, except that a
// track naming the service without a key leaves a key that is already there.
TEST_F(MergeTracksTest, AServiceWithoutKeyKeepsTheExistingKey)
{
    const Key absent = std::nullopt;
    const Key oldKey = QStringLiteral("old-key");
    const Key newKey = QStringLiteral("new-key");
    // A key that is present but has no text, as opposed to absent, which is no key at all. The
    // table treats the two differently where there was no key before.
    const Key empty = QString();
    struct Case {
        const char *description;
        Key existingKey;
        bool incomingHasService;
        Key incomingKey;
        Key expectedKey;
    };
    // With an old key in place, only a key with text replaces it. With none, the incoming value is
    // taken as it is, so empty stays empty and absent stays absent. If the incoming track does not
    // name the service, its key is ignored.
    const Case cases[] = {
        {"a new key replaces the old one", oldKey, true, newKey, newKey},
        {"no key keeps the old one", oldKey, true, absent, oldKey},
        {"an empty key keeps the old one", oldKey, true, empty, oldKey},
        {"a key where there was none", absent, true, newKey, newKey},
        {"nothing where there was nothing", absent, true, absent, absent},
        {"an empty key where there was none", absent, true, empty, empty},
        {"a key of a service the incoming track lacks is not taken", oldKey, false, newKey, oldKey},
    };
    // Ties a source flag to its getter and setter on MusicItem, so one test body serves all three
    // services.
    struct Service {
        const char *name;
        ItemSourceType type;
        Key (MusicItem::*key)() const;
        void (MusicItem::*setKey)(const Key &);
    };
    const Service services_[] = {
        {"iTunes", ItemSourceType::iTunes, &MusicItem::iTunesPlayKey, &MusicItem::setITunesPlayKey},
        {"Spotify", ItemSourceType::Spotify, &MusicItem::spotifyPlayKey, &MusicItem::setSpotifyPlayKey},
        {"Rdio", ItemSourceType::Rdio, &MusicItem::rdioPlayKey, &MusicItem::setRdioPlayKey},
    };
    const Key otherKey = QStringLiteral("other-service-key");
    // Both kinds of match must follow the same key rule, so the table runs for each: 2 matches, 3
    // services and 7 rows make 42 merges.
    for (const bool exactMatch : {true, false}) {
        for (const Service &service : services_) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(c.description) + " / " + service.name
                             + (exactMatch ? " / exact match" : " / number match"));
                const AlbumPtr album = Album::UnknownAlbum(QStringLiteral("a"), QString(), kAlbum, kArtist);
                // The existing track names the service only when it starts with a key, so the rows
                // without an old key also check that the merge adds the service.
                const ItemSourceType existingSources = c.existingKey ? service.type : ItemSourceType::None;
                const TrackPtr existing = makeTrack({"Time", 4, existingSources});
                // Every key of the other services is set and must stay.
                for (const Service &other : services_)
                    (existing.get()->*other.setKey)(otherKey);
                (existing.get()->*service.setKey)(c.existingKey);
                existing->setAlbum(album);
                album->setTracks({existing});

                // "TIME" equals "Time" apart from case and gives the exact match; "Breathe" shares
                // only the number 4 and gives the number match.
                const TrackPtr incoming =
                    makeTrack({exactMatch ? "TIME" : "Breathe", 4,
                               c.incomingHasService ? service.type : ItemSourceType::None});
                (incoming.get()->*service.setKey)(c.incomingKey);
                album->mergeTracks({incoming});

                ASSERT_EQ(album->tracks().size(), 1);
                // The same object must remain; a replacement with equal content would fail here.
                EXPECT_EQ(album->tracks().first(), existing);
                EXPECT_EQ((existing.get()->*service.key)(), c.expectedKey);
                for (const Service &other : services_) {
                    // The service under test was checked just above; the others must still hold
                    // the key they were given.
                    if (other.type != service.type) {
                        EXPECT_EQ((existing.get()->*other.key)(), otherKey) << other.name;
                    }
                }
                // The service is added even if it came without a key. Where the track already had
                // it, the union changes nothing.
                EXPECT_EQ(existing->sourceType(),
                          c.incomingHasService ? existingSources.united(service.type) : existingSources);
            }
        }
    }
    // The searches are not checked here, but the exact matches may have started some, and they
    // have to end before the fixture and its servers are destroyed.
    FakeCatalogueServices::settle();
}

} // namespace
