// Writes the seed corpus of the music library file's fuzz target into the folder given: library
// files written by MusicFolderCache::write, without their checksum (the target puts it back).
// Between them they hold an album whose texts are repeated, texts absent and empty, entries
// that are no songs, an album's texts written again after another album's, mount points, and
// paths and texts beyond ASCII, some not UTF-8.

#include "platform/MusicFolderCache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using Entry = MusicFolderCache::Entry;

const QByteArray kFolder = QByteArrayLiteral("/home/listener/Music");

struct Texts {
    QString title, artist, album, albumArtist, kind;
};

Entry song(const QByteArray &path, const Texts &texts, qint32 track = 0, quint32 disc = 0, bool compilation = false)
{
    Entry entry;
    entry.path = path;
    entry.size = 4'000'000 + path.size();
    entry.modifiedNs = 1'700'000'000'000'000'000 + qint64(path.size()) * 1'000'000'007;
    entry.isSong = true;
    entry.song.persistentID = qHash(path) | 0x8000'0000'0000'0000ull;
    entry.song.hasPersistentID = true;
    entry.song.totalTime = 180'000 + quint32(track) * 1000;
    entry.song.trackNumber = track;
    entry.song.discNumber = disc;
    entry.song.isCompilation = compilation;
    entry.song.title = texts.title;
    entry.song.artistName = texts.artist;
    entry.song.albumTitle = texts.album;
    entry.song.albumArtist = texts.albumArtist;
    entry.song.kind = texts.kind;
    return entry;
}

Entry other(const QByteArray &path)
{
    Entry entry;
    entry.path = path;
    entry.size = 1234;
    entry.modifiedNs = 1'600'000'000'123'456'789;
    return entry;
}

QByteArray in(const char *relative)
{
    return kFolder + '/' + relative;
}

std::vector<Entry> oneAlbum()
{
    const QString mp3 = QStringLiteral("MPEG audio file");
    std::vector<Entry> entries;
    const char *titles[] = {"Opening", "Second Light", "Interlude", "Long Road", "Closing"};
    for (int i = 0; i < 5; ++i) {
        const QByteArray path = in("Band/Gold/") + QByteArray::number(i + 1) + ".mp3";
        entries.push_back(song(path, {QString::fromLatin1(titles[i]), QStringLiteral("Band"), QStringLiteral("Gold"), QStringLiteral("Band"), mp3}, i + 1, 1));
    }
    entries.push_back(other(in("Band/Gold/cover.jpg")));
    entries.push_back(other(in("Band/Gold/notes.txt")));
    return entries;
}

std::vector<Entry> absentAndEmpty()
{
    return {
        song(in("a.wav"), {QStringLiteral("Only a title"), {}, {}, {}, {}}),
        song(in("b.wav"), {}),
        song(in("c.wav"), {QLatin1String(""), QLatin1String(""), QStringLiteral("Album"), {}, QStringLiteral("WAV audio file")}),
        song(in("d.wav"), {QStringLiteral("After empty"), QLatin1String(""), QStringLiteral("Album"), QLatin1String(""), {}}),
        other(in("e.part")),
        song(in("f.wav"), {{}, {}, QStringLiteral("Album"), {}, QStringLiteral("WAV audio file")}),
    };
}

// Albums that follow one another, one of them in two folders with another between: its texts
// are written again in full after the other's.
std::vector<Entry> severalAlbums()
{
    const QString flac = QStringLiteral("FLAC audio file");
    const QString ogg = QStringLiteral("Ogg Vorbis audio file");
    std::vector<Entry> entries;
    for (int i = 1; i <= 3; ++i)
        entries.push_back(song(in("A/Gold CD1/") + QByteArray::number(i) + ".flac", {QStringLiteral("Gold %1").arg(i), QStringLiteral("Band"), QStringLiteral("Gold"), {}, flac}, i, 1));
    entries.push_back(other(in("A/Gold CD1/folder.png")));
    for (int i = 1; i <= 3; ++i)
        entries.push_back(song(in("A/Gold CD1/silver/") + QByteArray::number(i) + ".ogg", {QStringLiteral("Silver %1").arg(i), QStringLiteral("Other Band"), QStringLiteral("Silver"), QStringLiteral("Other Band"), ogg}, i, 0));
    for (int i = 1; i <= 3; ++i)
        entries.push_back(song(in("A/Gold CD2/") + QByteArray::number(i) + ".flac", {QStringLiteral("Gold %1").arg(i + 3), QStringLiteral("Band"), QStringLiteral("Gold"), {}, flac}, i, 2));
    for (int i = 1; i <= 4; ++i)
        entries.push_back(song(in("Mixed/") + QByteArray::number(i) + ".mp3", {QStringLiteral("Mixed %1").arg(i), QStringLiteral("Artist %1").arg(i % 2), QStringLiteral("Mixed"), QStringLiteral("Various Artists"), QStringLiteral("MPEG audio file")}, -i, 0, true));
    return entries;
}

