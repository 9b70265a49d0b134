/*
 * Sends play requests from an approved client and checks which ones reach the targets, for which
 * service and with which values. The dictionary builders start from valid fields without a play
 * key and each row changes what it tests, so a dropped request can be traced to that change. A
 * recorded call holds the request as read from the message; most tests then pass it through
 * makeTrack() or makeAlbum() and check the resulting object. Requests that name a source are kept
 * apart from those that find a service by the keys present.
 */
#include "DispatchFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "remote/RemotePlayRequests.h"

namespace {

// Sixteen characters, digits and capital A to F. The key test below makes it lower-case, one
// shorter and one longer, and each of these must be refused.
const QString kITunesKey = QStringLiteral("00AB00CD00EF0012");
const QString kSpotifyTrackKey = QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC");
// Has the same shape as the track key except for the middle word, so swapping the two tests that
// the kind is checked and not just the length.
const QString kSpotifyAlbumKey = QStringLiteral("spotify:album:6dVIqQ8qmQ5GBnJ9shOYGE");
const QString kRdioKey = QStringLiteral("t2891734");

// Holds the fields a track request needs but no play key, so a caller must add one for anything to
// play. A change replaces a field, adds one, or removes it when its value is an invalid QVariant:
// {"duration", kRemove} leaves a dictionary without a duration.
QVariantMap trackDictionary(std::initializer_list<std::pair<QString, QVariant>> changes = {})
{
    QVariantMap dictionary{{"id", "id1"},         {"trackName", "Song"}, {"albumName", "Album"},
                           {"artistName", "Artist"}, {"duration", 240},   {"explicit", false},
                           {"number", 3},          {"discNumber", 1}};
    for (const auto &[key, value] : changes) {
        // An invalid QVariant serves as the removal mark, so it cannot itself be stored as a
        // value. An empty string or 0 is valid and is inserted.
        if (value.isValid())
            dictionary.insert(key, value);
        else
            dictionary.remove(key);
    }
    return dictionary;
}

// The album counterpart, with the same rule for changes. It has neither a play key nor tracks
// unless the caller adds them.
QVariantMap albumDictionary(std::initializer_list<std::pair<QString, QVariant>> changes = {})
{
    QVariantMap dictionary{{"id", "al1"}, {"albumName", "Album"}, {"artistName", "Artist"}, {"discNumber", 1}};
    for (const auto &[key, value] : changes) {
        if (value.isValid())
            dictionary.insert(key, value);
        else
            dictionary.remove(key);
    }
    return dictionary;
}

// Default-constructed and therefore invalid, which is what the two builders above test for. Giving
// it any value would turn removals into insertions.
const QVariant kRemove;

class PlayRequests : public DispatchFixture
{
protected:
    void SetUp() override
    {
        // Must come first: it starts the listener that approved() connects to.
        DispatchFixture::SetUp();
        m_from = approved();
    }

    // Only builds the payload; sending is left to take(). The address is deliberately not that of
    // the loopback connection, so a request credited to m_from cannot have got its requester from
    // this text.
    QVariantMap playTrack(const QString &source, const QVariantMap &dictionary) const
    {
        return {{"trackDictionary", dictionary}, {"source", source}, {"ClientAddress", "10.0.0.7"}};
    }

