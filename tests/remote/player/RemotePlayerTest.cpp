/*
 * Exercises a player that controls playback on another machine over the link, both the state it
 * answers and the messages it sends. The fixture connects a message reader as the receiving end
 * before each test. State tests push values in through the setRemote setters and read them back
 * through the getters. The command test calls one method at a time and compares the action and
 * payload that arrived. The two paths stay apart: sending a volume leaves the volume the player
 * reports as it was.
 */
#include "model/Album.h"
#include "model/PandoraItem.h"
#include "model/Track.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"
#include "support/LinkMessageReader.h"
#include "support/StrictVariant.h"
#include "support/TemporaryXdgFolders.h"

#include <gtest/gtest.h>

namespace {

const QString kITunesKey = QStringLiteral("00AB00CD00EF0012");
const QString kSpotifyKey = QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC");
const QString kRdioKey = QStringLiteral("t2891734");

class RemotePlayerTest : public ::testing::Test
{
protected:
    // A fatal assertion inside connect() would only return from connect(); the wrapper turns it
    // into a fatal failure of SetUp, so the test body does not run without a link.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_server.connect()); }

    // The one message that arrived, as {"action", "payload"}.
    QVariantMap onlyMessage()
    {
        // The command loop calls this once per case and expects one message each time, so it
        // relies on messages() giving just what came since the previous read.
        const QList<QVariantMap> messages = m_server.messages();
        EXPECT_EQ(messages.size(), 1);
        // The size check above does not stop the test, so an empty list must be handled here;
        // first() may not be called on one.
        return messages.isEmpty() ? QVariantMap{} : messages.first();
    }

    // Members are built in this order and destroyed in reverse, so the temporary folders exist
    // before the link and the player and outlast both.
    TemporaryXdgFolders m_xdg;
    LinkMessageReader m_server;
    RemotePlayer m_player;
};

TEST_F(RemotePlayerTest, AFreshInstanceAnswersTheDefaults)
{
    const std::shared_ptr<Track> track = m_player.getCurrentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->sourceType(), ItemSourceType::iTunes);
    EXPECT_EQ(track->id(), "");
    EXPECT_EQ(track->name(), "");
    EXPECT_EQ(track->albumName(), "");
    EXPECT_EQ(track->artistName(), "");
    EXPECT_EQ(track->duration(), 1);
    EXPECT_EQ(track->number(), 1);
    EXPECT_FALSE(track->isExplicit());
    EXPECT_EQ(m_player.getSoundVolume(), 50);
    EXPECT_EQ(m_player.getPlayState(), 0u);
    EXPECT_FALSE(m_player.playerPosition().has_value());
    EXPECT_FALSE(m_player.trackDuration().has_value());
    EXPECT_FALSE(m_player.isPlaying());
    EXPECT_FALSE(m_player.iTunesAvailable() || m_player.spotifyAvailable() || m_player.rdioAvailable()
                 || m_player.pandoraAvailable());
    // The first track is still held here, so its address cannot be reused and different pointers
    // do mean different objects.
    EXPECT_NE(m_player.getCurrentTrack().get(), track.get()) << "a new track on every call";
    EXPECT_TRUE(m_server.messages().isEmpty()) << "making it and asking it sends nothing";
}

TEST_F(RemotePlayerTest, TheCurrentTrackTakesTheFirstKeyInOrder)
{
    using Key = std::optional<QString>;
    // The order is iTunes, then Spotify, then Rdio, and the first key that is set gives both the
    // source and the id. With no key at all the track falls back to iTunes with an empty id.
    const struct {
        const char *name;
        Key iTunes, spotify, rdio;
        ItemSourceType source;
        QString id;
        qint64 duration;
    } cases[] = {
        {"iTunes and Spotify", kITunesKey, kSpotifyKey, {}, ItemSourceType::iTunes, kITunesKey, 1},
        {"all three", kITunesKey, kSpotifyKey, kRdioKey, ItemSourceType::iTunes, kITunesKey, 1},
        {"Rdio only", {}, {}, kRdioKey, ItemSourceType::Rdio, kRdioKey, 1},
        // The Spotify factory rounds its milliseconds: 1 ms is 0 s.
        {"Spotify only", {}, kSpotifyKey, {}, ItemSourceType::Spotify, kSpotifyKey, 0},
        {"Spotify and Rdio", {}, kSpotifyKey, kRdioKey, ItemSourceType::Spotify, kSpotifyKey, 0},
        {"none", {}, {}, {}, ItemSourceType::iTunes, "", 1},
    };
    // Set once, before the loop: the names must come through unchanged whichever key is chosen.
    m_player.setRemoteTrackName("Song");
    m_player.setRemoteAlbumName("Album");
    m_player.setRemoteArtistName("Artist");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All three keys are written in every round, empty ones included, because the same player
        // serves all cases and a key left from the previous row would win.
        m_player.setRemoteTrackiTunesPlayKey(c.iTunes);
        m_player.setRemoteTrackSpotifyPlayKey(c.spotify);
        m_player.setRemoteTrackRdioPlayKey(c.rdio);
        const std::shared_ptr<Track> track = m_player.getCurrentTrack();
        EXPECT_EQ(track->sourceType(), c.source);
        EXPECT_EQ(track->id(), c.id);
        EXPECT_EQ(track->name(), "Song");
        EXPECT_EQ(track->albumName(), "Album");
        EXPECT_EQ(track->artistName(), "Artist");
        EXPECT_EQ(track->duration(), c.duration);
        // The keys that lost are still carried: with all three set the source is iTunes, yet the
        // Spotify and Rdio keys stay on the track.
        EXPECT_EQ(track->iTunesPlayKey(), c.iTunes);
        EXPECT_EQ(track->spotifyPlayKey(), c.spotify);
        EXPECT_EQ(track->rdioPlayKey(), c.rdio);
    }
}

