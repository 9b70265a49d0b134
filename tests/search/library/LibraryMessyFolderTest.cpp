#include "model/Album.h"
#include "model/Track.h"
#include "platform/MusicFolderLibrary.h"
#include "search/LibraryAlbumSongs.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "support/SyntheticAudioFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using SyntheticAudioFiles::Field;

// A FLAC file of `milliseconds` with a Vorbis comment for each name given (none: untagged).
QByteArray flac(int milliseconds, const char *title = nullptr, const char *artist = nullptr,
                const char *album = nullptr, int track = 0, bool compilation = false)
{
    QList<Field> fields;
    const auto add = [&fields](const char *key, const QString &value) {
        fields.append({QByteArray(key), {value}});
    };
    if (title)
        add("TITLE", QString::fromUtf8(title));
    if (artist)
        add("ARTIST", QString::fromUtf8(artist));
    if (album)
        add("ALBUM", QString::fromUtf8(album));
    if (track > 0)
        add("TRACKNUMBER", QString::number(track));
    if (compilation)
        add("COMPILATION", QStringLiteral("1"));
    return SyntheticAudioFiles::commentedFlac(fields, milliseconds);
}

struct File {
    const char *path; // below the music folder
    QByteArray bytes;
};

// A music folder read as the program reads it, twice: the first pass reads the files, the
// second takes them from the library file the first one wrote.
class MessyFolder
{
public:
    explicit MessyFolder(const QList<File> &files)
    {
        for (const File &file : files) {
            const QString path = music() + QLatin1Char('/') + QString::fromUtf8(file.path);
            QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file.bytes) == file.bytes.size()) << file.path;
        }
    }

    QString music() const { return m_dir.filePath(QStringLiteral("Music")); }

    // The songs of one pass, and the file of each song's play key, below the music folder.
    QList<MusicLibraryItem> read()
    {
        QList<MusicLibraryItem> items;
        QString error;
        EXPECT_TRUE(MusicFolderLibrary::readItems(music(), m_dir.filePath(QStringLiteral("library")),
                                                  [&items](MusicLibraryItem &&item) { items.append(std::move(item)); },
                                                  &error))
            << error.toStdString();
        const QString root = QDir(music()).canonicalPath() + QLatin1Char('/');
        for (const MusicLibraryItem &item : std::as_const(items))
            m_files.insert(item.persistentIDString(), QFile::decodeName(item.localFilePathBytes()).remove(root));
        return items;
    }

    QString fileOf(const QString &playKey) const { return m_files.value(playKey); }

private:
    QTemporaryDir m_dir;
    QHash<QString, QString> m_files; // by play key
};

// What a search shows, by file: its rows, then each album "name: file, file" as listed, and
// the same album as the local player plays it.
QStringList shown(const MessyFolder &folder, const LibrarySongList &list, const QString &term)
{
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    EXPECT_TRUE(LibrarySearchStage::search(list, term, {}, tracks, albums));
    QStringList lines;
    const auto fileOf = [&folder](const TrackPtr &track) {
        return folder.fileOf(track->iTunesPlayKey().value_or(QString()));
    };
    for (const TrackPtr &track : tracks)
        lines << fileOf(track);
    for (const AlbumPtr &album : albums) {
        QStringList listed;
        for (const TrackPtr &track : album->tracks())
            listed << fileOf(track);
        lines << album->name() + QStringLiteral(": ") + listed.join(QStringLiteral(", "));
        QStringList played;
        const LibraryAlbumSongs songs(list, album->name(), album->artistName(), album->discNumber());
        for (const qsizetype song : songs.songs())
            played << folder.fileOf(MusicLibraryItem::formatPersistentID(list.persistentID(song)));
        lines << QStringLiteral("plays: ") + played.join(QStringLiteral(", "));
    }
    return lines;
}

