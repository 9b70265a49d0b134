#include "MusicFolderFiles.h"

#include "platform/AudioFileTags.h"
#include "platform/TagText.h"
#include "platform/MusicFolderCache.h"
#include "support/ByteNamedFiles.h"
#include "support/LogRecorder.h"
#include "support/PngBytes.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>
#include <QtEndian>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/mpegfile.h>
#include <taglib/id3v2tag.h>

namespace {

using Tags = SyntheticAudioFiles::Tags;

QByteArray canonical(const QString &path)
{
    return QFile::encodeName(QFileInfo(path).canonicalFilePath());
}

using MusicFolderLibraryTest = MusicFolderFiles;

TEST_F(MusicFolderLibraryTest, EachAudioFileIsOneSongWithItsTags)
{
    struct Case {
        QString file;
        bool mp3;
        int length; // frames of an MP3, milliseconds of a WAV
        Tags tags;
        QString title; // expected
        QString kind;
        quint32 totalTime;
    };
    const QList<Case> cases{
        {QStringLiteral("Group/Gold/01 First.mp3"), true, 40,
         {QStringLiteral("First"), QStringLiteral("Group"), QStringLiteral("Gold"), QStringLiteral("Various"), 1, 2, true},
         QStringLiteral("First"), QStringLiteral("MPEG audio file"), quint32(SyntheticAudioFiles::mpegLengthMs(40))},
        {QStringLiteral("Group/Gold/02 Second.wav"), false, 1500,
         {QStringLiteral("Second"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false},
         QStringLiteral("Second"), QStringLiteral("WAV audio file"), 1500},
        // No tags: the file name without its extension is the title, the artist and album
        // are those desktop players list such files under.
        {QStringLiteral("Loose Song.final.wav"), false, 700, {}, QStringLiteral("Loose Song.final"),
         QStringLiteral("WAV audio file"), 700},
        // A name that addresses must encode.
        {QStringLiteral("Caf\u00e9 \u65e5\u672c/#1 [live] 100% & more.mp3"), true, 10,
         {QStringLiteral("\u00c9t\u00e9"), QStringLiteral("Bj\u00f6rk"), QStringLiteral("\u0414\u0430"), {}, 7, 1, false},
         QStringLiteral("\u00c9t\u00e9"), QStringLiteral("MPEG audio file"), quint32(SyntheticAudioFiles::mpegLengthMs(10))},
    };
    for (const Case &c : cases)
        c.mp3 ? writeMp3(c.file, c.length, c.tags) : writeWav(c.file, c.length, c.tags);

    const Pass pass = scan();
    ASSERT_TRUE(pass.read) << pass.error.toStdString();
    ASSERT_EQ(pass.songs.size(), cases.size());
    EXPECT_EQ(pass.report.read, cases.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const MusicLibraryItem song = MusicFolderFiles::song(pass.songs, c.title);
        const bool tagged = !c.tags.artist.isEmpty();
        EXPECT_EQ(song.artistName, tagged ? c.tags.artist : QStringLiteral("Unknown Artist"));
        EXPECT_EQ(song.albumTitle, tagged ? c.tags.album : QStringLiteral("Unknown Album"));
        EXPECT_EQ(song.albumArtist.isNull(), c.tags.albumArtist.isEmpty());
        EXPECT_EQ(song.albumArtist, c.tags.albumArtist.isEmpty() ? QString() : c.tags.albumArtist);
        EXPECT_EQ(song.isCompilation, c.tags.compilation);
        EXPECT_EQ(song.trackNumber, c.tags.track);
        EXPECT_EQ(song.discNumber, quint32(c.tags.disc));
        EXPECT_EQ(song.kind, c.kind);
        EXPECT_EQ(song.totalTime, c.totalTime);
        EXPECT_EQ(song.mediaKind, MusicLibraryItem::MediaKind::Song);
        // The location is the canonical file:/// address, the one players are sent.
        const QString file = path(c.file);
        EXPECT_EQ(song.location, QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath()).toString(QUrl::FullyEncoded));
        EXPECT_EQ(song.localFileAddress(), song.location);
        EXPECT_EQ(song.localFilePathBytes(), QFile::encodeName(QFileInfo(file).canonicalFilePath()));
        // The id comes from the canonical path: 64 bits, 16 upper-case hexadecimal digits.
        EXPECT_TRUE(song.hasPersistentID);
        EXPECT_EQ(song.persistentID, MusicFolderLibrary::persistentIDForPath(canonical(file)));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(song.persistentIDString()).hasMatch());
    }
    // Path order, byte-wise.
    for (qsizetype i = 1; i < pass.songs.size(); ++i)
        EXPECT_LT(QUrl(pass.songs[i - 1].location).toEncoded(), QUrl(pass.songs[i].location).toEncoded());

