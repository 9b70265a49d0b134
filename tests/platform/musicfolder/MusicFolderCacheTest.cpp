/*
 * Writes library files with MusicFolderCache, reads them back, and reads them again with bytes
 * altered or cut. The fixture's SetUp writes one small file, drops its checksum and works out from
 * the layout where each part lies. A test then alters a copy of those bytes, and read() gives them
 * a right checksum, puts them on the disk and compares reading from there with reading from
 * memory. The two tests outside the fixture write files of their own: one looks at the single byte
 * that tells a title's source, the other at 30,000 songs whose mapped pages are let go between two
 * readings.
 */
#include "platform/MusicFolderCache.h"
#include "support/MusicFolderCacheFuzzChecks.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <gtest/gtest.h>

namespace {

using Entry = MusicFolderCache::Entry;
using Status = MusicFolderCache::Status;

// Six bytes long: the test that puts "/muzak" in its place at offset 16 counts on that length, as
// a longer or shorter name would move all that follows.
const QByteArray kFolder = QByteArrayLiteral("/music");
// Stands where a text's byte count would when the text is null. Its top bit is set as in kRepeat,
// so a look at that bit alone would take it for a repeat.
constexpr quint32 kAbsent = 0xFFFFFFFFu;
// Marks a number, where a text's count would stand, as a repeat: the other 31 bits are the offset
// of the count of the same text written in full. Were that count at offset 200, the repeat would
// be 0x800000C8.
constexpr quint32 kRepeat = 0x80000000u;

// Size and id depend on the path's length alone: the four songs of library() have paths of 14
// bytes, so all have size 1014 and one id, and only paths, titles and albums tell them apart. The
// album artist is left unset, which gives the tests their absent text.
Entry song(const QByteArray &path, const QString &title, const QString &album)
{
    Entry entry;
    entry.path = path;
    entry.size = 1000 + path.size();
    entry.modifiedNs = 1'700'000'000'000'000'000;
    entry.isSong = true;
    entry.song.persistentID = 0x1234'5678'9abc'def0ull + quint64(path.size());
    entry.song.hasPersistentID = true;
    entry.song.totalTime = 200'000;
    entry.song.title = title;
    entry.song.artistName = QStringLiteral("Band");
    entry.song.albumTitle = album;
    entry.song.kind = QStringLiteral("MPEG audio file");
    return entry;
}

// Two albums of two songs each and a file that is no song: the writer puts the artist, the
// kind and each album in full once and repeats them; the album artist is absent throughout.
std::vector<Entry> library()
{
    // Must stay the last entry: SetUp checks that the file ends with it, and lastEntryOnly() cuts
    // everything before it. Its path also sorts last, 'n' coming after '4', as the reader wants
    // entries in ascending order.
    Entry notes;
    notes.path = QByteArrayLiteral("/music/b/notes.txt");
    notes.size = 12;
    notes.modifiedNs = 1'600'000'000'000'000'000;
    return {
        song(QByteArrayLiteral("/music/a/1.mp3"), QStringLiteral("One"), QStringLiteral("Gold")),
        song(QByteArrayLiteral("/music/a/2.mp3"), QStringLiteral("Two"), QStringLiteral("Gold")),
        song(QByteArrayLiteral("/music/b/3.mp3"), QStringLiteral("Three"), QStringLiteral("Silver")),
        song(QByteArrayLiteral("/music/b/4.mp3"), QStringLiteral("Four"), QStringLiteral("Silver")),
        notes,
    };
}

// Numbers in the file are little-endian and not aligned (the first count of mount points is at
// offset 22), so they are read through qFromLittleEndian, which takes any address. The caller sees
// to it that four bytes are there.
quint32 numberAt(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The QByteArray copies the four bytes, so it outlives the local number they come from.
QByteArray numberBytes(quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char *>(&little), sizeof little);
}

// Four bytes take the place of four, so the length stays and every offset found in SetUp still
// holds afterwards.
void setNumber(QByteArray &bytes, qsizetype at, quint32 value)
{
    bytes.replace(at, 4, numberBytes(value));
}

// Damaged library files whose checksum is right: each reaches one of the reader's checks of the
// file's structure, where the checksum refuses every damage the other tests make.
class MusicFolderCacheTest : public ::testing::Test
{
protected:
    // Runs anew before each test of the fixture. A failed ASSERT here keeps the test's body from
    // running, so a change of the layout shows up here and not as a damage that hits the wrong
    // bytes.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(MusicFolderCache::write(cachePath(), kFolder, library(), nullptr, mountPoints()));
        QFile file(cachePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The checksum is the last eight bytes, so dropping it moves nothing: offsets in m_body
        // are offsets in the file.
        m_body = file.readAll().chopped(8);

        // Where the damages go, found in the file and checked to be what the layout says.
        m_mountPointCountAt = 12 + 4 + kFolder.size();
        // Eight bytes, the version's four, the folder's count at 12 and its six bytes from 16 on:
        // the count of mount points is at 22.
        ASSERT_EQ(numberAt(m_body, m_mountPointCountAt), 2u);
        m_firstMountPointAt = m_mountPointCountAt + 4;
        // Mount points stand before the entries, so the first "/music/b/" is the mount point and
        // not a song's path; its count is the four bytes before it. From the first one at 26, a
        // count of 4 bytes, a path of 9 and a device of 8 lead to 47.
        m_secondMountPointAt = m_body.indexOf("/music/b/") - 4;
        ASSERT_EQ(m_secondMountPointAt, m_firstMountPointAt + 4 + 9 + 8);
        // The second mount point takes 21 bytes as well, which puts the count of entries at 68.
        m_entryCountAt = m_secondMountPointAt + 4 + 9 + 8;
        ASSERT_EQ(numberAt(m_body, m_entryCountAt), 5u);
        // textAt() compares with m_entryCountAt, and repeatAt() needs the offset of the full text,
        // so this order has to be kept.
        m_bandAt = textAt("Band");
        m_goldAt = textAt("Gold");
        m_silverAt = textAt("Silver");
        m_fourAt = textAt("Four");
        // Gold and Silver are each repeated once, by the second song of the album. Band is
        // repeated by three songs, so repeatAt() would fail the test for it.
        m_goldRepeatAt = repeatAt(m_goldAt);
        m_silverRepeatAt = repeatAt(m_silverAt);
        // Past the album's count and the four letters of "Gold" comes the first song's album
        // artist, which is absent.
        m_firstAlbumArtistAt = m_goldAt + 4 + 4;
        ASSERT_EQ(numberAt(m_body, m_firstAlbumArtistAt), kAbsent);
        m_firstPathAt = m_body.indexOf("/music/a/1.mp3");
        m_secondPathAt = m_body.indexOf("/music/a/2.mp3");
        m_notesAt = m_body.indexOf("/music/b/notes.txt") - 4;
        // Count, 18 bytes of path, then size and time of eight bytes each lead to the kind, 2 for
        // a file that is no song. Such an entry ends there, 39 bytes in all.
        m_notesKindAt = m_notesAt + 4 + 18 + 16;
        ASSERT_GT(m_firstPathAt, m_entryCountAt);
        ASSERT_GT(m_secondPathAt, m_firstPathAt);
        ASSERT_EQ(numberAt(m_body, m_notesAt), 18u);
        ASSERT_EQ(m_body.at(m_notesKindAt), 2);
        ASSERT_EQ(m_notesKindAt + 1, m_body.size()); // the last entry
    }

