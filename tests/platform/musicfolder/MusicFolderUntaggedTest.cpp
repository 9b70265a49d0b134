// Songs whose files give no tags, or only some: the names made up for them, and a stream
// TagLib cannot read at all.

#include "MusicFolderFiles.h"

#include <QFile>
#include <algorithm>
#include <utility>

namespace {

using Tags = SyntheticAudioFiles::Tags;
using MusicFolderUntaggedTest = MusicFolderFiles;

// A name the tags do not give is made up (the file's name, "Unknown Artist", "Unknown
// Album"), on the pass that reads the file and on the next one, which takes it from the
// library file (where the tags are kept as they are).
TEST_F(MusicFolderUntaggedTest, NamesTheTagsDoNotGiveAreMarkedMadeUp)
{
    const struct {
        const char *file;
        Tags tags;
        bool madeUp;
    } cases[] = {
        {"a.wav", {QStringLiteral("Song A"), QStringLiteral("Band"), QStringLiteral("Record"), {}}, false},
        {"b.wav", {{}, {}, {}, {}}, true},
        {"c.wav", {QStringLiteral("Song C"), {}, QStringLiteral("Record"), QStringLiteral("Band")}, true},
        {"d.wav", {QStringLiteral("Song D"), QStringLiteral("Band"), {}, {}}, true},
        {"e.wav", {{}, QStringLiteral("Band"), QStringLiteral("Record"), {}}, true},
        // A title tag that spells the file's name is the tags' all the same ("Artist/Album/Title.flac").
        {"Song F.wav", {QStringLiteral("Song F"), QStringLiteral("Band"), QStringLiteral("Record"), {}}, false},
        // The library file cannot tell it of a compilation's song: on every pass such a title
        // is taken for made up, as earlier builds took it.
        {"Song G.wav",
         {QStringLiteral("Song G"), QStringLiteral("Ann"), QStringLiteral("Hits"), {}, 0, 0, true}, true},
    };
    for (const auto &c : cases)
        writeWav(QString::fromUtf8(c.file), 500, c.tags);
    for (const char *name : {"files read", "taken from the library file"}) {
        SCOPED_TRACE(name);
        const Pass pass = scan();
        ASSERT_TRUE(pass.read) << pass.error.toStdString();
        ASSERT_EQ(pass.songs.size(), qsizetype(std::size(cases)));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.file);
            const auto song = std::find_if(pass.songs.begin(), pass.songs.end(), [&](const MusicLibraryItem &item) {
                return QFile::decodeName(item.localFilePathBytes()).endsWith(QLatin1Char('/') + QString::fromUtf8(c.file));
            });
            ASSERT_NE(song, pass.songs.end());
            EXPECT_EQ(song->hasMadeUpName, c.madeUp);
        }
    }
}

// A library file an earlier build wrote does not tell where a title came from: a song whose
// title is its file's name is read again, once, to learn it, and keeps its id; the library
// file then tells it. Songs whose titles are not their files' names are not read again.
TEST_F(MusicFolderUntaggedTest, ATitleAnEarlierBuildKeptAsTheFilesNameIsReadAgainOnce)
{
    const Tags lowWater{QStringLiteral("Low Water"), QStringLiteral("Harbour Choir"), QStringLiteral("Tide"), {}, 1};
    const Tags untitled{{}, QStringLiteral("Harbour Choir"), QStringLiteral("Tide"), {}, 2};
    const Tags highWater{QStringLiteral("High Water"), QStringLiteral("Harbour Choir"), QStringLiteral("Tide"), {}, 3};
    writeWav(QStringLiteral("Tide/Low Water.wav"), 500, lowWater);
    writeWav(QStringLiteral("Tide/Track 02.wav"), 500, untitled);
    writeWav(QStringLiteral("Tide/03 High Water.wav"), 500, highWater);
    const Pass first = scan();
    ASSERT_TRUE(first.read) << first.error.toStdString();
    ASSERT_EQ(first.songs.size(), 3);

    // As the build before wrote it: byte for byte the same but for where the titles came from.
    std::vector<MusicFolderCache::Entry> entries;
    ASSERT_EQ(readEntries(cachePath(), root(), entries), MusicFolderCache::Status::Read);
    for (MusicFolderCache::Entry &entry : entries) {
        EXPECT_NE(entry.song.titleSource, MusicLibraryItem::TitleSource::NotKnown) << entry.path.constData();
        entry.song.titleSource = MusicLibraryItem::TitleSource::NotKnown;
    }
    ASSERT_TRUE(MusicFolderCache::write(cachePath(), root(), entries));

    const struct {
        const char *name;
        int read;
        int fromCache;
    } passes[] = {{"the first pass after the upgrade", 2, 1}, {"the next one", 0, 3}};
    for (const auto &p : passes) {
        SCOPED_TRACE(p.name);
        const Pass pass = scan();
        ASSERT_TRUE(pass.read) << pass.error.toStdString();
        EXPECT_EQ(pass.report.read, p.read);
        EXPECT_EQ(pass.report.fromCache, p.fromCache);
        ASSERT_EQ(pass.songs.size(), 3);
        for (const auto &[title, madeUp] : {std::pair{"Low Water", false}, {"Track 02", true}, {"High Water", false}}) {
            SCOPED_TRACE(title);
            const MusicLibraryItem song = MusicFolderFiles::song(pass.songs, QString::fromUtf8(title));
            EXPECT_EQ(song.hasMadeUpName, madeUp);
            EXPECT_EQ(song.persistentID, MusicFolderFiles::song(first.songs, QString::fromUtf8(title)).persistentID);
        }
    }
}

// A raw AAC stream (ADTS frames, no container), which mpv plays and TagLib 1.13 cannot read,
// is a song without tags; a file merely named .aac is not.
TEST_F(MusicFolderUntaggedTest, ARawAacStreamIsASongWithoutTags)
{
    write(QStringLiteral("Radio/morning show.aac"), SyntheticAudioFiles::silentAdts(430));
    write(QStringLiteral("Radio/JINGLE.AAC"), SyntheticAudioFiles::silentAdts(43));
    write(QStringLiteral("Radio/notes.aac"), QByteArrayLiteral("Recorded on Tuesday from the morning show.\n").repeated(20));

    const Pass pass = scan();
    ASSERT_TRUE(pass.read) << pass.error.toStdString();
    ASSERT_EQ(pass.songs.size(), 2);
    EXPECT_EQ(pass.report.notAudio, 1);
    for (const QString &title : {QStringLiteral("morning show"), QStringLiteral("JINGLE")}) {
        SCOPED_TRACE(title.toStdString());
        const MusicLibraryItem song = MusicFolderFiles::song(pass.songs, title);
        EXPECT_EQ(song.mediaKind, MusicLibraryItem::MediaKind::Song);
        EXPECT_EQ(song.kind, QStringLiteral("AAC audio file"));
        EXPECT_EQ(song.artistName, QStringLiteral("Unknown Artist"));
        EXPECT_EQ(song.albumTitle, QStringLiteral("Unknown Album"));
        EXPECT_TRUE(song.albumArtist.isNull());
        EXPECT_EQ(song.trackNumber, 0);
        EXPECT_EQ(song.totalTime, 0u); // unknown: TagLib cannot tell it
        EXPECT_TRUE(song.hasPersistentID);
    }
    // The next pass takes the songs from the library file and does not read the note again.
    const Pass next = scan();
    EXPECT_EQ(next.report.fromCache, 2);
    EXPECT_EQ(next.report.read, 0);
    EXPECT_EQ(next.songs.size(), 2);
}

} // namespace