    // The next pass takes every song from the cache, which writes a text the song before
    // also had as a repeat of it: each field comes back as it was read, absent texts absent.
    const Pass cached = scan();
    EXPECT_EQ(cached.report.fromCache, cases.size());
    EXPECT_EQ(cached.report.read, 0);
    ASSERT_EQ(cached.songs.size(), pass.songs.size());
    for (qsizetype i = 0; i < pass.songs.size(); ++i) {
        const MusicLibraryItem &was = pass.songs[i];
        const MusicLibraryItem &is = cached.songs[i];
        SCOPED_TRACE(was.location.toStdString());
        const QString MusicLibraryItem::*texts[] = {&MusicLibraryItem::title, &MusicLibraryItem::artistName,
                                                    &MusicLibraryItem::albumTitle, &MusicLibraryItem::albumArtist,
                                                    &MusicLibraryItem::kind, &MusicLibraryItem::location};
        for (const auto text : texts) {
            EXPECT_EQ(is.*text, was.*text);
            EXPECT_EQ((is.*text).isNull(), (was.*text).isNull());
        }
        EXPECT_EQ(is.persistentID, was.persistentID);
        EXPECT_EQ(is.totalTime, was.totalTime);
        EXPECT_EQ(is.trackNumber, was.trackNumber);
        EXPECT_EQ(is.discNumber, was.discNumber);
        EXPECT_EQ(is.isCompilation, was.isCompilation);
        EXPECT_EQ(is.mediaKind, was.mediaKind);
        EXPECT_TRUE(is.hasPersistentID);
    }
}

TEST_F(MusicFolderLibraryTest, TextsAreCutAtTheBoundOnACharacterBoundary)
{
    const qsizetype bound = TagText::kMaxLength;
    const QString note = QStringLiteral("\U0001F3B5"); // two UTF-16 code units
    const auto run = [](char c, qsizetype count) { return QString(count, QLatin1Char(c)); };
    const struct {
        const char *name;
        QString text;
        QString cut; // expected
    } cases[] = {
        {"a pair across the bound loses both halves", run('a', bound - 1) + note + run('b', 50), run('a', bound - 1)},
        {"one past the bound", run('c', bound + 1), run('c', bound)},
        {"a pair ending at the bound stays whole", run('d', bound - 2) + note, run('d', bound - 2) + note},
        {"a megabyte", run('e', 1 << 20), run('e', bound)},
        {"a text a little past the bound, all beyond ASCII", QString(bound + 3, QChar(0x65E5)), QString(bound, QChar(0x65E5))},
    };
    QString MusicLibraryItem::*const fields[] = {&MusicLibraryItem::title, &MusicLibraryItem::artistName,
                                                 &MusicLibraryItem::albumTitle, &MusicLibraryItem::albumArtist};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(music()).removeRecursively());
        QFile::remove(cachePath());
        // Each text field, in a song of its own whose other texts are short.
        for (int field = 0; field < 4; ++field) {
            Tags tags{QStringLiteral("t%1").arg(field), QStringLiteral("artist"), QStringLiteral("album"),
                      QStringLiteral("album artist"), 1, 0, false};
            QString *texts[] = {&tags.title, &tags.artist, &tags.album, &tags.albumArtist};
            *texts[field] = c.text;
            writeMp3(QStringLiteral("%1.mp3").arg(field), 2, tags);
        }
        // Read from the files, then from the library file.
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "read from the file" : "from the library file");
            const Pass pass = scan();
            EXPECT_EQ(pass.report.read, fromFile ? 4 : 0);
            ASSERT_EQ(pass.songs.size(), 4);
            for (int field = 0; field < 4; ++field) {
                const QString &text = pass.songs[field].*fields[field];
                EXPECT_EQ(text.size(), c.cut.size()) << field;
                EXPECT_TRUE(text == c.cut) << field;
            }
        }
        EXPECT_LT(QFileInfo(cachePath()).size(), 4 * 3 * bound + 4096);

        // A library file an older build wrote holds the texts whole: they are cut as they are
        // read from it.
        std::vector<MusicFolderCache::Entry> entries;
        ASSERT_EQ(readEntries(cachePath(), root(), entries), MusicFolderCache::Status::Read);
        ASSERT_EQ(entries.size(), 4u);
        for (int field = 0; field < 4; ++field)
            entries[size_t(field)].song.*fields[field] = c.text;
        entries[0].song.kind = c.text;
        ASSERT_TRUE(MusicFolderCache::write(cachePath(), root(), entries));
        const Pass old = scan();
        EXPECT_EQ(old.report.fromCache, 4);
        ASSERT_EQ(old.songs.size(), 4);
        for (int field = 0; field < 4; ++field) {
            const QString &text = old.songs[field].*fields[field];
            EXPECT_EQ(text.size(), c.cut.size()) << field;
            EXPECT_TRUE(text == c.cut) << field;
        }
        EXPECT_TRUE(old.songs[0].kind == c.cut);
    }
}