    // SetUp writes this file and each read() replaces it, so it holds whatever the last of them
    // put there.
    QString cachePath() const { return m_dir.filePath(QStringLiteral("library.cache")); }

    // Each path ends in a slash and they ascend, as the reader demands; several damages break just
    // one of these rules.
    static std::vector<MusicFolderCache::MountPoint> mountPoints()
    {
        return {{QByteArrayLiteral("/music/a/"), 2049}, {QByteArrayLiteral("/music/b/"), 64769}};
    }

    // The file with its last entry, the one that is no song, as its only one.
    QByteArray lastEntryOnly(const QByteArray &body) const
    {
        // Works only because the last entry has no texts: a repeat in it would name an offset that
        // the cut has moved. `body` must still have its entries where SetUp found them.
        return body.left(m_entryCountAt) + numberBytes(1) + body.mid(m_notesAt);
    }

    // The offset of the count of the first text `text` written in full.
    qsizetype textAt(const char *text)
    {
        // A text that is missing gives -1 - 4 = -5, which the next check reports.
        const qsizetype at = m_body.indexOf(text) - 4;
        EXPECT_GT(at, m_entryCountAt) << text;
        EXPECT_EQ(numberAt(m_body, at), quint32(qstrlen(text))) << text;
        return at;
    }
    // The offset of the one repeat of the text whose count is at `textAt`.
    qsizetype repeatAt(qsizetype textAt)
    {
        const QByteArray repeat = numberBytes(kRepeat | quint32(textAt));
        const qsizetype at = m_body.indexOf(repeat);
        // Fails for a repeat that is missing (-1) as well as for one that stands before its text.
        EXPECT_GT(at, textAt);
        EXPECT_EQ(m_body.indexOf(repeat, at + 1), -1);
        return at;
    }

