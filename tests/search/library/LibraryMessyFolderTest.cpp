/*
 * Writes small synthetic audio files into a temporary music folder, reads them through the real
 * library reader and checks what a search shows and what an album plays. MessyFolder writes a
 * case's files and remembers which file belongs to which play key; shown() searches the list made
 * from its songs and turns the results into lines of file paths. Each case is read twice from the
 * same folder, so that songs taken from the stored library file must give the same result as songs
 * read from the audio files. read() has to come before shown(), which needs the play keys it
 * collects.
 */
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
    // Only the names given become fields, so a call with a length alone makes an untagged file. No
    // disc number or album artist is ever written, so the sets in the cases have just their
    // folders to tell the discs apart.
    QList<Field> fields;
    const auto add = [&fields](const char *key, const QString &value) {
        // A field takes a list of values; each one here gets a single value.
        fields.append({QByteArray(key), {value}});
    };
    // A null pointer leaves the field out, whereas an empty string would still write a TITLE field
    // with no text, which is a different file from an untagged one.
    if (title)
        add("TITLE", QString::fromUtf8(title));
    if (artist)
        add("ARTIST", QString::fromUtf8(artist));
    if (album)
        add("ALBUM", QString::fromUtf8(album));
    // Track 0 stands for no number and writes no field, so the reader meets a missing number
    // rather than a "0".
    if (track > 0)
        add("TRACKNUMBER", QString::number(track));
    if (compilation)
        add("COMPILATION", QStringLiteral("1"));
    return SyntheticAudioFiles::commentedFlac(fields, milliseconds);
}

// `flac` followed by audio frames, as large as a CD's FLAC of 62 s is: bytes TagLib never
// reads (it takes the length from the stream's information block), so a copy cut short
// within them tells the whole length, as a real one does.
QByteArray withFrames(const QByteArray &flac, qsizetype bytes = 5'000'000)
{
    // `bytes` is the size of the whole file, not of what is added, so the tags' length does not
    // change it: two files with different titles both come to 5'000'000 bytes. It also makes
    // first(2'500'000) of the result exactly half a file, with the header intact as long as that
    // is shorter than the half.
    return flac + QByteArray(bytes - flac.size(), '\x5a');
}

// The song of `tags` as its FLAC file (as large as a CD's) and its MP3 file (128 kbit/s), of
// one source, so their lengths differ by LAME's padding.
QByteArray ripFlac(const char *title, const char *artist, const char *album, int track)
{
    // The length is worked out from the same 2386 frames that ripMp3() writes, less 27 ms, so the
    // two stay close enough to be copies. A change to the frame count has to be made in both. The
    // FLAC's 5'000'000 bytes against about 1 MB for 62 s at 128 kbit/s make it the copy that is
    // kept.
    return withFrames(flac(SyntheticAudioFiles::mpegLengthMs(2386) - 27, title, artist, album, track));
}

QByteArray ripMp3(const char *title, const char *artist, const char *album, int track)
{
    return SyntheticAudioFiles::taggedMp3(
        {QString::fromUtf8(title), QString::fromUtf8(artist), QString::fromUtf8(album), {}, track}, 2386);
}

// One file to be written. The path may have folders in it, which need not exist yet.
struct File {
    const char *path; // below the music folder
    QByteArray bytes;
};