// Two artists in two values, as tag editors write a duet: each name stays whole, joined with
// a comma, not run together into a name that is neither.
TEST_F(MusicFolderLibraryTest, NamesGivenInSeveralValuesAreJoinedWithACommaBetween)
{
    using SyntheticAudioFiles::Field;
    const QString alice = QStringLiteral("Alice Multi");
    const QString bob = QStringLiteral("Bob Multi");
    const QString both = QStringLiteral("Alice Multi, Bob Multi");
    const struct {
        const char *file;
        QByteArray bytes;
        QString title; // expected, as the other three
        QString artist;
        QString album;
        QString albumArtist;
    } cases[] = {
        {"duet.flac",
         SyntheticAudioFiles::commentedFlac({{"TITLE", {QStringLiteral("Duet")}}, {"ARTIST", {alice, bob}},
                                             {"ALBUM", {QStringLiteral("Pairs")}}, {"ALBUMARTIST", {alice, bob}}}, 500),
         QStringLiteral("Duet"), both, QStringLiteral("Pairs"), both},
        // ID3v2.4 frames of two values: the title, and the album artist.
        {"suite.mp3",
         SyntheticAudioFiles::id3v2Frames({{"TIT2", {QStringLiteral("Part One"), QStringLiteral("Part Two")}},
                                           {"TPE1", {alice}}, {"TALB", {QStringLiteral("Suite")}}, {"TPE2", {alice, bob}}})
             + SyntheticAudioFiles::silentMpegFrames(10),
         QStringLiteral("Part One, Part Two"), alice, QStringLiteral("Suite"), both},
        // An empty value adds no comma; a field of only an empty value is absent.
        {"gaps.flac",
         SyntheticAudioFiles::commentedFlac({{"TITLE", {QStringLiteral("Gaps")}}, {"ARTIST", {QString(), bob}},
                                             {"ALBUM", {QStringLiteral("Holes"), QString()}}, {"ALBUMARTIST", {QString()}}}, 500),
         QStringLiteral("Gaps"), bob, QStringLiteral("Holes"), QString()},
        // An ID3v2 tag naming two artists and nothing else, an ID3v1 tag at the end naming the
        // rest: the ID3v1 tag still fills what the ID3v2 tag lacks.
        {"layered.mp3",
         SyntheticAudioFiles::id3v2Frames({{"TPE1", {alice, bob}}}) + SyntheticAudioFiles::silentMpegFrames(10)
             + SyntheticAudioFiles::id3v1Tag("Old Title", "Old Artist", "Old Album"),
         QStringLiteral("Old Title"), both, QStringLiteral("Old Album"), QString()},
    };
    for (const auto &c : cases)
        write(QLatin1String(c.file), c.bytes);

    const Pass pass = scan();
    ASSERT_TRUE(pass.read) << pass.error.toStdString();
    EXPECT_EQ(pass.report.notAudio, 0);
    ASSERT_EQ(pass.songs.size(), qsizetype(std::size(cases)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const MusicLibraryItem song = MusicFolderFiles::song(pass.songs, c.title);
        EXPECT_EQ(song.artistName, c.artist);
        EXPECT_EQ(song.albumTitle, c.album);
        EXPECT_EQ(song.albumArtist, c.albumArtist);
        EXPECT_EQ(song.albumArtist.isNull(), c.albumArtist.isNull());
    }
}

TEST_F(MusicFolderLibraryTest, FilesSortByTheirWholePathAcrossFolders)
{
    // Names that sort around the folder separator: '.' and '-' come before '/', '0' and
    // letters after it, so a folder's files fall between its neighbours' names. The cache
    // refuses paths out of order, so a pass that sorted them otherwise would find its own
    // cache damaged.
    const QStringList files{QStringLiteral("A/B/y.wav"), QStringLiteral("A0.wav"), QStringLiteral("A-b.wav"),
                            QStringLiteral("A/x.wav"), QStringLiteral("AB.wav"), QStringLiteral("A.wav"),
                            QStringLiteral("A/B.wav")};
    for (const QString &file : files)
        writeWav(file, 100, {file, {}, {}, {}, 0, 0, false});
    const Pass first = scan();
    ASSERT_TRUE(first.read);
    QStringList titles;
    for (const MusicLibraryItem &song : first.songs)
        titles << song.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("A-b.wav"), QStringLiteral("A.wav"), QStringLiteral("A/B.wav"),
                                   QStringLiteral("A/B/y.wav"), QStringLiteral("A/x.wav"), QStringLiteral("A0.wav"),
                                   QStringLiteral("AB.wav")}));
    const Pass next = scan();
    EXPECT_FALSE(next.report.cacheRebuilt);
    EXPECT_EQ(next.report.fromCache, files.size());
    EXPECT_EQ(next.report.read, 0);
}

