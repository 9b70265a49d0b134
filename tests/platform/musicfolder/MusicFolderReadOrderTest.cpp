#include "MusicFolderFiles.h"

#include "platform/MusicFolderPass.h"
#include "platform/MusicFolderTagReader.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Tags = SyntheticAudioFiles::Tags;

// The files of a pass are read on several threads at once and finish in any order; the pass
// takes them back in path order, so that it gives what a read of one file after the other
// gives: the songs in path order, their ids (collisions and moved songs included), the
// report and the library file, byte for byte.
class MusicFolderReadOrderTest : public MusicFolderFiles
{
protected:
    struct Outcome {
        Pass pass;
        QByteArray libraryFile;
    };

    void TearDown() override
    {
        MusicFolderTagReader::setThreadCountForTesting(0);
        MusicFolderTagReader::setBeforeReadHookForTesting({});
        MusicFolderPass::setBeforeReadHookForTesting({});
        MusicFolderPass::setSongsPerBlockForTesting(0);
    }

    // One pass with one reading thread, the files read one after the other in path order.
    Outcome readOneByOne() const
    {
        MusicFolderTagReader::setThreadCountForTesting(1);
        const auto reset = qScopeGuard([] { MusicFolderTagReader::setThreadCountForTesting(0); });
        Outcome outcome{scan(), contents(cachePath())};
        return outcome;
    }

    // One pass of `files` files read on two threads, where of each three files given one
    // after the other the first is read last: it is held until the third is about to be
    // read, which the second thread reaches only once it has read the second. `held` counts
    // the files that were read after the next one so.
    Outcome readOutOfOrder(qsizetype files, int &held) const
    {
        std::mutex mutex;
        std::condition_variable changed;
        QList<QByteArray> given;             // in the order given, by the pass's thread
        QList<QByteArray> reaching;          // files whose read is about to start
        MusicFolderPass::setBeforeReadHookForTesting([&](const QByteArray &path) {
            const std::lock_guard lock(mutex);
            given.append(path);
        });
        MusicFolderTagReader::setThreadCountForTesting(2);
        MusicFolderTagReader::setBeforeReadHookForTesting([&](const QByteArray &path) {
            std::unique_lock lock(mutex);
            reaching.append(path);
            changed.notify_all();
            const qsizetype index = given.indexOf(path);
            if (index % 3 != 0 || index + 2 >= files)
                return;
            if (changed.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return given.size() > index + 2 && reaching.contains(given[index + 2]); }))
                ++held;
        });
        const auto unhook = qScopeGuard([] {
            MusicFolderPass::setBeforeReadHookForTesting({});
            MusicFolderTagReader::setThreadCountForTesting(0);
            MusicFolderTagReader::setBeforeReadHookForTesting({});
        });
        Outcome outcome{scan(), contents(cachePath())};
        return outcome;
    }

    // Everything of a song that a pass gives, as one line.
    static QString described(const MusicLibraryItem &song)
    {
        return QStringList{song.title, song.artistName, song.albumTitle, song.albumArtist, song.kind, song.location,
                           QString::number(song.persistentID, 16), QString::number(song.totalTime),
                           QString::number(song.trackNumber), QString::number(song.discNumber),
                           QString::number(song.isCompilation), QString::number(song.hasPersistentID),
                           QString::number(int(song.mediaKind))}
            .join(QLatin1Char('|'));
    }

    static QStringList described(const Pass &pass)
    {
        QStringList lines;
        for (const MusicLibraryItem &song : pass.songs)
            lines << described(song);
        const MusicFolderLibrary::Report &r = pass.report;
        lines << QStringLiteral("report %1 %2 %3 %4 %5 %6 %7 %8 %9")
                     .arg(r.songs)
                     .arg(r.fromCache)
                     .arg(r.read)
                     .arg(r.moved)
                     .arg(r.removed)
                     .arg(r.kept)
                     .arg(r.notAudio)
                     .arg(r.notReached)
                     .arg(r.cacheWritten);
        return lines;
    }

    // Reads the folder as it is now both ways, from the same library file, and expects the
    // same of both; what the out-of-order read left is kept.
    Pass expectTheSameBothWays()
    {
        const bool hadFile = QFileInfo::exists(cachePath());
        const QByteArray before = contents(cachePath());
        const Outcome oneByOne = readOneByOne();
        EXPECT_TRUE(oneByOne.pass.read) << oneByOne.pass.error.toStdString();
        if (hadFile) {
            QFile file(cachePath());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            EXPECT_EQ(file.write(before), before.size());
        } else {
            EXPECT_TRUE(QFile::remove(cachePath()));
        }
        int held = 0;
        const Outcome outOfOrder = readOutOfOrder(oneByOne.pass.report.read, held);
        // Of each three files, the first was read after the second.
        EXPECT_EQ(held, oneByOne.pass.report.read / 3);
        EXPECT_GT(held, 0);
        EXPECT_EQ(described(outOfOrder.pass), described(oneByOne.pass));
        EXPECT_EQ(outOfOrder.libraryFile, oneByOne.libraryFile);
        EXPECT_FALSE(outOfOrder.libraryFile.isEmpty());
        // In path order.
        QList<QByteArray> paths;
        for (const MusicLibraryItem &song : outOfOrder.pass.songs)
            paths << song.localFilePathBytes();
        EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
        return outOfOrder.pass;
    }

    QString writeSong(const QString &relative, const Tags &tags)
    {
        return relative.endsWith(QLatin1String(".wav")) ? writeWav(relative, 400 + 10 * tags.track, tags)
                                                         : writeMp3(relative, 5 + tags.track, tags);
    }

    static Tags tagsOf(const QString &title, const QString &artist, const QString &album, int track)
    {
        return {title, artist, album, {}, track, 1, false};
    }

    static QByteArray canonical(const QString &path) { return QFile::encodeName(QFileInfo(path).canonicalFilePath()); }
};