    // Reads the file `body` and its checksum make, from the disk and from memory, for the
    // music folder `folder`.
    Status read(const QByteArray &body, std::vector<Entry> &entries, const QByteArray &folder = kFolder)
    {
        // With a right checksum the reader goes on to the structure, which is what the damages are
        // meant to reach.
        const QByteArray file = MusicFolderCacheFuzzChecks::file(body);
        QFile cache(cachePath());
        EXPECT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(cache.write(file), file.size());
        // Closed before it is read, so that no bytes are still in QFile's buffer.
        cache.close();
        MusicFolderCache::Contents fromDisk;
        const Status status = MusicFolderCache::read(cachePath(), folder, fromDisk);
        // Emptied first, so a caller may pass the same vector again, and a refused file leaves it
        // empty. OtherFolder still fills it.
        entries.clear();
        for (size_t i = 0; i < fromDisk.size(); ++i)
            entries.push_back(fromDisk.entry(i));
        MusicFolderCache::Contents contents;
        // Reading from memory must come to the same status and number of entries as reading from
        // the disk.
        EXPECT_EQ(MusicFolderCache::readBytes(file, folder, contents), status);
        EXPECT_EQ(contents.size(), entries.size());
        return status;
    }

    QTemporaryDir m_dir;
    QByteArray m_body; // the file without its checksum
    // Offsets into m_body, which no test changes. In a damaged copy they hold only up to the first
    // place where bytes were taken out.
    qsizetype m_mountPointCountAt = 0;
    qsizetype m_firstMountPointAt = 0;
    qsizetype m_secondMountPointAt = 0;
    qsizetype m_entryCountAt = 0;
    qsizetype m_bandAt = 0;
    qsizetype m_goldAt = 0;
    qsizetype m_silverAt = 0;
    qsizetype m_fourAt = 0;
    qsizetype m_goldRepeatAt = 0;
    qsizetype m_silverRepeatAt = 0;
    qsizetype m_firstAlbumArtistAt = 0;
    qsizetype m_firstPathAt = 0;
    qsizetype m_secondPathAt = 0;
    qsizetype m_notesAt = 0;
    qsizetype m_notesKindAt = 0;
};

// Were the undamaged bytes refused, every damage made from them would seem to be noticed; this
// test rules that out.
TEST_F(MusicFolderCacheTest, TheFileTheDamagesAreMadeFromReads)
{
    std::vector<Entry> entries;
    ASSERT_EQ(read(m_body, entries), Status::Read);
    const std::vector<Entry> written = library();
    ASSERT_EQ(entries.size(), written.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].path, written[i].path);
        EXPECT_EQ(entries[i].isSong, written[i].isSong);
        EXPECT_EQ(entries[i].song.title, written[i].song.title);
        EXPECT_EQ(entries[i].song.artistName, written[i].song.artistName);
        EXPECT_EQ(entries[i].song.albumTitle, written[i].song.albumTitle);
        EXPECT_TRUE(entries[i].song.albumArtist.isNull());
        EXPECT_EQ(entries[i].song.kind, written[i].song.kind);
    }
    EXPECT_EQ(MusicFolderCacheFuzzChecks::failure(m_body).toStdString(), "");
    MusicFolderCache::Contents contents;
    // Reads the file that the read() above left on the disk, so it has to stand before the next
    // read().
    ASSERT_EQ(MusicFolderCache::read(cachePath(), kFolder, contents), Status::Read);
    EXPECT_EQ(contents.version(), MusicFolderCache::kVersion);
    ASSERT_EQ(contents.mountPointCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(contents.mountPoint(i), QByteArrayView(mountPoints()[i].folder));
        EXPECT_EQ(contents.mountPointDevice(i), mountPoints()[i].device);
        EXPECT_EQ(contents.mountPointIndex(mountPoints()[i].folder), i);
    }
    // The number of mount points, here 2, is the answer for "not found". Neither the parent folder
    // nor a mount point without its closing slash counts as one.
    EXPECT_EQ(contents.mountPointIndex("/music/"), 2u);
    EXPECT_EQ(contents.mountPointIndex("/music/a"), 2u);

    // Written for another music folder, it is read all the same, and says for which.
    std::vector<Entry> ofAnother;
    QByteArray another = m_body;
    // Only the folder named at the head changes; the paths of entries and mount points still begin
    // with "/music". The call after it turns this round: unchanged bytes, but another folder asked
    // for.
    another.replace(16, 6, "/muzak");
    ASSERT_EQ(read(another, ofAnother), Status::OtherFolder);
    EXPECT_EQ(ofAnother.size(), written.size());
    EXPECT_EQ(MusicFolderCacheFuzzChecks::failure(another).toStdString(), "");
    ASSERT_EQ(read(m_body, ofAnother, "/muzak"), Status::OtherFolder);

    ASSERT_EQ(read(lastEntryOnly(m_body), entries), Status::Read);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, written.back().path);
    EXPECT_FALSE(entries[0].isSong);
}