// A file without a title tag whose name is not UTF-8 (Latin-1, as old collections hold):
// its title is the name as the desktop's file manager shows it (GLib's display name, which
// follows G_FILENAME_ENCODING), read from the file or from the library file alike, and its
// address keeps the name's bytes.
TEST_F(MusicFolderLibraryTest, ATitleFromANameThatIsNotUtf8IsTheNameTheDesktopShows)
{
    ASSERT_TRUE(QDir().mkpath(music()));
    const ByteNamedFiles files(root());
    files.write("\xe9t\xe9 Foxtrot.wav", SyntheticAudioFiles::silentWav(200));
    const struct {
        const char *encoding; // G_FILENAME_ENCODING: names are UTF-8 (GLib's default), or not
        QString title;
    } cases[] = {
        {"UTF-8", QStringLiteral("\uFFFDt\uFFFD Foxtrot")},
        {"ISO-8859-1", QStringLiteral("\u00e9t\u00e9 Foxtrot")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        ScopedEnvironment environment;
        environment.set("G_FILENAME_ENCODING", c.encoding);
        // GLib learns the encoding once per thread: each case reads on a thread of its own, a
        // first pass from the file, a second from the library file.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0)
                QFile::remove(cachePath());
            Pass read;
            std::thread([&] { read = scan(); }).join();
            ASSERT_EQ(read.songs.size(), 1);
            EXPECT_EQ(read.report.fromCache, pass);
            EXPECT_EQ(read.songs.front().title, c.title);
            EXPECT_TRUE(read.songs.front().location.endsWith(QLatin1String("/%E9t%E9%20Foxtrot.wav")))
                << read.songs.front().location.toStdString();
        }
    }
}

TEST_F(MusicFolderLibraryTest, AddressesAreThoseQtGivesForEveryCharacter)
{
    // Songs are matched to what players send by address text, so the scanner's own encoding
    // must give exactly the text QUrl gives.
    QString name;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        if (c != u'/')
            name += QChar(c);
    }
    for (const QString &tail : {name, QStringLiteral("\u00e9\u65e5\u672c\U0001F3B5"), QStringLiteral("%41%2F.mp3")}) {
        const QString file = QStringLiteral("/music/a b/") + tail;
        EXPECT_EQ(MusicLibraryItem::fileAddress(QFile::encodeName(file)),
                  QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded))
            << tail.toStdString();
    }
    // A name that is not UTF-8 keeps its bytes, every one beyond ASCII written %XX.
    EXPECT_EQ(MusicLibraryItem::fileAddress(QByteArray("/music/caf\xe9.mp3")), QStringLiteral("file:///music/caf%E9.mp3"));
    QByteArray high("/");
    QString highAddress = QStringLiteral("file:///");
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        high += char(byte);
        highAddress += QStringLiteral("%%1").arg(byte, 2, 16).toUpper();
    }
    EXPECT_EQ(MusicLibraryItem::fileAddress(high), highAddress);
}