TEST_F(MusicFolderReadOrderTest, FilesReadInAnyOrderGiveWhatAReadOfOneAfterTheOtherGives)
{
    // Albums of MP3 and WAV files, a file without tags, a damaged one and an empty one.
    for (int album = 1; album <= 4; ++album) {
        for (int track = 1; track <= 9; ++track) {
            const QString artist = QStringLiteral("Artist %1").arg(album % 2);
            const QString name = QStringLiteral("Artist %1/Album %2/%3 Song.%4").arg(album % 2).arg(album).arg(track).arg(track % 4 == 0 ? QStringLiteral("wav") : QStringLiteral("mp3"));
            writeSong(name, tagsOf(QStringLiteral("Song %1.%2").arg(album).arg(track), artist, QStringLiteral("Album %1").arg(album), track));
        }
    }
    write(QStringLiteral("Loose/untagged.mp3"), SyntheticAudioFiles::silentMpegFrames(7));
    write(QStringLiteral("Loose/damaged.mp3"), QByteArray(2048, 'x'));
    write(QStringLiteral("Loose/empty.mp3"), QByteArray());
    const Pass first = expectTheSameBothWays();
    ASSERT_EQ(first.songs.size(), 37);
    EXPECT_EQ(first.report.notAudio, 1);

    // Then: songs moved (one of them to two places, of which the first in path order keeps
    // its id), songs edited, songs removed, and new songs, one of whose ids the library file
    // already gives another song, as a collision of the hash would.
    const auto idOf = [&first](const QString &title) { return song(first.songs, title).persistentID; };
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Moved"))));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("Artist 1/Album 1/2 Song.mp3")), path(QStringLiteral("Moved/1-2.mp3"))));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("Artist 0/Album 2/5 Song.mp3")), path(QStringLiteral("Moved/2-5.mp3"))));
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("Artist 1/Album 3/7 Song.mp3")), path(QStringLiteral("Moved/a copy.mp3"))));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("Artist 1/Album 3/7 Song.mp3")), path(QStringLiteral("Moved/b copy.mp3"))));
    for (int track : {1, 3, 6})
        tag(path(QStringLiteral("Artist 0/Album 4/%1 Song.mp3").arg(track)),
            tagsOf(QStringLiteral("Edited %1").arg(track), QStringLiteral("Artist 0"), QStringLiteral("Album 4"), track), 10);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Artist 1/Album 1/9 Song.mp3"))));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Artist 0/Album 2/8 Song.wav"))));
    for (int track = 1; track <= 8; ++track)
        writeSong(QStringLiteral("New/%1 New.mp3").arg(track), tagsOf(QStringLiteral("New %1").arg(track), QStringLiteral("Newcomer"), QStringLiteral("Fresh"), track));
    const QByteArray taken = canonical(path(QStringLiteral("New"))) + "/4 New.mp3";
    std::vector<MusicFolderCache::Entry> entries;
    ASSERT_EQ(readEntries(cachePath(), root(), entries), MusicFolderCache::Status::Read);
    const auto kept = std::find_if(entries.begin(), entries.end(), [](const MusicFolderCache::Entry &e) { return e.song.title == QLatin1String("Song 4.2"); });
    ASSERT_NE(kept, entries.end());
    kept->song.persistentID = MusicFolderLibrary::persistentIDForPath(taken);
    ASSERT_TRUE(MusicFolderCache::write(cachePath(), root(), entries));

    const Pass next = expectTheSameBothWays();
    EXPECT_EQ(next.report.moved, 3);
    EXPECT_EQ(next.report.removed, 2);
    EXPECT_EQ(next.report.read, 2 + 2 + 3 + 8);
    EXPECT_EQ(song(next.songs, QStringLiteral("Song 1.2")).persistentID, idOf(QStringLiteral("Song 1.2")));
    EXPECT_EQ(song(next.songs, QStringLiteral("Song 2.5")).persistentID, idOf(QStringLiteral("Song 2.5")));
    EXPECT_EQ(song(next.songs, QStringLiteral("Edited 3")).persistentID, idOf(QStringLiteral("Song 4.3")));
    // The copy first in path order took the moved song's id; the other has its own.
    quint64 aCopy = 0, bCopy = 0;
    for (const MusicLibraryItem &item : next.songs) {
        if (item.localFilePathBytes().endsWith("/Moved/a copy.mp3"))
            aCopy = item.persistentID;
        if (item.localFilePathBytes().endsWith("/Moved/b copy.mp3"))
            bCopy = item.persistentID;
    }
    EXPECT_EQ(aCopy, idOf(QStringLiteral("Song 3.7")));
    EXPECT_EQ(bCopy, MusicFolderLibrary::persistentIDForPath(canonical(path(QStringLiteral("Moved/b copy.mp3")))));
    EXPECT_EQ(song(next.songs, QStringLiteral("Song 4.2")).persistentID, MusicFolderLibrary::persistentIDForPath(taken));
    EXPECT_EQ(song(next.songs, QStringLiteral("New 4")).persistentID, MusicFolderLibrary::persistentIDForPath(taken, 1));
}

