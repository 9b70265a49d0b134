#include "LibraryPlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "players/iTunesPlayer.h"
#include "search/LibrarySearchStage.h"
#include "support/ByteNamedFiles.h"
#include "support/LibraryAnswers.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SyntheticAudioFiles.h"
#include "support/TemporaryXdgFolders.h"

#include <functional>

// What the local player plays for an album or a track the library search showed, with a
// collection as people keep theirs: compilations, albums whose songs name guests or whose
// album artist differs from the artists, albums on two discs, albums of one common title by a
// compilation and by artists, an album copied whole into a backup folder, and songs that look
// alike without being copies: a set on two discs ripped into two folders without disc tags,
// an "Intro" opening each, and skits without track numbers.
namespace {

using SyntheticAudioFiles::Tags;

struct MusicFile {
    const char *path; // below the music folder
    Tags tags; // none at all without a title
    int milliseconds = 1000; // the length of a FLAC file
};

// Each album of the collection, its files in the folder's order.
QList<MusicFile> collection()
{
    const auto tags = [](const char *title, const char *artist, const char *album, const char *albumArtist, int track,
                         int disc = 0, bool compilation = false) {
        return Tags{QString::fromUtf8(title), QString::fromUtf8(artist), QString::fromUtf8(album),
                    QString::fromUtf8(albumArtist), track, disc, compilation};
    };
    return {
        {"Compilation Hits/01 Sunny Start.mp3", tags("Sunny Start", "Alpha Singer", "Compilation Hits", "Various Artists", 1, 0, true)},
        {"Compilation Hits/02 Night Drive.mp3", tags("Night Drive", "Beta Crew", "Compilation Hits", "Various Artists", 2, 0, true)},
        {"Discy/Disc 1/01 Intro.mp3", tags("Intro", "Discy", "Discy Double", "", 1, 1)},
        {"Discy/Disc 1/02 Closing One.mp3", tags("Closing One", "Discy", "Discy Double", "", 2, 1)},
        {"Discy/Disc 2/01 Intro.mp3", tags("Intro", "Discy", "Discy Double", "", 1, 2)},
        {"Discy/Disc 2/02 Closing Two.mp3", tags("Closing Two", "Discy", "Discy Double", "", 2, 2)},
        {"Feat Band/Featured/01 Duet Opener.mp3", tags("Duet Opener", "Feat Band feat. Guest", "Featured", "Feat Band", 1)},
        {"Feat Band/Featured/02 Solo Second.mp3", tags("Solo Second", "Feat Band", "Featured", "Feat Band", 2)},
        {"Order/Renamed/a.mp3", tags("Order Three", "Order Keeper", "Renamed", "", 3)},
        {"Order/Renamed/b.mp3", tags("Order One", "Order Keeper", "Renamed", "", 1)},
        {"Order/Renamed/c.mp3", tags("Order Two", "Order Keeper", "Renamed", "", 2)},
        {"Pair/Aac Album/01 Aac First.m4a", tags("Aac First", "Singer One", "Aac Album", "The Pair", 1)},
        {"Pair/Aac Album/02 Aac Second.m4a", tags("Aac Second", "Singer Two", "Aac Album", "The Pair", 2)},
        {"Plain/Plain Album/01 Plain One.mp3", tags("Plain One", "Plain Artist", "Plain Album", "", 1)},
        {"Plain/Plain Album/02 Plain Two.mp3", tags("Plain Two", "Plain Artist", "Plain Album", "", 2)},
        // Albums of one common title: a compilation, an artist's own with a song of that artist
        // on the compilation, one named by its album artist.
        {"Greatest Hits/01 Hit Parade.flac", tags("Hit Parade", "Kara Webb", "Greatest Hits", "Various Artists", 1, 0, true)},
        {"Greatest Hits/02 Other Voice.flac", tags("Other Voice", "Lou Marsh", "Greatest Hits", "Various Artists", 2, 0, true)},
        {"Kara Webb/Greatest Hits/01 Kara First.flac", tags("Kara First", "Kara Webb", "Greatest Hits", "", 1)},
        {"Kara Webb/Greatest Hits/02 Kara Second.flac", tags("Kara Second", "Kara Webb", "Greatest Hits", "", 2)},
        {"Lou Marsh/Greatest Hits/01 Lou Only.flac", tags("Lou Only", "Lou Marsh", "Greatest Hits", "Lou Marsh", 1)},
        // A compilation tagged without album artist, met before two artists' albums of its title.
        {"Compilations/Live/01 Live A.flac", tags("Live A", "Ann Stage", "Live", "", 1, 0, true)},
        {"Compilations/Live/02 Live B.flac", tags("Live B", "Bo Stage", "Live", "", 2, 0, true)},
        {"Stage/Ann/01 Ann Live.flac", tags("Ann Live", "Ann Stage", "Live", "", 1)},
        {"Stage/Bo/01 Bo Live.flac", tags("Bo Live", "Bo Stage", "Live", "", 1)},
        // Two rips of one album, its title spelt in other case.
        {"Rips/A/01 Moon.flac", tags("Moon", "Rip Artist", "Night Songs", "", 1)},
        {"Rips/B/02 Stars.flac", tags("Stars", "Rip Artist", "NIGHT SONGS", "", 2)},
        // An album copied whole into a backup folder.
        {"Backup/Copy Band/Copied/01 Copy One.flac", tags("Copy One", "Copy Band", "Copied", "", 1)},
        {"Backup/Copy Band/Copied/02 Copy Two.flac", tags("Copy Two", "Copy Band", "Copied", "", 2)},
        {"Copy Band/Copied/01 Copy One.flac", tags("Copy One", "Copy Band", "Copied", "", 1)},
        {"Copy Band/Copied/02 Copy Two.flac", tags("Copy Two", "Copy Band", "Copied", "", 2)},
        // A set on two discs, ripped into two folders without disc tags: one album of two Intros.
        {"Live Set/CD1/01 Intro.flac", tags("Intro", "Set Band", "Night Set", "", 1), 31000},
        {"Live Set/CD1/02 First Half.flac", tags("First Half", "Set Band", "Night Set", "", 2)},
        {"Live Set/CD2/01 Intro.flac", tags("Intro", "Set Band", "Night Set", "", 1), 47000},
        {"Live Set/CD2/02 Second Half.flac", tags("Second Half", "Set Band", "Night Set", "", 2)},
        // Skits of one title, without track numbers.
        {"Skit Tape/a.flac", tags("Skit", "Skit Crew", "Skit Tape", "", 0), 5000},
        {"Skit Tape/b.flac", tags("Skit", "Skit Crew", "Skit Tape", "", 0), 9000},
        {"Skit Tape/c.flac", tags("Skit", "Skit Crew", "Skit Tape", "", 0), 14000},
        // Old rips of two CDs without any tag: one name for two songs, in no album.
        {"Old Rips/CD A/Track 01.flac", Tags{}, 40000},
        {"Old Rips/CD B/Track 01.flac", Tags{}, 55000},
    };
}

class LibraryAlbumsTest : public ITunesPlayerTest
{
protected:
    void SetUp() override
    {
        ITunesPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_xdg.isValid());
        const QString music = path(QStringLiteral("Music"));
        m_files = std::make_unique<ByteNamedFiles>(QFile::encodeName(music));
        for (const MusicFile &file : collection()) {
            const QByteArray relative(file.path);
            const QByteArray audio = relative.endsWith(".m4a")  ? SyntheticAudioFiles::untaggedM4a(2000)
                : relative.endsWith(".flac")                        ? SyntheticAudioFiles::silentFlac(file.milliseconds)
                                                                    : SyntheticAudioFiles::silentMpegFrames(10);
            if (file.tags.title.isEmpty())
                m_files->write(relative, audio);
            else
                m_files->writeTagged(relative, audio, file.tags);
        }
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), QString());
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music);
        ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
        m_library.reload();
        m_songs = LibrarySongList::loadFromLibrary();
        ASSERT_EQ(m_songs->size(), collection().size()) << "a file of the collection was not read as a song";
        m_musicFolder = QDir(music).canonicalPath();
    }

    // The album the library search shows for `term` with this name, artist name and disc.
    AlbumPtr searchedAlbum(const char *term, const char *name, const char *artistName, quint64 disc) const
    {
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        EXPECT_TRUE(LibrarySearchStage::search(*m_songs, QString::fromUtf8(term), {}, tracks, albums));
        for (const AlbumPtr &album : albums) {
            if (album->name() == QLatin1String(name) && album->artistName() == QLatin1String(artistName)
                && album->discNumber() == disc)
                return album;
        }
        QStringList shown;
        for (const AlbumPtr &album : albums)
            shown << album->name() + QStringLiteral(" by ") + album->artistName() + QStringLiteral(", disc ")
                    + QString::number(album->discNumber());
        ADD_FAILURE() << "the search for " << term << " shows no album " << name << " by " << artistName << ", disc "
                      << disc << "; it shows: " << shown.join(QLatin1String("; ")).toStdString();
        return nullptr;
    }

    // The files in the player's track list, by their place in the music folder.
    QStringList playedFiles() const
    {
        QStringList files;
        for (const QString &address : queuedFiles())
            files << QDir(m_musicFolder).relativeFilePath(QUrl(address).toLocalFile());
        return files;
    }

    // The library songs of the files in the player's track list, by their ids.
    QStringList playedSongIDs() const
    {
        QStringList ids;
        for (const QString &address : queuedFiles())
            ids << LoadedLibrary::installed()->persistentIDOfFile(address).value_or(QStringLiteral("<none>"));
        return ids;
    }

    // The file of the library song with this id, by its place in the music folder.
    QString fileOfSongID(const QString &id) const
    {
        for (qsizetype song = 0; song < m_songs->size(); ++song) {
            if (MusicLibraryItem::formatPersistentID(m_songs->persistentID(song)) == id)
                return QDir(m_musicFolder).relativeFilePath(QUrl(m_songs->song(song).location).toLocalFile());
        }
        return QStringLiteral("<no song>");
    }

    TemporaryXdgFolders m_xdg; // the music folder's library file goes to its data folder
    std::unique_ptr<ByteNamedFiles> m_files;
    std::shared_ptr<const LibrarySongList> m_songs;
    QString m_musicFolder;
};