TEST_F(RemotePlayerTest, MirroredPlayStatesOutsideTheUnsignedRangeReadAsNotPlaying)
{
    // 4294967295 is the largest quint32 and passes unchanged. One more, or -1, does not fit and
    // reads as 1; plain truncation would turn 4294967296 into 0 instead.
    const std::pair<qint64, quint32> cases[] = {
        {0, 0u}, {1, 1u}, {4294967295LL, 4294967295u}, {-1, 1u}, {4294967296LL, 1u}};
    for (const auto &[mirrored, answered] : cases) {
        m_player.setRemotePlayBackState(mirrored);
        EXPECT_EQ(m_player.getPlayState(), answered) << mirrored;
    }
}

TEST_F(RemotePlayerTest, EachCommandSendsItsMessage)
{
    // The same track goes through the Spotify and the iTunes command, which shows that the
    // "source" sent follows the method called and not the track.
    const std::shared_ptr<Track> track =
        Track::SpotifyTrack("id1", kSpotifyKey, "Song", "Album", "Artist", 240000, false, 3);
    const std::shared_ptr<Album> album = Album::RdioAlbum("al1", "a123", "Album", "Artist", std::nullopt, false);
    // The album needs a track of its own, otherwise the check that "tracks" is left out of the
    // dictionary would prove nothing.
    album->setTracks({track});
    const PandoraItem station("s1", "Jazz");
    const auto noTracks = [&] {
        QVariantMap dictionary = album->albumToDictionary(false);
        EXPECT_FALSE(dictionary.contains("tracks"));
        return dictionary;
    };
    // Numbers are wrapped in qint64 so that the expected variants hold 64-bit integers, not int.
    // Volume is held to 0 to 100, so 250 is sent as 100 and -4 as 0; a rating of 250 is likewise
    // sent as 100.
    const struct {
        const char *name;
        std::function<void()> command;
        QString action;
        QVariantMap payload;
    } cases[] = {
        {"playpause", [&] { m_player.playpause(); }, "playPause", {}},
        {"previous", [&] { m_player.previousTrack(); }, "previousTrack", {}},
        {"next", [&] { m_player.nextTrack(); }, "nextTrack", {}},
        {"volume", [&] { m_player.setSoundVolume(30); }, "setVolume", {{"volume", qint64(30)}}},
        {"volume over", [&] { m_player.setSoundVolume(250); }, "setVolume", {{"volume", qint64(100)}}},
        {"volume under", [&] { m_player.setSoundVolume(-4); }, "setVolume", {{"volume", qint64(0)}}},
        {"Spotify track", [&] { m_player.playSpotifyTrack(track); }, "playTrack",
         {{"trackDictionary", track->trackToDictionary()}, {"source", "Spotify"}}},
        {"iTunes track", [&] { m_player.playiTunesTrack(track); }, "playTrack",
         {{"trackDictionary", track->trackToDictionary()}, {"source", "iTunes"}}},
        {"Rdio album", [&] { m_player.playRdioAlbum(album); }, "playAlbum",
         {{"albumDictionary", noTracks()}, {"source", "Rdio"}}},
        {"iTunes album", [&] { m_player.playiTunesAlbum(album); }, "playAlbum",
         {{"albumDictionary", noTracks()}, {"source", "iTunes"}}},
        {"Pandora item", [&] { m_player.playPandoraItem(station); }, "playPandoraItem",
         {{"pandoraDictionary", QVariantMap{{"id", "s1"}, {"name", "Jazz"}}}, {"source", "Pandora"}}},
        {"Pandora station", [&] { m_player.playPandoraStation(station); }, "playPandoraStation",
         {{"pandoraDictionary", QVariantMap{{"id", "s1"}, {"name", "Jazz"}}}, {"source", "Pandora"}}},
        {"thumbs up", [&] { m_player.pandoraThumbsUp(); }, "remoteThumbsPandora", {{"thumb", qint64(2)}}},
        {"thumbs down", [&] { m_player.pandoraThumbsDown(); }, "remoteThumbsPandora", {{"thumb", qint64(1)}}},
        {"rating", [&] { m_player.updateiTunesRating(60); }, "remoteiTunesRating", {{"rating", qint64(60)}}},
        {"rating over", [&] { m_player.updateiTunesRating(250); }, "remoteiTunesRating", {{"rating", qint64(100)}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.command();
        const QVariantMap message = onlyMessage();
        EXPECT_EQ(message.value("action").toString(), c.action);
        // The play requests carry our address on the link besides (the sender adds it).
        QVariantMap expected = c.payload;
        // "playPause" also starts with "play" but carries no address, hence the exception.
        if (c.action.startsWith("play") && c.action != "playPause")
            expected.insert("ClientAddress", "127.0.0.1");
        // An empty string means that no difference was found; otherwise the text of the difference
        // shows up in the failure.
        EXPECT_EQ(strictVariantDifference(message.value("payload").toMap(), expected), QString());
    }
    // 30, 100 and 0 have been sent by now, yet the default of 50 still stands.
    EXPECT_EQ(m_player.getSoundVolume(), 50) << "the volume waits for the server's answer";
}

} // namespace