// Where a song's title came from is written in the byte after its disc number, which earlier
// builds take for a compilation when it is exactly 1 and ignore otherwise: their reading of a
// file this build writes is as before. A compilation's song is written 1, its title's source
// not told.
TEST(MusicFolderCacheTitleSource, IsWrittenInTheByteEarlierBuildsReadAsCompilationOnlyWhenOne)
{
    using Source = MusicLibraryItem::TitleSource;
    // `byte` is what must stand in the file and `read` the source that comes back. The paths
    // ascend, as the reader demands.
    const struct {
        const char *path;
        bool compilation;
        Source source;
        quint8 byte;
        Source read;
    } cases[] = {
        {"/music/a.mp3", false, Source::Tags, 2, Source::Tags},
        {"/music/b.mp3", false, Source::FileName, 4, Source::FileName},
        {"/music/c.mp3", false, Source::NotKnown, 0, Source::NotKnown},
        {"/music/d.mp3", true, Source::Tags, 1, Source::NotKnown},
        {"/music/e.mp3", true, Source::FileName, 1, Source::NotKnown},
        {"/music/f.mp3", true, Source::NotKnown, 1, Source::NotKnown},
    };
    std::vector<Entry> entries;
    for (const auto &c : cases) {
        entries.push_back(song(c.path, QStringLiteral("Song"), QStringLiteral("Gold")));
        entries.back().song.isCompilation = c.compilation;
        entries.back().song.titleSource = c.source;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("library.cache"));
    ASSERT_TRUE(MusicFolderCache::write(path, kFolder, entries));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    MusicFolderCache::Contents contents;
    ASSERT_EQ(MusicFolderCache::read(path, kFolder, contents), Status::Read);
    ASSERT_EQ(contents.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // No mount points are written here, so the path is first found in its entry. The byte
        // looked at lies 37 bytes after the path's end: 16 for size and time, 1 for the kind, 8
        // for the id and 12 for length, track and disc.
        const auto &c = cases[i];
        SCOPED_TRACE(c.path);
        // Size, time, kind, id, length, track and disc after the path.
        const qsizetype at = bytes.indexOf(c.path) + qsizetype(qstrlen(c.path)) + 8 + 8 + 1 + 8 + 4 + 4 + 4;
        EXPECT_EQ(quint8(bytes.at(at)), c.byte);
        EXPECT_EQ(quint8(bytes.at(at)) == 1, c.compilation) << "as the builds before read it";
        EXPECT_EQ(contents.isCompilation(i), c.compilation);
        EXPECT_EQ(contents.titleSource(i), c.read);
        EXPECT_EQ(contents.titleBytes(i), "Song");
        const MusicLibraryItem read = contents.song(i);
        EXPECT_EQ(read.isCompilation, c.compilation);
        EXPECT_EQ(read.titleSource, c.read);
    }
    EXPECT_EQ(MusicFolderCacheFuzzChecks::failure(bytes.chopped(8)).toStdString(), "");
}