// A music folder read as the program reads it, twice: the first pass reads the files, the
// second takes them from the library file the first one wrote.
class MessyFolder
{
public:
    // The files are all in place before the first read(). A new object is a new temporary folder,
    // so nothing from one case, neither music nor library file, reaches the next.
    explicit MessyFolder(const QList<File> &files)
    {
        for (const File &file : files) {
            const QString path = music() + QLatin1Char('/') + QString::fromUtf8(file.path);
            // Opening a file for writing does not create its folders, so they are made first;
            // mkpath() also succeeds when an earlier file of the case has already made them.
            QDir().mkpath(QFileInfo(path).path());
            QFile out(path);
            // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed
            // write is reported with its path and the loop goes on. The file is flushed and closed
            // when `out` goes out of scope at the end of each round.
            EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file.bytes) == file.bytes.size()) << file.path;
        }
    }

    // A folder inside the temporary one, so that the library file can lie beside the music and not
    // among the files being read.
    QString music() const { return m_dir.filePath(QStringLiteral("Music")); }

    // The songs of one pass, and the file of each song's play key, below the music folder.
    QList<MusicLibraryItem> read()
    {
        QList<MusicLibraryItem> items;
        QString error;
        // Both passes give the same two paths; what differs is that the second finds the library
        // file left by the first. The items arrive one at a time and are moved into the list, and
        // a failure shows the reader's own error text.
        EXPECT_TRUE(MusicFolderLibrary::readItems(music(), m_dir.filePath(QStringLiteral("library")),
                                                  [&items](MusicLibraryItem &&item) { items.append(std::move(item)); },
                                                  &error))
            << error.toStdString();
        // The canonical path is needed because a temporary folder may be reached through a
        // symbolic link, as on macOS. If the items hold resolved paths, a root with the link in it
        // would not match, and the full path would stay in the results.
        const QString root = QDir(music()).canonicalPath() + QLatin1Char('/');
        // The keys are the same strings that a track's play key and formatPersistentID() give,
        // which is how rows and played songs are both led back to files. A second pass replaces
        // the entries of keys it meets again, and a key that changed would be added beside the old
        // one.
        for (const MusicLibraryItem &item : std::as_const(items))
            m_files.insert(item.persistentIDString(), QFile::decodeName(item.localFilePathBytes()).remove(root));
        return items;
    }

    // An unknown key gives an empty string, which shows up as a gap in the compared lines rather
    // than stopping the test.
    QString fileOf(const QString &playKey) const { return m_files.value(playKey); }

private:
    // Deletes the folder with all that is in it when the object is destroyed, so the object must
    // outlive the reading of its files.
    QTemporaryDir m_dir;
    QHash<QString, QString> m_files; // by play key
};

// What a search shows, by file: its rows, then each album "name: file, file" as listed, and
// the same album as the local player plays it.
QStringList shown(const MessyFolder &folder, const LibrarySongList &list, const QString &term)
{
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    // The search fills both lists. Should it fail, the test is marked as failed and the lines are
    // made from whatever the lists hold.
    EXPECT_TRUE(LibrarySearchStage::search(list, term, {}, tracks, albums));
    QStringList lines;
    // A track without a play key is looked up with an empty string, so it appears as an empty line
    // and cannot be missed or mistaken for another file.
    const auto fileOf = [&folder](const TrackPtr &track) {
        return folder.fileOf(track->iTunesPlayKey().value_or(QString()));
    };
    // Rows come first and bare, one file to a line. A term found in titles alone therefore gives
    // only such lines, one found in the album name alone gives only album lines, and "Glass",
    // found in both, gives a row followed by its album.
    for (const TrackPtr &track : tracks)
        lines << fileOf(track);
    for (const AlbumPtr &album : albums) {
        QStringList listed;
        for (const TrackPtr &track : album->tracks())
            listed << fileOf(track);
        lines << album->name() + QStringLiteral(": ") + listed.join(QStringLiteral(", "));
        QStringList played;
        // The songs played are worked out afresh from the album's name, artist and disc number,
        // not taken from the tracks just listed. That makes the two lines independent answers, and
        // a difference in choice or order between listing and playing becomes visible.
        const LibraryAlbumSongs songs(list, album->name(), album->artistName(), album->discNumber());
        // The list's numeric id is formatted as a play key first, since the files are remembered
        // under that text.
        for (const qsizetype song : songs.songs())
            played << folder.fileOf(MusicLibraryItem::formatPersistentID(list.persistentID(song)));
        lines << QStringLiteral("plays: ") + played.join(QStringLiteral(", "));
    }
    return lines;
}