TEST_F(MusicFolderLibraryTest, IdsAndTheLibraryFileAreThoseEarlierBuildsMade)
{
    // Ids are kept in the library file and sent over the link, and the library file is read
    // by the next build: neither may change its bytes.
    const struct {
        QByteArray path;
        int attempt;
        quint64 id;
    } ids[] = {
        {"", 0, 0xf52a15e9a9b5e89bull},
        {"/music/a.mp3", 0, 0x9b647f06d39237d4ull},
        {"/music/a.mp3", 1, 0xb10c8bbb26d84a8eull},
        {"/music/a.mp3", 2, 0x2c4ee430aad1efb3ull},
        {"/music/a.mp3", 70000, 0x759fa425a508668full},
        {"/home/u/Music/Caf\xc3\xa9/01 \xe6\x97\xa5.flac", 0, 0x6303e8be9449d564ull},
        {"/m/caf\xe9.mp3", 0, 0x9336a1a6c3272cd0ull},
    };
    for (const auto &c : ids)
        EXPECT_EQ(MusicFolderLibrary::persistentIDForPath(c.path, c.attempt), c.id) << c.path.toHex().constData() << " " << c.attempt;

    std::vector<MusicFolderCache::Entry> entries(3);
    entries[0].path = "/m/a/01 One.mp3";
    entries[0].size = 1234;
    entries[0].modifiedNs = 1700000000123456789;
    entries[0].isSong = true;
    MusicLibraryItem &one = entries[0].song;
    one.persistentID = 0x0123456789ABCDEFull;
    one.totalTime = 215000;
    one.trackNumber = 1;
    one.discNumber = 2;
    one.isCompilation = true;
    one.title = QStringLiteral("One");
    one.artistName = QStringLiteral("Band");
    one.albumTitle = QStringLiteral("Gold");
    one.kind = QStringLiteral("MPEG audio file");
    entries[1].path = "/m/a/02 Caf\xc3\xa9.mp3";
    entries[1].size = 99;
    entries[1].modifiedNs = 5;
    entries[1].isSong = true;
    MusicLibraryItem &two = entries[1].song;
    two.persistentID = 42;
    two.totalTime = 1;
    two.trackNumber = -1;
    two.title = QStringLiteral("Caf\u00e9");
    two.artistName = QStringLiteral("Band");
    two.albumTitle = QStringLiteral("Gold");
    two.albumArtist = QLatin1String("");
    two.kind = QStringLiteral("MPEG audio file");
    entries[2].path = "/m/a/notes.mp3";
    entries[2].size = 7;
    entries[2].modifiedNs = 8;
    const QString file = m_dir.filePath(QStringLiteral("pinned.library"));
    // Version 3: the folder "/m/a/" a mount point of device 8:1.
    ASSERT_TRUE(MusicFolderCache::write(file, "/m", entries, nullptr, {{"/m/a/", 0x801}}));
    EXPECT_EQ(contents(file).toHex(),
              QByteArray("5452564d46430d0a03000000020000002f6d01000000050000002f6d2f612f0108000000000000030000000f0000002f"
                         "6d2f612f3031204f6e652e6d7033d20400000000000015cd853dfe9c971701efcdab8967452301d84703000100000002"
                         "00000001030000004f6e650400000042616e6404000000476f6c64ffffffff0f0000004d50454720617564696f206669"
                         "6c65110000002f6d2f612f303220436166c3a92e6d703363000000000000000500000000000000012a00000000000000"
                         "01000000ffffffff000000000005000000436166c3a96b00008073000080000000007f0000800e0000002f6d2f612f6e"
                         "6f7465732e6d70330700000000000000080000000000000002353d0c8faa9ed089"));
    // The same entries as version 2 wrote them, without mount points: still read, ids and all.
    const QString older = m_dir.filePath(QStringLiteral("version-2.library"));
    {
        QFile version2(older);
        ASSERT_TRUE(version2.open(QIODevice::WriteOnly));
        version2.write(QByteArray::fromHex(
            "5452564d46430d0a02000000020000002f6d030000000f0000002f6d2f612f3031204f6e652e6d7033d2040000000000"
            "0015cd853dfe9c971701efcdab8967452301d8470300010000000200000001030000004f6e650400000042616e640400"
            "0000476f6c64ffffffff0f0000004d50454720617564696f2066696c65110000002f6d2f612f303220436166c3a92e6d"
            "703363000000000000000500000000000000012a0000000000000001000000ffffffff000000000005000000436166c3"
            "a9560000805e000080000000006a0000800e0000002f6d2f612f6e6f7465732e6d703307000000000000000800000000"
            "00000002e102ed0b41df1bd4"));
    }
    for (const QString &written : {file, older}) {
        SCOPED_TRACE(written.toStdString());
        MusicFolderCache::Contents read;
        ASSERT_EQ(MusicFolderCache::read(written, "/m", read), MusicFolderCache::Status::Read);
        EXPECT_EQ(read.version(), written == file ? 3u : 2u);
        EXPECT_EQ(read.mountPointCount(), written == file ? 1u : 0u);
        ASSERT_EQ(read.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const MusicFolderCache::Entry entry = read.entry(i);
            EXPECT_EQ(entry.path, entries[i].path);
            EXPECT_EQ(entry.size, entries[i].size);
            EXPECT_EQ(entry.modifiedNs, entries[i].modifiedNs);
            EXPECT_EQ(entry.song.persistentID, entries[i].song.persistentID);
        }
        const MusicLibraryItem second = read.song(1);
        EXPECT_EQ(second.title, two.title);
        EXPECT_EQ(second.albumArtist, QLatin1String(""));
        EXPECT_FALSE(second.albumArtist.isNull());
        EXPECT_TRUE(read.song(0).albumArtist.isNull());
    }
}