    // Opened anew for each test by SetUp() and shared by all rows of its table.
    LinkClient m_from;
};

// The source must match a service name exactly, so "itunes" is dropped, and its own key must be
// there: an iTunes key does not help a Spotify request. A duration that is missing, text or
// infinite drops the request, while a finite one out of range is bounded: -3 becomes 0 and 2 to
// the power of 40 becomes 2147483647. 240000 stays as it is, with no conversion from milliseconds.
TEST_F(PlayRequests, PlayTrackByTheServiceTable)
{
    // Carries all three keys, so that only the source can decide which service plays.
    const QVariantMap allKeys =
        trackDictionary({{"iTunesPlayKey", kITunesKey}, {"spotifyPlayKey", kSpotifyTrackKey}, {"rdioPlayKey", kRdioKey}});
    // In rows with an empty call the remaining fields are fillers and are not compared.
    const struct {
        const char *name;
        QVariantMap payload;
        QString call;               // empty: dropped
        ItemSourceType sources;
        QString playKey;
        qint64 duration;
    } cases[] = {
        {"iTunes", playTrack("iTunes", allKeys), "playiTunesTrack", ItemSourceType::iTunes, kITunesKey, 240},
        // The Spotify track keeps the dictionary's seconds.
        {"Spotify", playTrack("Spotify", allKeys), "playSpotifyTrack", ItemSourceType::Spotify, kSpotifyTrackKey, 240},
        {"Rdio", playTrack("Rdio", allKeys), "playRdioTrack", ItemSourceType::Rdio, kRdioKey, 240},
        {"Spotify without its key", playTrack("Spotify", trackDictionary({{"iTunesPlayKey", kITunesKey}})), {}, {}, {}, 0},
        {"iTunes with only the iTunes key", playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}})),
         "playiTunesTrack", ItemSourceType::iTunes, kITunesKey, 240},
        {"lower-case itunes", playTrack("itunes", allKeys), {}, {}, {}, 0},
        {"Pandora", playTrack("Pandora", allKeys), {}, {}, {}, 0},
        {"AppleMusic", playTrack("AppleMusic", allKeys), {}, {}, {}, 0},
        {"duration as text", playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"duration", "240"}})),
         {}, {}, {}, 0},
        {"duration missing", playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"duration", kRemove}})),
         {}, {}, {}, 0},
        {"duration not finite",
         playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"duration", qInf()}})), {}, {}, {}, 0},
        {"duration in milliseconds",
         playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"duration", 240000}})),
         "playiTunesTrack", ItemSourceType::iTunes, kITunesKey, 240000},
        {"duration too long",
         playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"duration", qint64(1) << 40}})),
         "playiTunesTrack", ItemSourceType::iTunes, kITunesKey, 2147483647},
        {"duration negative",
         playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"duration", -3}})),
         "playiTunesTrack", ItemSourceType::iTunes, kITunesKey, 0},
        {"name missing", playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"trackName", kRemove}})),
         {}, {}, {}, 0},
        {"no address", QVariantMap{{"trackDictionary", allKeys}, {"source", "iTunes"}}, {}, {}, {}, 0},
        {"no dictionary", QVariantMap{{"source", "iTunes"}, {"ClientAddress", "1"}}, {}, {}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_targets.clear();
        take("playTrack", c.payload, m_from);
        // A dropped request must leave no call of any kind, and there is then no track to look at.
        if (c.call.isEmpty()) {
            EXPECT_TRUE(m_targets.calls().empty());
            continue;
        }
        ASSERT_EQ(m_targets.operations(), QStringList{c.call});
        const auto &call = m_targets.calls()[0];
        // The track is dereferenced on the next line, so an empty one has to end the test here.
        ASSERT_TRUE(call.track);
        // The recorded request is turned into a real Track, so the checks below cover both the
        // reading of the message and the making of the object.
        const std::shared_ptr<Track> track = RemotePlayRequests::makeTrack(*call.track);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->sourceType(), c.sources);
        EXPECT_EQ(track->id(), "id1");
        EXPECT_EQ(track->name(), "Song");
        EXPECT_EQ(track->albumName(), "Album");
        EXPECT_EQ(track->artistName(), "Artist");
        EXPECT_EQ(track->duration(), c.duration);
        EXPECT_EQ(track->number(), 3);
        EXPECT_FALSE(track->isExplicit());
        // Only the chosen service's key is read.
        EXPECT_EQ(track->iTunesPlayKey(), c.sources == ItemSourceType::iTunes ? std::optional(c.playKey) : std::nullopt);
        // With allKeys in the payload, a Spotify request must give a track whose iTunes and Rdio
        // keys are empty although both were sent.
        EXPECT_EQ(track->spotifyPlayKey(), c.sources == ItemSourceType::Spotify ? std::optional(c.playKey) : std::nullopt);
        EXPECT_EQ(track->rdioPlayKey(), c.sources == ItemSourceType::Rdio ? std::optional(c.playKey) : std::nullopt);
        // The requester is the connection, not the address text.
        EXPECT_TRUE(call.client == m_from);
        // playTrack() puts no ClientName into the payload, so the name has to be null and not
        // merely empty.
        EXPECT_TRUE(call.clientName.isNull());
    }
}