// Every song of a messy music folder is reached by a row of its own or in its album, and an
// album lists and plays in one order: a set without disc tags disc by disc, each release
// whole; a recording found through any of its copies as the copy the album plays.
TEST(LibraryMessyFolder, EverySongIsReachedAndAnAlbumPlaysAsItLists)
{
    // The two streams get 40 * 43 = 1720 and 90 * 43 = 3870 frames. They differ in size, but their
    // length is unknown to the library, and two songs of unknown length must both stay in reach.
    const int aacSecond = 43; // ADTS frames of about a second
    const struct {
        const char *name;
        // Copies are told apart by size and then by path. The tagged album in Backup/ equals the
        // one in Tide/ byte for byte, so the first path stays; the MP3 in "A MP3/" also comes
        // first but loses to the larger FLAC in "B FLAC/".
        QList<File> files;
        QString term;
        // The lines expected from shown(), in its order. For "Harbour" these are two rows, the
        // album and what it plays, all from the HARBOUR CHOIR folder: its files are filled up to
        // 5'000'000 bytes, so they win over the small ones even where the album is found through
        // the other spelling.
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
        {"FLAC and MP3 of one source", {{"Tide FLAC/01.flac", ripFlac("Low Water", "Band", "Tide", 1)},
                                        {"Tide MP3/01.mp3", ripMp3("Low Water", "Band", "Tide", 1)}},
         QStringLiteral("Low Water"), {QStringLiteral("Tide FLAC/01.flac")}},
        {"FLAC and MP3 of one source, the MP3's folder first: the FLAC, the larger",
         {{"A MP3/01.mp3", ripMp3("Low Water", "Band", "Tide", 1)},
          {"B FLAC/01.flac", ripFlac("Low Water", "Band", "Tide", 1)}},
         QStringLiteral("Tide"),
         {QStringLiteral("Tide: B FLAC/01.flac"), QStringLiteral("plays: B FLAC/01.flac")}},
        {"an album named Artist/Album/Title.flac, copied whole into Backup/",
         {{"Backup/Harbour Choir/Tide/High Water.flac", flac(62000, "High Water", "Harbour Choir", "Tide", 2)},
          {"Backup/Harbour Choir/Tide/Low Water.flac", flac(61000, "Low Water", "Harbour Choir", "Tide", 1)},
          {"Harbour Choir/Tide/High Water.flac", flac(62000, "High Water", "Harbour Choir", "Tide", 2)},
          {"Harbour Choir/Tide/Low Water.flac", flac(61000, "Low Water", "Harbour Choir", "Tide", 1)}},
         QStringLiteral("Tide"),
         {QStringLiteral("Tide: Backup/Harbour Choir/Tide/Low Water.flac, Backup/Harbour Choir/Tide/High Water.flac"),
          QStringLiteral("plays: Backup/Harbour Choir/Tide/Low Water.flac, Backup/Harbour Choir/Tide/High Water.flac")}},
        {"a FLAC tree and an MP3 tree of one rip named by titles, the MP3 tree first",
         {{"Harbour Choir MP3/Tide/Low Water.mp3", ripMp3("Low Water", "Harbour Choir", "Tide", 1)},
          {"Harbour Choir/Tide/Low Water.flac", ripFlac("Low Water", "Harbour Choir", "Tide", 1)}},
         QStringLiteral("Low Water"), {QStringLiteral("Harbour Choir/Tide/Low Water.flac")}},
        {"a larger copy of an album tagged HARBOUR CHOIR beside one tagged Harbour Choir: the album found by the "
         "smaller lists the larger, which it plays",
         {{"HARBOUR CHOIR/Tide/01 Low Water.flac", withFrames(flac(61000, "Low Water", "HARBOUR CHOIR", "Tide", 1))},
          {"HARBOUR CHOIR/Tide/02 High Water.flac", withFrames(flac(62000, "High Water", "HARBOUR CHOIR", "Tide", 2))},
          {"Harbour Choir/Tide/01 Low Water.flac", flac(61000, "Low Water", "Harbour Choir", "Tide", 1)},
          {"Harbour Choir/Tide/02 High Water.flac", flac(62000, "High Water", "Harbour Choir", "Tide", 2)}},
         QStringLiteral("Harbour"),
         {QStringLiteral("HARBOUR CHOIR/Tide/01 Low Water.flac"), QStringLiteral("HARBOUR CHOIR/Tide/02 High Water.flac"),
          QStringLiteral("Tide: HARBOUR CHOIR/Tide/01 Low Water.flac, HARBOUR CHOIR/Tide/02 High Water.flac"),
          QStringLiteral("plays: HARBOUR CHOIR/Tide/01 Low Water.flac, HARBOUR CHOIR/Tide/02 High Water.flac")}},
        {"a copy cut short at half beside the whole one, first in path order",
         {{"Glass/01 Glass River (1).flac", withFrames(flac(120000, "Glass River", "Band", "Glass", 1)).first(2'500'000)},
          {"Glass/01 Glass River.flac", withFrames(flac(120000, "Glass River", "Band", "Glass", 1))}},
         QStringLiteral("Glass"),
         {QStringLiteral("Glass/01 Glass River.flac"), QStringLiteral("Glass: Glass/01 Glass River.flac"),
          QStringLiteral("plays: Glass/01 Glass River.flac")}},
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
        {"CD2 of a set without disc tags also in Archive/, which sorts first: CD1, then CD2 once",
         {{"Archive/Zephyr Lark/Quiet Hours/CD2/01.flac", flac(55000, "Dusk", "Zephyr Lark", "Quiet Hours", 1)},
          {"Archive/Zephyr Lark/Quiet Hours/CD2/02.flac", flac(42000, "Night", "Zephyr Lark", "Quiet Hours", 2)},
          {"Zephyr Lark/Quiet Hours/CD1/01.flac", flac(40000, "Dawn", "Zephyr Lark", "Quiet Hours", 1)},
          {"Zephyr Lark/Quiet Hours/CD1/02.flac", flac(41000, "Noon", "Zephyr Lark", "Quiet Hours", 2)},
          {"Zephyr Lark/Quiet Hours/CD2/01.flac", flac(55000, "Dusk", "Zephyr Lark", "Quiet Hours", 1)},
          {"Zephyr Lark/Quiet Hours/CD2/02.flac", flac(42000, "Night", "Zephyr Lark", "Quiet Hours", 2)}},
         QStringLiteral("Quiet Hours"),
         {QStringLiteral("Quiet Hours: Zephyr Lark/Quiet Hours/CD1/01.flac, Zephyr Lark/Quiet Hours/CD1/02.flac, "
                         "Archive/Zephyr Lark/Quiet Hours/CD2/01.flac, Archive/Zephyr Lark/Quiet Hours/CD2/02.flac"),
          QStringLiteral("plays: Zephyr Lark/Quiet Hours/CD1/01.flac, Zephyr Lark/Quiet Hours/CD1/02.flac, "
                         "Archive/Zephyr Lark/Quiet Hours/CD2/01.flac, Archive/Zephyr Lark/Quiet Hours/CD2/02.flac")}},
        {"a CD rip and a vinyl rip of one album tagged alike, 3 s apart: the CD's folder whole, then the vinyl's",
         {{"Orin Vale/Tidewater/01 Salt.flac", flac(40000, "Salt", "Orin Vale", "Tidewater", 1)},
          {"Orin Vale/Tidewater/02 Spray.flac", flac(41000, "Spray", "Orin Vale", "Tidewater", 2)},
          {"Orin Vale/Tidewater/03 Foam.flac", flac(42000, "Foam", "Orin Vale", "Tidewater", 3)},
          {"Vinyl/Orin Vale/Tidewater/01 Salt.flac", flac(43000, "Salt", "Orin Vale", "Tidewater", 1)},
          {"Vinyl/Orin Vale/Tidewater/02 Spray.flac", flac(44000, "Spray", "Orin Vale", "Tidewater", 2)},
          {"Vinyl/Orin Vale/Tidewater/03 Foam.flac", flac(45000, "Foam", "Orin Vale", "Tidewater", 3)}},
         QStringLiteral("Tidewater"),
         {QStringLiteral("Tidewater: Orin Vale/Tidewater/01 Salt.flac, Orin Vale/Tidewater/02 Spray.flac, "
                         "Orin Vale/Tidewater/03 Foam.flac, Vinyl/Orin Vale/Tidewater/01 Salt.flac, "
                         "Vinyl/Orin Vale/Tidewater/02 Spray.flac, Vinyl/Orin Vale/Tidewater/03 Foam.flac"),
          QStringLiteral("plays: Orin Vale/Tidewater/01 Salt.flac, Orin Vale/Tidewater/02 Spray.flac, "
                         "Orin Vale/Tidewater/03 Foam.flac, Vinyl/Orin Vale/Tidewater/01 Salt.flac, "
                         "Vinyl/Orin Vale/Tidewater/02 Spray.flac, Vinyl/Orin Vale/Tidewater/03 Foam.flac")}},
        {"a 2-CD set without disc tags beside its remaster, which sorts first: the set's folders, then the "
         "remaster's",
         {{"Lumen Row/Night Ferry (Remaster)/CD1/01.flac", flac(50000, "Lights", "Lumen Row", "Night Ferry", 1)},
          {"Lumen Row/Night Ferry (Remaster)/CD1/02.flac", flac(51000, "Undertow", "Lumen Row", "Night Ferry", 2)},
          {"Lumen Row/Night Ferry (Remaster)/CD2/01.flac", flac(52000, "Lantern", "Lumen Row", "Night Ferry", 1)},
          {"Lumen Row/Night Ferry (Remaster)/CD2/02.flac", flac(53000, "Landfall", "Lumen Row", "Night Ferry", 2)},
          {"Lumen Row/Night Ferry/CD1/01.flac", flac(48000, "Lights", "Lumen Row", "Night Ferry", 1)},
          {"Lumen Row/Night Ferry/CD1/02.flac", flac(49000, "Undertow", "Lumen Row", "Night Ferry", 2)},
          {"Lumen Row/Night Ferry/CD2/01.flac", flac(50000, "Lantern", "Lumen Row", "Night Ferry", 1)},
          {"Lumen Row/Night Ferry/CD2/02.flac", flac(51000, "Landfall", "Lumen Row", "Night Ferry", 2)}},
         QStringLiteral("Night Ferry"),
         {QStringLiteral("Night Ferry: Lumen Row/Night Ferry/CD1/01.flac, Lumen Row/Night Ferry/CD1/02.flac, "
                         "Lumen Row/Night Ferry/CD2/01.flac, Lumen Row/Night Ferry/CD2/02.flac, "
                         "Lumen Row/Night Ferry (Remaster)/CD1/01.flac, Lumen Row/Night Ferry (Remaster)/CD1/02.flac, "
                         "Lumen Row/Night Ferry (Remaster)/CD2/01.flac, Lumen Row/Night Ferry (Remaster)/CD2/02.flac"),
          QStringLiteral("plays: Lumen Row/Night Ferry/CD1/01.flac, Lumen Row/Night Ferry/CD1/02.flac, "
                         "Lumen Row/Night Ferry/CD2/01.flac, Lumen Row/Night Ferry/CD2/02.flac, "
                         "Lumen Row/Night Ferry (Remaster)/CD1/01.flac, Lumen Row/Night Ferry (Remaster)/CD1/02.flac, "
                         "Lumen Row/Night Ferry (Remaster)/CD2/01.flac, Lumen Row/Night Ferry (Remaster)/CD2/02.flac")}},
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
        // The text only labels failures. The passes differ because folder.read() is called twice
        // on one folder, so the object has to be created outside this loop.
        for (const char *pass : {"files read", "taken from the library file"}) {
            SCOPED_TRACE(pass);
            const LibrarySongList list(folder.read());
            // Copies are still separate songs in the list; they are brought together later, by the
            // search and the album. A smaller count means that a file was not read, and since
            // comparing results would then be pointless, the whole test stops here.
            ASSERT_EQ(list.size(), c.files.size());
            // Joined into one text with line breaks, the results are printed readably by
            // GoogleTest, which shows a difference between texts of several lines line by line.
            EXPECT_EQ(shown(folder, list, c.term).join(QLatin1Char('\n')).toStdString(),
                      c.shown.join(QLatin1Char('\n')).toStdString());
        }
    }
}

} // namespace