// Each damage is made to break one rule and leave the rest of the layout readable, so that a lost
// check shows as a damage that is read. For "the same mount point twice" one letter turns
// "/music/b/" into "/music/a/", with counts and lengths as they were.
TEST_F(MusicFolderCacheTest, EachDamageWithARightChecksumIsRefused)
{
    const struct {
        const char *name;
        std::function<void(QByteArray &)> damage;
        // Foreign is for a version outside the range that is read, Damaged for everything that
        // does not fit the layout.
        Status status;
    } damages[] = {
        {"a later version", [](QByteArray &b) { setNumber(b, 8, MusicFolderCache::kVersion + 1); }, Status::Foreign},
        {"a version before the oldest read",
         [](QByteArray &b) { setNumber(b, 8, MusicFolderCache::kOldestVersionRead - 1); }, Status::Foreign},
        {"not a library file", [](QByteArray &b) { b[0] = 'X'; }, Status::Damaged},
        {"the folder's text past the end", [](QByteArray &b) { setNumber(b, 12, quint32(b.size())); }, Status::Damaged},
        // Version 2 has no mount points: their count is taken for the count of entries.
        {"version 2 with mount points", [](QByteArray &b) { setNumber(b, 8, 2); }, Status::Damaged},
        {"a mount point more than the file holds",
         [this](QByteArray &b) { setNumber(b, m_mountPointCountAt, 3); }, Status::Damaged},
        {"more mount points than any file this size holds",
         [this](QByteArray &b) { setNumber(b, m_mountPointCountAt, 0xFFFFFFFFu); }, Status::Damaged},
        {"a mount point that is no folder", [this](QByteArray &b) { b[m_firstMountPointAt + 4 + 8] = 'x'; }, Status::Damaged},
        {"an empty mount point",
         [this](QByteArray &b) {
             // The path goes and its count becomes 0, while the eight bytes of the device stay:
             // what follows is still found, and only the emptiness is wrong.
             b.remove(m_firstMountPointAt + 4, 9);
             setNumber(b, m_firstMountPointAt, 0);
         },
         Status::Damaged},
        {"mount points out of order", [this](QByteArray &b) { b[m_firstMountPointAt + 4 + 7] = 'c'; }, Status::Damaged},
        {"the same mount point twice", [this](QByteArray &b) { b[m_secondMountPointAt + 4 + 7] = 'a'; }, Status::Damaged},
        {"one entry more than the file holds", [this](QByteArray &b) { setNumber(b, m_entryCountAt, 6); }, Status::Damaged},
        {"more entries than any file this size holds",
         [this](QByteArray &b) { setNumber(b, m_entryCountAt, 0xFFFFFFFFu); }, Status::Damaged},
        {"one entry fewer than the file holds", [this](QByteArray &b) { setNumber(b, m_entryCountAt, 4); }, Status::Damaged},
        {"a byte after the last entry", [](QByteArray &b) { b += '\0'; }, Status::Damaged},
        // As the first entry: after another, an empty path is out of order too.
        {"an empty path",
         [this](QByteArray &b) {
             // The entry now begins right after the count of entries, so its place is worked out
             // anew; m_notesAt is that of the uncut file.
             b = lastEntryOnly(b);
             const qsizetype pathAt = m_entryCountAt + 4;
             b.remove(pathAt + 4, 18);
             setNumber(b, pathAt, 0);
         },
         Status::Damaged},
        {"an entry of kind 3", [this](QByteArray &b) { b[m_notesKindAt] = 3; }, Status::Damaged},
        {"an entry of kind 0", [this](QByteArray &b) { b[m_notesKindAt] = 0; }, Status::Damaged},
        {"entries out of order",
         [this](QByteArray &b) {
             // Index 9 is the digit after "/music/a/". Swapping both digits keeps the paths
             // different, so only their order is wrong; changing the second alone makes the
             // duplicate of the next case.
             b[m_firstPathAt + 9] = '2';
             b[m_secondPathAt + 9] = '1';
         },
         Status::Damaged},
        {"the same path twice", [this](QByteArray &b) { b[m_secondPathAt + 9] = '1'; }, Status::Damaged},
        {"a text count one byte past the end",
         [this](QByteArray &b) { setNumber(b, m_fourAt, quint32(b.size() - (m_fourAt + 4) + 1)); }, Status::Damaged},
        {"a text count far past the end", [this](QByteArray &b) { setNumber(b, m_fourAt, 0x7FFFFFF0u); }, Status::Damaged},
        {"a repeat that names no text",
         [this](QByteArray &b) { setNumber(b, m_goldRepeatAt, kRepeat | quint32(m_goldAt + 1)); }, Status::Damaged},
        {"a repeat that names a later text",
         [this](QByteArray &b) { setNumber(b, m_goldRepeatAt, kRepeat | quint32(m_silverAt)); }, Status::Damaged},
        {"a repeat of another field's text",
         [this](QByteArray &b) { setNumber(b, m_goldRepeatAt, kRepeat | quint32(m_bandAt)); }, Status::Damaged},
        {"a repeat of the field's full text before its last",
         [this](QByteArray &b) { setNumber(b, m_silverRepeatAt, kRepeat | quint32(m_goldAt)); }, Status::Damaged},
        // Offset 0 holds no text: it stands for "none yet" in the reader.
        {"a repeat of offset 0 before any full text of its field",
         [this](QByteArray &b) { setNumber(b, m_firstAlbumArtistAt, kRepeat); }, Status::Damaged},
        {"cut inside the last song", [this](QByteArray &b) { b.truncate(m_notesAt - 2); }, Status::Damaged},
        {"what the file is and its version only", [](QByteArray &b) { b.truncate(12); }, Status::Damaged},
        {"shorter than the shortest file", [](QByteArray &b) { b.truncate(11); }, Status::Damaged},
    };
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.name);
        QByteArray damaged = m_body;
        damage.damage(damaged);
        // A damage that changes nothing would test nothing, for instance if the byte it writes
        // were already there.
        ASSERT_NE(damaged, m_body);
        std::vector<Entry> entries;
        EXPECT_EQ(read(damaged, entries), damage.status);
        EXPECT_TRUE(entries.empty());
        // The fuzz target's plain reading of the layout refuses it alike.
        EXPECT_EQ(MusicFolderCacheFuzzChecks::failure(damaged).toStdString(), "");
    }
}