// Paths with bytes that are not UTF-8 and bytes past 0x7f (sorted as unsigned), texts beyond
// ASCII.
std::vector<Entry> beyondAscii()
{
    return {
        song(in("Caf\xc3\xa9/1.mp3"), {QStringLiteral("Caf\u00e9"), QStringLiteral("\u65e5\u672c"), QStringLiteral("\u00c9t\u00e9"), {}, QStringLiteral("MPEG audio file")}),
        song(in("Caf\xc3\xa9/2.mp3"), {QStringLiteral("\U0001F3B5 Note"), QStringLiteral("\u65e5\u672c"), QStringLiteral("\u00c9t\u00e9"), {}, QStringLiteral("MPEG audio file")}),
        other(in("Latin-1 \xe9t\xe9.txt")),
        song(in("\x7f.mp3"), {QStringLiteral("Delete")}),
        song(in("\x80\xff\xfe.mp3"), {QStringLiteral("Not UTF-8")}),
        song(in("\xff"), {QStringLiteral("\u00ff")}),
    };
}

// Texts longer than the reader keeps (a file of an older build, or one written by another
// program), each seed within the fuzz run's input length: a title whose last kept unit would
// be the first half of a pair, repeated by the next song; an artist of three-byte characters
// past the bound.
std::vector<Entry> longTitle()
{
    const QString pairAtBound = QString(4095, QLatin1Char('t')) + QStringLiteral("\U0001F3B5 and more");
    return {
        song(in("long/1.mp3"), {pairAtBound, QStringLiteral("Band"), QStringLiteral("Long"), {}, QStringLiteral("MPEG audio file")}),
        song(in("long/2.mp3"), {pairAtBound, QStringLiteral("Band"), QStringLiteral("Long"), {}, QStringLiteral("MPEG audio file")}),
    };
}

std::vector<Entry> longWideArtist()
{
    return {song(in("wide.mp3"), {QStringLiteral("Wide"), QString(4200, QChar(0x65e5)), QStringLiteral("Long"), {}, QStringLiteral("MPEG audio file")})};
}

bool pathBefore(const Entry &a, const Entry &b)
{
    return QByteArrayView(a.path) < QByteArrayView(b.path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir scratch;
    if (!folder.mkpath(QStringLiteral(".")) || !scratch.isValid()) {
        std::fprintf(stderr, "cannot make %s or a temporary folder\n", argv[1]);
        return 1;
    }
    auto save = [&](const QString &name, const QByteArray &musicFolder, std::vector<Entry> entries,
                    const std::vector<MusicFolderCache::MountPoint> &mountPoints = {}) {
        std::sort(entries.begin(), entries.end(), pathBefore);
        const QString written = scratch.filePath(name);
        QFile file(written);
        if (!MusicFolderCache::write(written, musicFolder, entries, nullptr, mountPoints) || !file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(written));
            std::exit(1);
        }
        const QByteArray body = file.readAll().chopped(8);
        QFile seed(folder.filePath(name));
        if (!seed.open(QIODevice::WriteOnly | QIODevice::Truncate) || seed.write(body) != body.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(seed.fileName()));
            std::exit(1);
        }
    };
    save(QStringLiteral("empty"), kFolder, {});
    save(QStringLiteral("one-album"), kFolder, oneAlbum());
    save(QStringLiteral("absent-and-empty"), kFolder, absentAndEmpty());
    save(QStringLiteral("several-albums"), kFolder, severalAlbums());
    save(QStringLiteral("beyond-ascii"), kFolder, beyondAscii());
    save(QStringLiteral("long-title"), kFolder, longTitle());
    save(QStringLiteral("long-wide-artist"), kFolder, longWideArtist());
    save(QStringLiteral("mount-points"), kFolder, severalAlbums(),
         {{kFolder + '/', 2049}, {in("A/Gold CD1/silver/"), 64769}, {in("Mixed/"), 43}});
    save(QStringLiteral("folder-not-utf-8"), QByteArrayLiteral("/media/\xe9t\xe9"), {other(QByteArrayLiteral("/media/\xe9t\xe9/x"))});
    return 0;
}