// The album tile's play button plays the album as the search showed it: every song of it,
// and none other, in track order, whatever artist each song names.
TEST_F(LibraryAlbumsTest, AnAlbumPlaysTheSongsTheSearchShowedInIt)
{
    const struct {
        const char *name;
        const char *term;
        const char *album;
        const char *artistName;
        quint64 disc;
        QStringList played;
    } cases[] = {
        {"compilation", "Compilation", "Compilation Hits", "Various Artists", 1,
         {"Compilation Hits/01 Sunny Start.mp3", "Compilation Hits/02 Night Drive.mp3"}},
        {"album artist differs (M4A)", "Aac", "Aac Album", "The Pair", 1,
         {"Pair/Aac Album/01 Aac First.m4a", "Pair/Aac Album/02 Aac Second.m4a"}},
        {"first song feat. a guest", "Featured", "Featured", "Feat Band", 1,
         {"Feat Band/Featured/01 Duet Opener.mp3", "Feat Band/Featured/02 Solo Second.mp3"}},
        {"disc 1", "Discy", "Discy Double", "Discy", 1,
         {"Discy/Disc 1/01 Intro.mp3", "Discy/Disc 1/02 Closing One.mp3"}},
        {"disc 2", "Discy", "Discy Double", "Discy", 2,
         {"Discy/Disc 2/01 Intro.mp3", "Discy/Disc 2/02 Closing Two.mp3"}},
        {"files named out of track order", "Renamed", "Renamed", "Order Keeper", 1,
         {"Order/Renamed/b.mp3", "Order/Renamed/c.mp3", "Order/Renamed/a.mp3"}},
        {"plain album", "Plain", "Plain Album", "Plain Artist", 1,
         {"Plain/Plain Album/01 Plain One.mp3", "Plain/Plain Album/02 Plain Two.mp3"}},
        {"compilation beside albums of its title", "Greatest", "Greatest Hits", "Various Artists", 1,
         {"Greatest Hits/01 Hit Parade.flac", "Greatest Hits/02 Other Voice.flac"}},
        {"artist's album of a compilation's title", "Greatest", "Greatest Hits", "Kara Webb", 1,
         {"Kara Webb/Greatest Hits/01 Kara First.flac", "Kara Webb/Greatest Hits/02 Kara Second.flac"}},
        {"album artist's album of a compilation's title", "Greatest", "Greatest Hits", "Lou Marsh", 1,
         {"Lou Marsh/Greatest Hits/01 Lou Only.flac"}},
        {"compilation without album artist", "Live", "Live", "Various Artists", 1,
         {"Compilations/Live/01 Live A.flac", "Compilations/Live/02 Live B.flac"}},
        {"artist's album of that compilation's title", "Live", "Live", "Ann Stage", 1, {"Stage/Ann/01 Ann Live.flac"}},
        {"two rips, the title in other case", "Night", "Night Songs", "Rip Artist", 1,
         {"Rips/A/01 Moon.flac", "Rips/B/02 Stars.flac"}},
        {"album kept twice, one copy in a backup folder", "Copied", "Copied", "Copy Band", 1,
         {"Backup/Copy Band/Copied/01 Copy One.flac", "Backup/Copy Band/Copied/02 Copy Two.flac"}},
        {"two discs in two folders without disc tags, an Intro opening each", "Night", "Night Set", "Set Band", 1,
         {"Live Set/CD1/01 Intro.flac", "Live Set/CD1/02 First Half.flac", "Live Set/CD2/01 Intro.flac",
          "Live Set/CD2/02 Second Half.flac"}},
        {"skits of one title without track numbers", "Tape", "Skit Tape", "Skit Crew", 1,
         {"Skit Tape/a.flac", "Skit Tape/b.flac", "Skit Tape/c.flac"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AlbumPtr album = searchedAlbum(c.term, c.album, c.artistName, c.disc);
        ASSERT_TRUE(album);
        ASSERT_TRUE(m_fake->setTracks({}));
        RecordingAlertPresenter alerts;
        iTunesPlayer player;

        player.playAlbum(album);
        ASSERT_TRUE(awaitLibraryAnswers());

        EXPECT_EQ(playedFiles(), c.played);
        QStringList shown;
        for (const TrackPtr &track : album->tracks())
            shown << track->id();
        EXPECT_EQ(playedSongIDs(), shown) << "the songs played are not those the album showed";
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.Play")).size(), c.played.isEmpty() ? 0 : 1);
        EXPECT_EQ(alerts.count(), 0);
        ASSERT_TRUE(m_fake->clearCalls());
    }
}

// An album lists each of its songs once, each with its own song: songs that only look alike
// (one title and track number, another length) are all there.
TEST_F(LibraryAlbumsTest, AnAlbumListsEachSongWithItsOwnId)
{
    const AlbumPtr album = searchedAlbum("Night", "Night Set", "Set Band", 1);
    ASSERT_TRUE(album);
    QStringList listed;
    for (const TrackPtr &track : album->tracks())
        listed << QStringLiteral("%1, %2 ms: %3").arg(track->name()).arg(track->duration()).arg(fileOfSongID(track->id()));
    // Track numbers that repeat without disc tags: disc by disc, as the folders hold them.
    EXPECT_EQ(listed, QStringList({QStringLiteral("Intro, 31000 ms: Live Set/CD1/01 Intro.flac"),
                                   QStringLiteral("First Half, 1000 ms: Live Set/CD1/02 First Half.flac"),
                                   QStringLiteral("Intro, 47000 ms: Live Set/CD2/01 Intro.flac"),
                                   QStringLiteral("Second Half, 1000 ms: Live Set/CD2/02 Second Half.flac")}));
}

// The search's track list shows a row for each song of its own, also one whose title,
// artist and album names another shares, and each row plays its own file; a song kept twice
// is one row.
TEST_F(LibraryAlbumsTest, EachSongOfItsOwnIsATrackRowPlayingItsOwnFile)
{
    const struct {
        const char *name;
        const char *term;
        QStringList rows; // the file each row plays, in the rows' order
    } cases[] = {
        {"untagged rips of two CDs, 40 s and 55 s", "Track 01",
         {"Old Rips/CD A/Track 01.flac", "Old Rips/CD B/Track 01.flac"}},
        {"a song kept twice, one copy in a backup folder", "Copy One", {"Backup/Copy Band/Copied/01 Copy One.flac"}},
        {"an Intro on each disc of two sets, with and without disc tags", "Intro",
         {"Discy/Disc 1/01 Intro.mp3", "Discy/Disc 2/01 Intro.mp3", "Live Set/CD1/01 Intro.flac",
          "Live Set/CD2/01 Intro.flac"}},
        {"skits of one title without track numbers", "Skit", {"Skit Tape/a.flac", "Skit Tape/b.flac", "Skit Tape/c.flac"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        ASSERT_TRUE(LibrarySearchStage::search(*m_songs, QString::fromUtf8(c.term), {}, tracks, albums));
        QStringList played;
        for (const TrackPtr &track : std::as_const(tracks)) {
            ASSERT_TRUE(m_fake->setTracks({}));
            RecordingAlertPresenter alerts;
            iTunesPlayer player;

            player.playTrack(track);
            ASSERT_TRUE(awaitLibraryAnswers());

            played << playedFiles().join(QLatin1String(" + "));
            EXPECT_EQ(alerts.count(), 0);
        }
        EXPECT_EQ(played, c.rows);
    }
}

// A track row plays its own song and only that: the library's tracks by the song they carry,
// one from elsewhere (the catalogue, a linked computer) by title, album and artist or album
// artist, on its own disc.
TEST_F(LibraryAlbumsTest, ATrackPlaysItsOwnSong)
{
    // The `nth` row titled `title` (counted from 1) of the album the search for `term` shows.
    const auto listedIn = [this](const char *term, const char *name, const char *artistName, quint64 disc,
                                 const char *title, int nth = 1) -> TrackPtr {
        const AlbumPtr album = searchedAlbum(term, name, artistName, disc);
        if (!album)
            return nullptr;
        int seen = 0;
        for (const TrackPtr &track : album->tracks()) {
            if (track->name() == QLatin1String(title) && ++seen == nth)
                return track;
        }
        ADD_FAILURE() << name << ", disc " << disc << " shows " << seen << " rows " << title << ", not " << nth;
        return nullptr;
    };
    const auto fromAlbum = [&](quint64 disc, const char *title) {
        return listedIn("Discy", "Discy Double", "Discy", disc, title);
    };
    const auto fromTrackList = [this](const char *term) -> TrackPtr {
        QList<TrackPtr> tracks;
        QList<AlbumPtr> albums;
        EXPECT_TRUE(LibrarySearchStage::search(*m_songs, QString::fromUtf8(term), {}, tracks, albums));
        EXPECT_EQ(tracks.size(), 1) << "the search for " << term << " shows one track";
        return tracks.value(0);
    };
    const auto elsewhere = [](const char *title, const char *album, const char *artist, quint64 disc,
                              std::optional<QString> key = std::nullopt) {
        TrackPtr track = key ? Track::iTunesTrack(*key, *key, QString::fromUtf8(title), QString::fromUtf8(album),
                                                  QString::fromUtf8(artist), 200000, false, 1)
                             : Track::SpotifyTrack(QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"),
                                                   QStringLiteral("spotify:track:4uLU6hMCjMI75M1A2tKUQC"),
                                                   QString::fromUtf8(title), QString::fromUtf8(album),
                                                   QString::fromUtf8(artist), 200000, false, 1);
        track->setDiscNumber(disc);
        return track;
    };
    const struct {
        const char *name;
        std::function<TrackPtr()> track;
        QStringList played; // empty: "Track not found"
    } cases[] = {
        {"disc 2's row of a title on both discs", [&] { return fromAlbum(2, "Intro"); }, {"Discy/Disc 2/01 Intro.mp3"}},
        {"disc 1's row of a title on both discs", [&] { return fromAlbum(1, "Intro"); }, {"Discy/Disc 1/01 Intro.mp3"}},
        {"the second Intro of two discs in folders without disc tags",
         [&] { return listedIn("Night", "Night Set", "Set Band", 1, "Intro", 2); }, {"Live Set/CD2/01 Intro.flac"}},
        {"the first Intro of two discs in folders without disc tags",
         [&] { return listedIn("Night", "Night Set", "Set Band", 1, "Intro", 1); }, {"Live Set/CD1/01 Intro.flac"}},
        {"catalogue track on disc 2", [&] { return elsewhere("Intro", "Discy Double", "Discy", 2); },
         {"Discy/Disc 2/01 Intro.mp3"}},
        {"catalogue track on disc 1", [&] { return elsewhere("intro", "DISCY DOUBLE", "discy", 1); },
         {"Discy/Disc 1/01 Intro.mp3"}},
        {"another computer's song id", [&] { return elsewhere("Intro", "Discy Double", "Discy", 2, QStringLiteral("00000000DEADBEEF")); },
         {"Discy/Disc 2/01 Intro.mp3"}},
        {"another computer's track without disc", [&] { return elsewhere("Closing Two", "Discy Double", "Discy", 1); },
         {"Discy/Disc 2/02 Closing Two.mp3"}},
        {"catalogue track by the album artist", [&] { return elsewhere("Duet Opener", "Featured", "Feat Band", 1); },
         {"Feat Band/Featured/01 Duet Opener.mp3"}},
        {"a song kept twice, its row in the track list", [&] { return fromTrackList("Copy Two"); },
         {"Backup/Copy Band/Copied/02 Copy Two.flac"}},
        {"catalogue track of a song kept twice", [&] { return elsewhere("Copy One", "Copied", "Copy Band", 1); },
         {"Backup/Copy Band/Copied/01 Copy One.flac"}},
        {"catalogue track by no artist of the library", [&] { return elsewhere("Intro", "Discy Double", "Nobody", 1); },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TrackPtr track = c.track();
        ASSERT_TRUE(track);
        ASSERT_TRUE(m_fake->setTracks({}));
        ASSERT_TRUE(m_fake->clearCalls());
        RecordingAlertPresenter alerts;
        iTunesPlayer player;

        player.playTrack(track);
        ASSERT_TRUE(awaitLibraryAnswers());

        EXPECT_EQ(playedFiles(), c.played);
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.Play")).size(), c.played.isEmpty() ? 0 : 1);
        EXPECT_EQ(alerts.count(), c.played.isEmpty() ? 1 : 0);
        if (alerts.count() > 0) {
            EXPECT_EQ(alerts.last().title, iTunesPlayer::kTrackNotFoundTitle);
        }
    }
}

} // namespace
