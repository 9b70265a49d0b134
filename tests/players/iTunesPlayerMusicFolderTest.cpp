#include "LibraryPlayerFixture.h"

#include "model/Track.h"
#include "players/LoadedLibrary.h"
#include "players/iTunesPlayer.h"
#include "search/LibrarySearchStage.h"
#include "support/LibraryAnswers.h"
#include "support/SyntheticAudioFiles.h"

// The local player over the user's music folder, as it is read when no library file is there.
namespace {

// Loose downloads, WAV rips, raw AAC streams, half-tagged files and files naming two artists
// are songs like any other: each is found by its title (or, without one, its file name) or by
// either artist, listed under the artist and album desktop players give such files, and
// played; the song then playing is known as the library's.
TEST_F(ITunesPlayerTest, SongsTheirTagsDoNotFullyNameAreFoundAndPlayed)
{
    using SyntheticAudioFiles::Tags;
    const struct {
        const char *file;
        QByteArray bytes;
        QString term; // searched for
        QString title;
        QString artist;
        QString album;
    } cases[] = {
        {"Band/Record/01 Full.mp3", SyntheticAudioFiles::taggedMp3({QStringLiteral("Full Song"), QStringLiteral("Band"), QStringLiteral("Record"), {}, 1, 0, false}),
         QStringLiteral("full song"), QStringLiteral("Full Song"), QStringLiteral("Band"), QStringLiteral("Record")},
        {"Band/loose.mp3", SyntheticAudioFiles::taggedMp3({QStringLiteral("No Album Song"), QStringLiteral("Band"), {}, {}, 0, 0, false}),
         QStringLiteral("no album"), QStringLiteral("No Album Song"), QStringLiteral("Band"), QStringLiteral("Unknown Album")},
        {"Crew/Record Two/02.mp3", SyntheticAudioFiles::taggedMp3({QStringLiteral("No Artist Song"), {}, QStringLiteral("Record Two"), QStringLiteral("Crew"), 2, 0, false}),
         QStringLiteral("no artist"), QStringLiteral("No Artist Song"), QStringLiteral("Crew"), QStringLiteral("Record Two")},
        {"Downloads/loose take.flac", SyntheticAudioFiles::silentFlac(500), QStringLiteral("loose take"),
         QStringLiteral("loose take"), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album")},
        {"Downloads/field recording.wav", SyntheticAudioFiles::silentWav(500), QStringLiteral("field rec"),
         QStringLiteral("field recording"), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album")},
        // A raw AAC stream, which TagLib cannot read.
        {"Radio/morning show.aac", SyntheticAudioFiles::silentAdts(43), QStringLiteral("morning show"),
         QStringLiteral("morning show"), QStringLiteral("Unknown Artist"), QStringLiteral("Unknown Album")},
        // Two artists in two values: each name is found.
        {"Pairs/duet.flac",
         SyntheticAudioFiles::commentedFlac({{"TITLE", {QStringLiteral("Duet")}},
                                             {"ARTIST", {QStringLiteral("Alice Multi"), QStringLiteral("Bob Multi")}},
                                             {"ALBUM", {QStringLiteral("Pairs")}}}, 500),
         QStringLiteral("Bob Multi"), QStringLiteral("Duet"), QStringLiteral("Alice Multi, Bob Multi"), QStringLiteral("Pairs")},
    };
    const QString music = path(QStringLiteral("Music"));
    for (const auto &c : cases) {
        const QString file = music + QLatin1Char('/') + QLatin1String(c.file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(c.bytes), c.bytes.size());
    }
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music);
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    m_library.reload();
    const std::shared_ptr<const LibrarySongList> songs = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(songs->size(), qsizetype(std::size(cases)));

    iTunesPlayer player;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        ASSERT_TRUE(LibrarySearchStage::search(*songs, c.term, {}, tracks, albums));
        ASSERT_EQ(tracks.size(), 1);
        const TrackPtr track = tracks.front();
        EXPECT_EQ(track->name(), c.title);
        EXPECT_EQ(track->artistName(), c.artist);
        EXPECT_EQ(track->albumName(), c.album);

        player.playTrack(track);
        ASSERT_TRUE(awaitLibraryAnswers());
        const QString address = QUrl::fromLocalFile(QDir(music).canonicalPath() + QLatin1Char('/') + QLatin1String(c.file))
                                    .toString(QUrl::FullyEncoded);
        EXPECT_EQ(queuedFiles(), QStringList{address});
        EXPECT_EQ(LoadedLibrary::installed()->persistentIDOfFile(address), std::optional<QString>(track->id()));
    }
}

} // namespace