// Numbers and Booleans stand in for each other: 1 counts as explicit, 0.0 as not explicit, true as
// the number 1, and 3.9 is cut to 3. Text or a NaN in either kind of field is not replaced by a
// default but drops the whole request.
TEST_F(PlayRequests, NumbersAndFlagsOfAnyKind)
{
    // The expected values of rows that are not played are fillers.
    const struct {
        const char *name;
        QVariant isExplicit;
        QVariant number;
        bool played;
        bool expectExplicit;
        qint64 expectNumber;
    } cases[] = {
        {"explicit as the integer 1", 1, 3, true, true, 3},
        {"explicit as a Boolean", true, 3, true, true, 3},
        {"explicit as 0.0", 0.0, 3, true, false, 3},
        {"number as the real 3.9", false, 3.9, true, false, 3},
        {"number as a Boolean", false, true, true, false, 1},
        {"explicit as text", QStringLiteral("yes"), 3, false, false, 0},
        {"number as text", false, QStringLiteral("3"), false, false, 0},
        {"number not a number", false, qQNaN(), false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_targets.clear();
        take("playTrack",
             playTrack("iTunes", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"explicit", c.isExplicit},
                                                  {"number", c.number}})),
             m_from);
        ASSERT_EQ(m_targets.calls().size(), c.played ? 1u : 0u);
        // Guards the access to calls()[0], which does not exist for a dropped request.
        if (c.played) {
            // Reads the request's own fields directly, without going through makeTrack() as the
            // test above does.
            EXPECT_EQ(m_targets.calls()[0].track->isExplicit, c.expectExplicit);
            EXPECT_EQ(m_targets.calls()[0].track->number, c.expectNumber);
        }
    }
}