TEST_F(MusicFolderLibraryTest, IdsSurvivePassesTagEditsMovesAndRenames)
{
    const Tags one{QStringLiteral("One"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false};
    const Tags two{QStringLiteral("Two"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false};
    const Tags three{QStringLiteral("Three"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 3, 0, false};
    const Tags four{QStringLiteral("Four"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 4, 0, false};
    const QString onePath = writeMp3(QStringLiteral("Gold/1.mp3"), 10, one);
    const QString twoPath = writeMp3(QStringLiteral("Gold/2.mp3"), 10, two);
    const QString threePath = writeMp3(QStringLiteral("Gold/3.mp3"), 10, three);
    const QString fourPath = writeWav(QStringLiteral("Gold/4.wav"), 300, four);

    const Pass first = scan();
    ASSERT_TRUE(first.read);
    ASSERT_EQ(first.songs.size(), 4);
    EXPECT_TRUE(first.report.cacheWritten);
    const quint64 oneID = song(first.songs, QStringLiteral("One")).persistentID;
    const quint64 twoID = song(first.songs, QStringLiteral("Two")).persistentID;
    const quint64 threeID = song(first.songs, QStringLiteral("Three")).persistentID;

    // Nothing changed: nothing is read, the cache is not written again, the songs are equal.
    const Pass unchanged = scan();
    EXPECT_EQ(unchanged.report.read, 0);
    EXPECT_EQ(unchanged.report.fromCache, 4);
    EXPECT_FALSE(unchanged.report.cacheWritten);
    ASSERT_EQ(unchanged.songs.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(unchanged.songs[i].title, first.songs[i].title);
        EXPECT_EQ(unchanged.songs[i].persistentID, first.songs[i].persistentID);
        EXPECT_EQ(unchanged.songs[i].location, first.songs[i].location);
        EXPECT_EQ(unchanged.songs[i].totalTime, first.songs[i].totalTime);
        EXPECT_EQ(unchanged.songs[i].kind, first.songs[i].kind);
    }

    // A tag edit: the file is read again and keeps its id.
    ASSERT_NO_FATAL_FAILURE(tag(onePath, {QStringLiteral("One (edit)"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false}, 10));
    // A move to another folder, tags and length unchanged: the id goes with it.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Moved"))));
    ASSERT_TRUE(QFile::rename(twoPath, path(QStringLiteral("Moved/two renamed.mp3"))));
    // A rename with a tag edit in the same pass is another song: a new id from its path.
    ASSERT_TRUE(QFile::rename(threePath, path(QStringLiteral("Gold/3b.mp3"))));
    ASSERT_NO_FATAL_FAILURE(tag(path(QStringLiteral("Gold/3b.mp3")), {QStringLiteral("Three b"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 3, 0, false}));
    // A removal.
    ASSERT_TRUE(QFile::remove(fourPath));

    const Pass changed = scan();
    ASSERT_TRUE(changed.read);
    EXPECT_EQ(changed.report.read, 3);
    EXPECT_EQ(changed.report.removed, 2); // the file renamed with an edit, and the one removed
    EXPECT_EQ(changed.report.moved, 1);
    ASSERT_EQ(changed.songs.size(), 3);
    EXPECT_EQ(song(changed.songs, QStringLiteral("One (edit)")).persistentID, oneID);
    const MusicLibraryItem moved = song(changed.songs, QStringLiteral("Two"));
    EXPECT_EQ(moved.persistentID, twoID);
    EXPECT_TRUE(moved.location.endsWith(QLatin1String("/Moved/two%20renamed.mp3"))) << moved.location.toStdString();
    const MusicLibraryItem renamed = song(changed.songs, QStringLiteral("Three b"));
    EXPECT_NE(renamed.persistentID, threeID);
    EXPECT_EQ(renamed.persistentID, MusicFolderLibrary::persistentIDForPath(canonical(path(QStringLiteral("Gold/3b.mp3")))));

    // Without the cache, every id is derived from the path again: the same for every file
    // that was never moved.
    ASSERT_TRUE(QFile::remove(cachePath()));
    const Pass fresh = scan();
    EXPECT_EQ(song(fresh.songs, QStringLiteral("One (edit)")).persistentID, oneID);
    EXPECT_EQ(song(fresh.songs, QStringLiteral("Three b")).persistentID, renamed.persistentID);
}

TEST_F(MusicFolderLibraryTest, TwoFilesNeverShareAnId)
{
    writeMp3(QStringLiteral("a.mp3"), 10, {QStringLiteral("A"), {}, {}, {}, 0, 0, false});
    ASSERT_TRUE(scan().read);
    // Give A, in the cache, the id B's path derives to, as a collision of the hash would.
    const QString bPath = path(QStringLiteral("b.mp3"));
    const quint64 bOwn = MusicFolderLibrary::persistentIDForPath(root() + "/b.mp3");
    std::vector<MusicFolderCache::Entry> entries;
    ASSERT_EQ(readEntries(cachePath(), root(), entries), MusicFolderCache::Status::Read);
    ASSERT_EQ(entries.size(), 1u);
    entries[0].song.persistentID = bOwn;
    ASSERT_TRUE(MusicFolderCache::write(cachePath(), root(), entries));
    writeMp3(QStringLiteral("b.mp3"), 10, {QStringLiteral("B"), {}, {}, {}, 0, 0, false});

    const Pass pass = scan();
    ASSERT_EQ(pass.songs.size(), 2);
    EXPECT_EQ(song(pass.songs, QStringLiteral("A")).persistentID, bOwn);
    const quint64 b = song(pass.songs, QStringLiteral("B")).persistentID;
    EXPECT_NE(b, bOwn);
    EXPECT_EQ(b, MusicFolderLibrary::persistentIDForPath(canonical(bPath), 1));
}

TEST_F(MusicFolderLibraryTest, BadInputIsSkippedCountedAndNeverHangs)
{
    const Tags good{QStringLiteral("Good"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false};
    const QString goodPath = writeMp3(QStringLiteral("good.mp3"), 10, good);
    write(QStringLiteral("damaged.mp3"), QByteArray(4096, 'x'));               // no MPEG frame in it
    write(QStringLiteral("truncated.flac"), QByteArrayLiteral("fLaC\0\0\0"));  // stops in its first block
    write(QStringLiteral("notes.txt"), QByteArrayLiteral("not music"));
    write(QStringLiteral("cover.jpg"), pngOfSize({4, 4}));
    write(QStringLiteral("empty.mp3"), QByteArray());
    write(QStringLiteral(".hidden.mp3"), SyntheticAudioFiles::taggedMp3({QStringLiteral("Hidden"), {}, {}, {}, 0, 0, false}));
    // A name in Latin-1 bytes, which is no UTF-8 (and which Qt's file names cannot spell, so
    // it is removed here, by its bytes).
    struct RemovedByBytes {
        QByteArray name;
        ~RemovedByBytes() { ::unlink(name.constData()); }
    } latin{QFile::encodeName(music()) + "/caf\xe9.mp3"};
    {
        const QByteArray &name = latin.name;
        const QByteArray bytes = SyntheticAudioFiles::taggedMp3({QStringLiteral("Latin"), {}, {}, {}, 0, 0, false});
        FILE *file = ::fopen(name.constData(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(::fwrite(bytes.constData(), 1, size_t(bytes.size()), file), size_t(bytes.size()));
        ::fclose(file);
    }
    const QByteArray root = QFile::encodeName(music());
    const auto at = [&root](const char *name) { return QByteArray(root + '/' + name); };
    ASSERT_EQ(::symlink(".", at("loop").constData()), 0);            // a folder link back up
    ASSERT_EQ(::symlink("good.mp3", at("again.mp3").constData()), 0); // a second link to a song
    ASSERT_EQ(::symlink("gone.mp3", at("dangling.mp3").constData()), 0);
    ASSERT_EQ(::symlink("self.mp3", at("self.mp3").constData()), 0);  // a link to itself
    ASSERT_EQ(::mkfifo(at("pipe.mp3").constData(), 0600), 0);         // opening it would block
    int unreadable = 1; // the dangling link
    struct Unlocked {
        QByteArray folder;
        ~Unlocked() { ::chmod(folder.constData(), 0700); } // so that the temporary folder can go
    } unlocked{at("Locked")};
    if (::geteuid() != 0) {
        // The super-user reads everything: these only count for anyone else.
        writeMp3(QStringLiteral("locked.mp3"), 10, good);
        ASSERT_EQ(::chmod(at("locked.mp3").constData(), 0), 0);
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Locked"))));
        ASSERT_EQ(::chmod(at("Locked").constData(), 0), 0);
        unreadable += 2;
    }

    const Pass pass = scan();
    ASSERT_TRUE(pass.read) << pass.error.toStdString();
    ASSERT_EQ(pass.songs.size(), 2);
    EXPECT_EQ(song(pass.songs, QStringLiteral("Good")).location,
              QUrl::fromLocalFile(QFileInfo(goodPath).canonicalFilePath()).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(song(pass.songs, QStringLiteral("Latin")).location.endsWith(QLatin1String("/caf%E9.mp3")));
    EXPECT_EQ(pass.report.songs, 2);
    EXPECT_EQ(pass.report.notAudio, 2);
    EXPECT_EQ(pass.report.otherFiles, 3); // notes, cover, pipe
    EXPECT_EQ(pass.report.emptyFiles, 1);
    EXPECT_EQ(pass.report.repeats, 3);    // loop, again, self
    EXPECT_EQ(pass.report.unreadable, unreadable);

    // The files that hold no song are not read again while they stay as they are.
    const Pass again = scan();
    EXPECT_EQ(again.report.read, ::geteuid() != 0 ? 1 : 0); // an unreadable file is tried again
    EXPECT_EQ(again.songs.size(), 2);
}

TEST_F(MusicFolderLibraryTest, MissingOrEmptyFolder)
{
    // Missing: an error, and the cache of the last pass is left alone (an unmounted disk).
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cachePath()).absolutePath()));
    {
        QFile cache(cachePath());
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write("kept");
    }
    Pass pass = scan();
    EXPECT_FALSE(pass.read);
    EXPECT_FALSE(pass.error.isEmpty());
    EXPECT_TRUE(pass.songs.isEmpty());
    QFile cache(cachePath());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), QByteArray("kept"));
    cache.close();

    // A file where the folder should be is no folder either.
    {
        QFile notAFolder(music());
        ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(scan().read);
    ASSERT_TRUE(QFile::remove(music()));

    // Empty: read, no songs.
    ASSERT_TRUE(QDir().mkpath(music()));
    pass = scan();
    EXPECT_TRUE(pass.read);
    EXPECT_TRUE(pass.songs.isEmpty());
    EXPECT_TRUE(pass.report.cacheRebuilt); // "kept" was no cache
}

// Without a music folder to read, the user is told which folder and why, once.
TEST_F(MusicFolderLibraryTest, AMissingMusicFolderIsLoggedWithWhy)
{
    const QString away = m_dir.filePath(QStringLiteral("Disk/Music"));
    const struct {
        const char *name;
        std::function<void()> make;
        QString why;
    } cases[] = {
        {"nothing there", [] {}, QStringLiteral("it does not exist")},
        {"a link to a disk that is not there",
         [&] {
             ASSERT_EQ(::symlink(QFile::encodeName(away).constData(), QFile::encodeName(music()).constData()), 0);
         },
         QStringLiteral("it is a link to %1, which is not there (a disk not mounted?)").arg(away)},
        {"a file",
         [&] {
             QFile file(music());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         QStringLiteral("it is not a folder")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(music());
        ASSERT_NO_FATAL_FAILURE(c.make());
        Pass pass;
        QStringList lines;
        {
            LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
            pass = scan();
            lines = log.lines();
        }
        EXPECT_FALSE(pass.read);
        EXPECT_EQ(lines, QStringList{QStringLiteral("Music folder %1: no songs: %2").arg(music(), c.why)});
    }
    QFile::remove(music());
}

TEST_F(MusicFolderLibraryTest, DamagedOrForeignCacheIsRebuilt)
{
    writeMp3(QStringLiteral("A/1.mp3"), 10, {QStringLiteral("One"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false});
    writeMp3(QStringLiteral("A/2.mp3"), 10, {QStringLiteral("Two"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false});
    writeWav(QStringLiteral("B/3.wav"), 200, {QStringLiteral("Three"), QStringLiteral("Other"), QStringLiteral("Lead"), {}, 1, 0, false});
    const Pass first = scan();
    ASSERT_EQ(first.songs.size(), 3);
    QFile file(cachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    QByteArray flipped = good;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    // The version, after the 8 bytes that say what the file is: the cache of a much older or a
    // later build is read anew, not taken for one of this layout.
    auto ofVersion = [&good](quint32 version) {
        QByteArray other = good;
        const quint32 little = qToLittleEndian(version);
        other.replace(8, 4, reinterpret_cast<const char *>(&little), 4);
        return other;
    };

    const struct {
        const char *name;
        QByteArray bytes;
    } damages[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray(5000, '\x7f')},
        {"half", good.left(good.size() / 2)},
        {"one byte short", good.left(good.size() - 1)},
        {"one byte more", good + 'x'},
        {"a flipped bit", flipped},
        {"a version no longer read", ofVersion(MusicFolderCache::kOldestVersionRead - 1)},
        {"a later version", ofVersion(MusicFolderCache::kVersion + 1)},
    };
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage.bytes);
        file.close();
        const Pass pass = scan();
        ASSERT_TRUE(pass.read);
        EXPECT_TRUE(pass.report.cacheRebuilt);
        EXPECT_EQ(pass.report.read, 3);
        ASSERT_EQ(pass.songs.size(), 3);
        for (qsizetype i = 0; i < 3; ++i)
            EXPECT_EQ(pass.songs[i].persistentID, first.songs[i].persistentID);
        // Written anew, it serves the next pass.
        const Pass next = scan();
        EXPECT_FALSE(next.report.cacheRebuilt);
        EXPECT_EQ(next.report.fromCache, 3);
        EXPECT_EQ(next.report.read, 0);
    }
}

TEST_F(MusicFolderLibraryTest, ArtworkIsTheEmbeddedPictureElseOneBesideTheFile)
{
    const QString plain = writeWav(QStringLiteral("Album/plain.wav"), 100, {QStringLiteral("Plain"), {}, {}, {}, 0, 0, false});
    EXPECT_TRUE(MusicFolderLibrary::artworkForFile(QFile::encodeName(plain)).isNull());
    write(QStringLiteral("Album/back.png"), pngOfSize({7, 7}));
    EXPECT_TRUE(MusicFolderLibrary::artworkForFile(QFile::encodeName(plain)).isNull()); // not a cover name
    write(QStringLiteral("Album/Folder.PNG"), pngOfSize({9, 9}));
    EXPECT_EQ(MusicFolderLibrary::artworkForFile(QFile::encodeName(plain)).size(), QSize(9, 9));
    write(QStringLiteral("Album/cover.jpg"), pngOfSize({8, 8})); // "cover" comes before "folder"
    EXPECT_EQ(MusicFolderLibrary::artworkForFile(QFile::encodeName(plain)).size(), QSize(8, 8));

    // A picture in the file itself comes first.
    const QString embedded = writeMp3(QStringLiteral("Album/embedded.mp3"), 10, {QStringLiteral("Embedded"), {}, {}, {}, 0, 0, false});
    {
        TagLib::MPEG::File mp3(QFile::encodeName(embedded).constData());
        auto *picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setMimeType("image/png");
        const QByteArray png = pngOfSize({12, 5});
        picture->setPicture(TagLib::ByteVector(png.constData(), uint(png.size())));
        mp3.ID3v2Tag(true)->addFrame(picture);
        ASSERT_TRUE(mp3.save());
    }
    EXPECT_EQ(MusicFolderLibrary::artworkForFile(QFile::encodeName(embedded)).size(), QSize(12, 5));

    // A cover beside that does not decode is passed over for the next name.
    write(QStringLiteral("Album/cover.jpg"), QByteArray(100, 'x'));
    EXPECT_EQ(MusicFolderLibrary::artworkForFile(QFile::encodeName(plain)).size(), QSize(9, 9));
}

} // namespace