// Every song of a messy music folder is reached by a row of its own or in its album, and an
// album lists and plays in one order: a set without disc tags disc by disc.
TEST(LibraryMessyFolder, EverySongIsReachedAndAnAlbumPlaysAsItLists)
{
    const int aacSecond = 43; // ADTS frames of about a second
    const struct {
        const char *name;
        QList<File> files;
        QString term;
        QStringList shown;
    } cases[] = {
        {"untagged raw AAC streams of two CDs, of unknown length",
         {{"Disc One/Track 01.aac", SyntheticAudioFiles::silentAdts(40 * aacSecond)},
          {"Disc Two/Track 01.aac", SyntheticAudioFiles::silentAdts(90 * aacSecond)}},
         QStringLiteral("Track 01"),
         {QStringLiteral("Disc One/Track 01.aac"), QStringLiteral("Disc Two/Track 01.aac")}},
        {"untagged rips of two CDs 0.5 s apart",
         {{"CD D/Track 02.flac", flac(100800)}, {"Old Rips/CD C/Track 02.flac", flac(100300)}},
         QStringLiteral("Track 02"),
         {QStringLiteral("CD D/Track 02.flac"), QStringLiteral("Old Rips/CD C/Track 02.flac")}},
        {"an untagged album copied into Backup/",
         {{"Backup/Rip/Track 03.flac", flac(90000)}, {"Rip/Track 03.flac", flac(90000)}},
         QStringLiteral("Track 03"),
         {QStringLiteral("Backup/Rip/Track 03.flac"), QStringLiteral("Rip/Track 03.flac")}},
        {"a tagged album copied into Backup/",
         {{"Backup/Tide/01.flac", flac(61000, "Low Water", "Band", "Tide", 1)},
          {"Tide/01.flac", flac(61000, "Low Water", "Band", "Tide", 1)}},
         QStringLiteral("Tide"),
         {QStringLiteral("Tide: Backup/Tide/01.flac"), QStringLiteral("plays: Backup/Tide/01.flac")}},
        {"FLAC and MP3 of one source",
         {{"Tide FLAC/01.flac", flac(SyntheticAudioFiles::mpegLengthMs(2386) - 27, "Low Water", "Band", "Tide", 1)},
          {"Tide MP3/01.mp3",
           SyntheticAudioFiles::taggedMp3({QStringLiteral("Low Water"), QStringLiteral("Band"), QStringLiteral("Tide"), {}, 1},
                                          2386)}},
         QStringLiteral("Low Water"), {QStringLiteral("Tide FLAC/01.flac")}},
        {"the Outros of two CDs without disc tags, 62.3 s and 62.9 s",
         {{"Ends/CD1/04 Outro.flac", flac(62300, "Outro", "Band", "Ends", 4)},
          {"Ends/CD2/04 Outro.flac", flac(62900, "Outro", "Band", "Ends", 4)}},
         QStringLiteral("Ends"),
         {QStringLiteral("Ends: Ends/CD1/04 Outro.flac, Ends/CD2/04 Outro.flac"),
          QStringLiteral("plays: Ends/CD1/04 Outro.flac, Ends/CD2/04 Outro.flac")}},
        {"a 2-CD set in CD1/ and CD2/ without disc tags",
         {{"Pair/CD1/01.flac", flac(40000, "Intro", "Band", "Pair", 1)},
          {"Pair/CD1/02.flac", flac(41000, "Rise", "Band", "Pair", 2)},
          {"Pair/CD2/01.flac", flac(55000, "Intro", "Band", "Pair", 1)},
          {"Pair/CD2/02.flac", flac(42000, "Fall", "Band", "Pair", 2)}},
         QStringLiteral("Pair"),
         {QStringLiteral("Pair: Pair/CD1/01.flac, Pair/CD1/02.flac, Pair/CD2/01.flac, Pair/CD2/02.flac"),
          QStringLiteral("plays: Pair/CD1/01.flac, Pair/CD1/02.flac, Pair/CD2/01.flac, Pair/CD2/02.flac")}},
        {"a compilation filed under each artist's folder",
         {{"Ann/Hits/03.flac", flac(40000, "Third", "Ann", "Hits", 3, true)},
          {"Bob/Hits/01.flac", flac(41000, "First", "Bob", "Hits", 1, true)},
          {"Cy/Hits/02.flac", flac(42000, "Second", "Cy", "Hits", 2, true)}},
         QStringLiteral("Hits"),
         {QStringLiteral("Hits: Bob/Hits/01.flac, Cy/Hits/02.flac, Ann/Hits/03.flac"),
          QStringLiteral("plays: Bob/Hits/01.flac, Cy/Hits/02.flac, Ann/Hits/03.flac")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MessyFolder folder(c.files);
        for (const char *pass : {"files read", "taken from the library file"}) {
            SCOPED_TRACE(pass);
            const LibrarySongList list(folder.read());
            ASSERT_EQ(list.size(), c.files.size());
            EXPECT_EQ(shown(folder, list, c.term).join(QLatin1Char('\n')).toStdString(),
                      c.shown.join(QLatin1Char('\n')).toStdString());
        }
    }
}

} // namespace