// Each dictionary has just the one key under test, so a refused key leaves nothing to play and the
// request is dropped. The bad Spotify keys are an album's, one a character short, one with a
// hyphen in place of a letter and a web address. The Rdio form is looser, but an empty key, a
// space, a line break and 65 characters are refused.
TEST_F(PlayRequests, PlayKeysAreTakenOnlyInTheirForm)
{
    const struct {
        const char *source;
        const char *keyName;
        QString key;
        bool played;
    } cases[] = {
        {"iTunes", "iTunesPlayKey", kITunesKey, true},
        {"iTunes", "iTunesPlayKey", kITunesKey.toLower(), false},
        {"iTunes", "iTunesPlayKey", kITunesKey.left(15), false},
        {"iTunes", "iTunesPlayKey", kITunesKey + "0", false},
        {"iTunes", "iTunesPlayKey", "00AB00CD00EF001G", false},
        {"Spotify", "spotifyPlayKey", kSpotifyTrackKey, true},
        {"Spotify", "spotifyPlayKey", kSpotifyAlbumKey, false}, // an album's key for a track
        {"Spotify", "spotifyPlayKey", "spotify:track:4uLU6hMCjMI75M1A2tKUQ", false},
        {"Spotify", "spotifyPlayKey", "spotify:track:4uLU6hMCjMI75M1A2tKU-C", false},
        {"Spotify", "spotifyPlayKey", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC", false},
        {"Rdio", "rdioPlayKey", kRdioKey, true},
        {"Rdio", "rdioPlayKey", "", false},
        {"Rdio", "rdioPlayKey", "t 1", false},
        {"Rdio", "rdioPlayKey", "t\n1", false},
        {"Rdio", "rdioPlayKey", QString(65, QLatin1Char('t')), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.key.toStdString());
        m_targets.clear();
        // The source and the key name come from the same row and belong together, so a refusal can
        // only be due to the form of the key.
        take("playTrack", playTrack(c.source, trackDictionary({{c.keyName, c.key}})), m_from);
        EXPECT_EQ(m_targets.calls().size(), c.played ? 1u : 0u);
    }
}

// An iTunes album is recognised by the word "iTunes" as its key, not by a sixteen-character key as
// for a track. Spotify needs an album key and refuses a track's. As with tracks, a key for another
// service does not help: an iTunes request with only a Spotify key is dropped.
TEST_F(PlayRequests, PlayAlbum)
{
    // Sent along in the first row only, to show that the made album still has no tracks.
    const QVariantList tracks{trackDictionary({{"iTunesPlayKey", kITunesKey}})};
    const struct {
        const char *name;
        QString source;
        QVariantMap dictionary;
        QString call;
        ItemSourceType sources;
    } cases[] = {
        {"iTunes with its marker", "iTunes", albumDictionary({{"iTunesPlayKey", "iTunes"}, {"tracks", tracks}}),
         "playiTunesAlbum", ItemSourceType::iTunes},
        {"iTunes without its marker", "iTunes", albumDictionary({{"spotifyPlayKey", kSpotifyAlbumKey}}), {}, {}},
        {"Spotify", "Spotify", albumDictionary({{"spotifyPlayKey", kSpotifyAlbumKey}}), "playSpotifyAlbum",
         ItemSourceType::Spotify},
        {"Spotify with a track's key", "Spotify", albumDictionary({{"spotifyPlayKey", kSpotifyTrackKey}}), {}, {}},
        {"Rdio", "Rdio", albumDictionary({{"rdioPlayKey", kRdioKey}}), "playRdioAlbum", ItemSourceType::Rdio},
        {"artist missing", "Rdio", albumDictionary({{"rdioPlayKey", kRdioKey}, {"artistName", kRemove}}), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_targets.clear();
        take("playAlbum", {{"albumDictionary", c.dictionary}, {"source", c.source}, {"ClientAddress", "x"},
                           {"ClientName", "Den"}},
             m_from);
        if (c.call.isEmpty()) {
            EXPECT_TRUE(m_targets.calls().empty());
            continue;
        }
        ASSERT_EQ(m_targets.operations(), QStringList{c.call});
        const auto &call = m_targets.calls()[0];
        ASSERT_TRUE(call.album);
        // The recorded album request becomes a real Album here; its source type must be the
        // requested service alone.
        const std::shared_ptr<Album> album = RemotePlayRequests::makeAlbum(*call.album);
        ASSERT_TRUE(album);
        EXPECT_EQ(album->sourceType(), c.sources);
        EXPECT_EQ(album->name(), "Album");
        EXPECT_EQ(album->artistName(), "Artist");
        EXPECT_TRUE(album->tracks().isEmpty());
        // Holds for the iTunes row too: its marker selects the service but is not kept as a play
        // key.
        EXPECT_FALSE(album->iTunesPlayKey().has_value());
        EXPECT_EQ(call.clientName, "Den");
        EXPECT_TRUE(call.client == m_from);
    }
    // A request like the iTunes row above but without ClientAddress, which playAlbum requires just
    // as playTrack does.
    m_targets.clear();
    take("playAlbum", {{"albumDictionary", albumDictionary({{"iTunesPlayKey", "iTunes"}})}, {"source", "iTunes"}},
         m_from);
    EXPECT_TRUE(m_targets.calls().empty()) << "no address";
}

// Here the keys choose the service, not a source. The rows show iTunes and Rdio each going before
// Spotify, and a key of the wrong form being passed over: with "nope" for iTunes the Spotify key
// is used. The other fields are still required, so a missing number drops the request even with a
// good key.
TEST_F(PlayRequests, FindAndPlayTakesTheFirstKeyOfItsForm)
{
    const struct {
        const char *name;
        QVariantMap dictionary;
        ItemSourceType sources; // None: nothing plays
    } cases[] = {
        {"iTunes and Spotify", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"spotifyPlayKey", kSpotifyTrackKey}}),
         ItemSourceType::iTunes},
        {"Spotify only", trackDictionary({{"spotifyPlayKey", kSpotifyTrackKey}}), ItemSourceType::Spotify},
        {"Rdio and Spotify", trackDictionary({{"rdioPlayKey", kRdioKey}, {"spotifyPlayKey", kSpotifyTrackKey}}),
         ItemSourceType::Rdio},
        {"a malformed iTunes key before Spotify",
         trackDictionary({{"iTunesPlayKey", "nope"}, {"spotifyPlayKey", kSpotifyTrackKey}}), ItemSourceType::Spotify},
        {"no key", trackDictionary(), ItemSourceType::None},
        {"number missing", trackDictionary({{"iTunesPlayKey", kITunesKey}, {"number", kRemove}}), ItemSourceType::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs each row twice. The second time a source of "Rdio" and a numeric address are added,
        // and the result must be the same: this action neither obeys a source nor needs an
        // address.
        for (const QVariantMap &extra : {QVariantMap{}, QVariantMap{{"source", "Rdio"}, {"ClientAddress", 5}}}) {
            m_targets.clear();
            // A copy, because the loop variable is const and the dictionary has to be added to it.
            QVariantMap payload = extra;
            payload.insert("trackDictionary", c.dictionary);
            take("findAndPlayTrack", payload, m_from);
            if (c.sources == ItemSourceType::None) {
                EXPECT_TRUE(m_targets.calls().empty());
                // Goes on to the other set of extras, not to the next row.
                continue;
            }
            ASSERT_EQ(m_targets.operations(), QStringList{"findAndPlayTrack"});
            const std::shared_ptr<Track> track = RemotePlayRequests::makeTrack(*m_targets.calls()[0].track);
            EXPECT_EQ(track->sourceType(), c.sources);
            EXPECT_EQ(track->duration(), 240);
            // The later keys are not carried along.
            int keys = track->iTunesPlayKey().has_value() + track->spotifyPlayKey().has_value()
                + track->rdioPlayKey().has_value();
            // Each has_value() adds 0 or 1. A row that sent both an iTunes and a Spotify key must
            // therefore end with 1, not 2.
            EXPECT_EQ(keys, 1);
        }
    }

    // The same order for albums: the Spotify key is listed first, but Rdio wins. No source or
    // address is sent, and the client name is still taken.
    m_targets.clear();
    take("findAndPlayAlbum",
         {{"albumDictionary", albumDictionary({{"spotifyPlayKey", kSpotifyAlbumKey}, {"rdioPlayKey", kRdioKey}})},
          {"ClientName", "Den"}},
         m_from);
    ASSERT_EQ(m_targets.operations(), QStringList{"findAndPlayAlbum"});
    EXPECT_EQ(RemotePlayRequests::makeAlbum(*m_targets.calls()[0].album)->sourceType(), ItemSourceType::Rdio);
    EXPECT_EQ(m_targets.calls()[0].clientName, "Den");
    m_targets.clear();
    // The plain album dictionary has no play key, so there is nothing to choose and no call is
    // made.
    take("findAndPlayAlbum", {{"albumDictionary", albumDictionary()}}, m_from);
    EXPECT_TRUE(m_targets.calls().empty());
}