// The resident kilobytes of the mapping of this process that holds `address`; -1 when none
// does.
qint64 residentKilobytesOfMappingAt(const void *address)
{
    // The kernel lists each mapping as a line "start-end ..." in hexadecimal, followed by lines of
    // "Name: value", among them Rss in kilobytes.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const auto at = quintptr(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool startRead = false, endRead = false;
        // A mapping's first line has its dash before its first space. Other lines fail this or do
        // not parse as hexadecimal, and so leave `inside` as it is.
        const quintptr start = dash > 0 && dash < space ? line.left(dash).toULongLong(&startRead, 16) : 0;
        const quintptr end = startRead ? line.mid(dash + 1, space - dash - 1).toULongLong(&endRead, 16) : 0;
        if (startRead && endRead)
            inside = at >= start && at < end;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

TEST(MusicFolderCacheLargeFile, ReadsBackAsWrittenAlsoWhereItsPagesWereLetGo)
{
    // Thousands of albums of ten songs: the writer hands the file to the disk in pieces, with
    // texts in full in one piece and their repeats in the next.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Entry> written;
    // The numbers in the paths are padded with zeros so that byte order is the order of the loops:
    // without them "10 Song" would come before "2 Song". Seven albums share an artist, so artists
    // repeat over longer stretches than albums.
    for (int album = 0; album < 3000; ++album) {
        for (int track = 1; track <= 10; ++track) {
            Entry entry = song(QStringLiteral("/music/Artist %1/Album %2/%3 Song.mp3")
                                   .arg(album / 7, 4, 10, QLatin1Char('0'))
                                   .arg(album, 4, 10, QLatin1Char('0'))
                                   .arg(track, 2, 10, QLatin1Char('0'))
                                   .toUtf8(),
                               QStringLiteral("Song %1 of %2").arg(track).arg(album),
                               QStringLiteral("Album \u00e9 %1").arg(album));
            entry.song.artistName = QStringLiteral("Artist %1").arg(album / 7);
            // Every third album has an album artist and the others a null one, so full, repeated
            // and absent texts alternate in one field.
            entry.song.albumArtist = album % 3 == 0 ? QStringLiteral("Various") : QString();
            entry.song.trackNumber = track;
            entry.song.isCompilation = album % 3 == 0;
            written.push_back(entry);
        }
    }
    const QString path = dir.filePath(QStringLiteral("music-folder.library"));
    ASSERT_TRUE(MusicFolderCache::write(path, kFolder, written));
    ASSERT_GT(QFileInfo(path).size(), 2 * 1024 * 1024);

    // An ASSERT in here leaves only the lambda, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test as well. `folder` takes the place of kFolder at the head of each expected path.
    const auto expectAsWritten = [&written](MusicFolderCache::Contents &contents, const QByteArray &folder) {
        ASSERT_EQ(contents.size(), written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            const Entry read = contents.entry(i);
            const Entry &was = written[i];
            ASSERT_EQ(read.path, folder + was.path.mid(kFolder.size())) << i;
            ASSERT_EQ(read.size, was.size) << i;
            ASSERT_EQ(read.modifiedNs, was.modifiedNs) << i;
            ASSERT_TRUE(read.isSong) << i;
            ASSERT_EQ(read.song.persistentID, was.song.persistentID) << i;
            ASSERT_EQ(read.song.totalTime, was.song.totalTime) << i;
            ASSERT_EQ(read.song.trackNumber, was.song.trackNumber) << i;
            ASSERT_EQ(read.song.isCompilation, was.song.isCompilation) << i;
            ASSERT_EQ(read.song.title, was.song.title) << i;
            ASSERT_EQ(read.song.artistName, was.song.artistName) << i;
            ASSERT_EQ(read.song.albumTitle, was.song.albumTitle) << i;
            ASSERT_EQ(read.song.albumArtist, was.song.albumArtist) << i;
            // Qt takes a null and an empty QString for equal, so the line above alone would miss
            // an absent text read back as an empty one.
            ASSERT_EQ(read.song.albumArtist.isNull(), was.song.albumArtist.isNull()) << i;
            ASSERT_EQ(read.song.kind, was.song.kind) << i;
        }
    };
    MusicFolderCache::Contents mapped;
    ASSERT_EQ(MusicFolderCache::read(path, kFolder, mapped), Status::Read);
    ASSERT_NO_FATAL_FAILURE(expectAsWritten(mapped, kFolder));
    // Let go as a pass hands the songs out, then all of it: the process holds none of the
    // file, and what is read again is as written.
    const void *mapping = mapped.path(0).data();
    // The reading before has brought the pages in; without this check, the 0 below could come from
    // pages that were never resident.
    ASSERT_GT(residentKilobytesOfMappingAt(mapping), 1024);
    // Steps of 997 end inside albums, not between them. The last is 29910, so the call after the
    // loop lets go of the remaining 90 songs.
    for (size_t i = 0; i < mapped.size(); i += 997)
        mapped.releaseBefore(i);
    mapped.releaseBefore(mapped.size());
    // 0 and not -1: the mapping is still there, only its pages are gone, and the next reading
    // fetches them from the file.
    EXPECT_EQ(residentKilobytesOfMappingAt(mapping), 0);
    ASSERT_NO_FATAL_FAILURE(expectAsWritten(mapped, kFolder));

    // Moved to another folder, the entries are bytes of their own, which letting go leaves.
    MusicFolderCache::Contents moved;
    const QByteArray elsewhere = QByteArrayLiteral("/elsewhere");
    ASSERT_EQ(MusicFolderCache::read(path, elsewhere, moved), Status::OtherFolder);
    // Until this call the paths are those of the folder the file was written for.
    moved.moveTo(elsewhere);
    moved.releaseBefore(moved.size() / 2);
    moved.releaseBefore(moved.size());
    ASSERT_NO_FATAL_FAILURE(expectAsWritten(moved, elsewhere));
}

} // namespace