TEST_F(MusicFolderReadOrderTest, SongsKeptInBlocksGoneOneByOneAreHandedOutAsFromOne)
{
    // The songs a pass reads are kept in blocks, each let go once the hand-out has passed
    // it. In blocks of two songs, every pass gives what it gives with them all in one block:
    // a first read, and one of new, changed and unchanged files among others that hold no
    // song, so that the hand-out passes blocks between songs of the library file.
    for (int track = 1; track <= 9; ++track)
        writeSong(QStringLiteral("Album/%1 Song.mp3").arg(track),
                  tagsOf(QStringLiteral("Song %1").arg(track), QStringLiteral("Band"), QStringLiteral("Album"), track));
    write(QStringLiteral("Album/4a damaged.mp3"), QByteArray(2048, 'x'));
    write(QStringLiteral("Album/6a untagged.mp3"), SyntheticAudioFiles::silentMpegFrames(7));
    const auto bothWays = [this] {
        const bool hadFile = QFileInfo::exists(cachePath());
        const QByteArray before = contents(cachePath());
        const Outcome inOneBlock = readOneByOne();
        if (hadFile) {
            QFile file(cachePath());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            EXPECT_EQ(file.write(before), before.size());
        } else {
            EXPECT_TRUE(QFile::remove(cachePath()));
        }
        MusicFolderPass::setSongsPerBlockForTesting(2);
        const Outcome inBlocks = readOneByOne();
        MusicFolderPass::setSongsPerBlockForTesting(0);
        EXPECT_EQ(described(inBlocks.pass), described(inOneBlock.pass));
        EXPECT_EQ(inBlocks.libraryFile, inOneBlock.libraryFile);
        return inBlocks.pass;
    };
    const Pass first = bothWays();
    ASSERT_EQ(first.songs.size(), 10);
    EXPECT_EQ(first.report.read, 11);
    for (int track : {2, 5, 8})
        tag(path(QStringLiteral("Album/%1 Song.mp3").arg(track)),
            tagsOf(QStringLiteral("Edited %1").arg(track), QStringLiteral("Band"), QStringLiteral("Album"), track), 10);
    writeSong(QStringLiteral("Album/7a New.mp3"), tagsOf(QStringLiteral("New"), QStringLiteral("Band"), QStringLiteral("Album"), 7));
    const Pass next = bothWays();
    ASSERT_EQ(next.songs.size(), 11);
    EXPECT_EQ(next.report.read, 4);
    EXPECT_EQ(next.report.fromCache, 7);
    for (int track = 1; track <= 9; ++track) {
        const bool edited = track % 3 == 2;
        const QString title = (edited ? QStringLiteral("Edited %1") : QStringLiteral("Song %1")).arg(track);
        EXPECT_EQ(song(next.songs, title).persistentID, song(first.songs, QStringLiteral("Song %1").arg(track)).persistentID)
            << title.toStdString();
    }
}

} // namespace