// These requests play without an address, unlike playTrack and playAlbum. An address in the
// payload only decides whether the requester is recorded with the call; without one the client is
// null. The item itself must have both an id and a name.
TEST_F(PlayRequests, PandoraRequests)
{
    // The "extra" entry must not reach the target: only id and name are expected in the recorded
    // payload.
    const QVariantMap item{{"id", "x"}, {"name", "y"}, {"extra", 1}};
    // An overlong ClientName does not drop the request; the name is just recorded as null, as if
    // none had been sent.
    const struct {
        const char *name;
        const char *action;
        QVariantMap payload;
        bool played;
        bool toRequester;
        QString clientName;
    } cases[] = {
        {"station without address", "playPandoraStation", {{"pandoraDictionary", item}}, true, false, QString()},
        {"item with address and name", "playPandoraItem",
         {{"pandoraDictionary", item}, {"ClientAddress", "1.2.3.4"}, {"ClientName", "Den"}}, true, true, "Den"},
        {"an overlong name is none", "playPandoraItem",
         {{"pandoraDictionary", item}, {"ClientAddress", "a"}, {"ClientName", QString(256, QLatin1Char('n'))}}, true,
         true, QString()},
        {"name missing from the item", "playPandoraStation",
         {{"pandoraDictionary", QVariantMap{{"id", "x"}}}, {"ClientAddress", "a"}}, false, false, {}},
        {"no item", "playPandoraStation", {{"ClientAddress", "a"}}, false, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_targets.clear();
        take(c.action, c.payload, m_from);
        if (!c.played) {
            EXPECT_TRUE(m_targets.calls().empty());
            continue;
        }
        // For these two actions the recorded operation has the same name as the action, so the row
        // needs no separate expected call.
        ASSERT_EQ(m_targets.operations(), QStringList{QString::fromLatin1(c.action)});
        const auto &call = m_targets.calls()[0];
        EXPECT_EQ(call.payload, (QVariantMap{{"id", "x"}, {"name", "y"}}));
        EXPECT_EQ(call.client == m_from, c.toRequester);
        // Together with the line above this tells a missing requester from a wrong one: without an
        // address the client must be null, not some other connection.
        EXPECT_EQ(call.client.isNull(), !c.toRequester);
        EXPECT_EQ(call.clientName, c.clientName);
        // Needed beside the comparison above, since a null and an empty QString compare equal.
        EXPECT_EQ(call.clientName.isNull(), c.clientName.isNull());
    }
}

} // namespace
