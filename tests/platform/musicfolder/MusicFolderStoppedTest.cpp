#include "MusicFolderFiles.h"

#include "platform/MusicFolderPass.h"
#include "platform/MusicFolderTagReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Tags = SyntheticAudioFiles::Tags;

// A pass stopped part-way (the program quits during a long first read) saves what it read,
// hands out nothing and takes nothing for gone; the next pass reads only what it did not
// reach, and a song moved meanwhile still keeps its id.
class MusicFolderStoppedTest : public MusicFolderFiles
{
protected:
    // One pass, stopped just before it reads its `at`-th file.
    Pass scanStoppedAt(int at) const
    {
        std::stop_source stop;
        int files = 0;
        MusicFolderPass::setBeforeReadHookForTesting([&](const QByteArray &) {
            if (++files == at)
                stop.request_stop();
        });
        const auto unhook = qScopeGuard([] { MusicFolderPass::setBeforeReadHookForTesting({}); });
        return scan(stop.get_token());
    }

    static QHash<QString, quint64> ids(const QList<MusicLibraryItem> &songs)
    {
        QHash<QString, quint64> ids;
        for (const MusicLibraryItem &song : songs)
            ids.insert(song.title, song.persistentID);
        return ids;
    }

    void writeSongs(const QStringList &files)
    {
        for (const QString &file : files)
            writeMp3(file, 10, {QFileInfo(file).completeBaseName(), QStringLiteral("Band"), QStringLiteral("Record"), {}, 0, 0, false});
    }
};

TEST_F(MusicFolderStoppedTest, AFirstReadStoppedKeepsWhatItReadAndTheNextReadsTheRest)
{
    writeSongs({QStringLiteral("A/1.mp3"), QStringLiteral("A/2.mp3"), QStringLiteral("A/3.mp3"), QStringLiteral("B/4.mp3"),
                QStringLiteral("B/5.mp3"), QStringLiteral("B/6.mp3")});
    const Pass stopped = scanStoppedAt(4);
    EXPECT_FALSE(stopped.read);
    EXPECT_TRUE(stopped.songs.isEmpty());
    EXPECT_TRUE(stopped.report.stopped);
    EXPECT_EQ(stopped.report.read, 3);
    EXPECT_EQ(stopped.report.notReached, 3);
    EXPECT_TRUE(stopped.report.cacheWritten);
    std::vector<MusicFolderCache::Entry> saved;
    ASSERT_EQ(readEntries(cachePath(), root(), saved), MusicFolderCache::Status::Read);
    ASSERT_EQ(saved.size(), 3u);

    const Pass next = scan();
    ASSERT_TRUE(next.read) << next.error.toStdString();
    EXPECT_EQ(next.report.fromCache, 3);
    EXPECT_EQ(next.report.read, 3);
    EXPECT_EQ(next.report.removed, 0);
    ASSERT_EQ(next.songs.size(), 6);
    for (const MusicFolderCache::Entry &entry : saved)
        EXPECT_EQ(ids(next.songs).value(entry.song.title), entry.song.persistentID) << entry.song.title.toStdString();
}

TEST_F(MusicFolderStoppedTest, WhatAStoppedPassDidNotReachIsNeitherGoneNorForgotten)
{
    writeSongs({QStringLiteral("A/1.mp3"), QStringLiteral("A/2.mp3"), QStringLiteral("A/3.mp3"), QStringLiteral("B/4.mp3"),
                QStringLiteral("B/5.mp3")});
    ASSERT_EQ(scan().songs.size(), 5);
    // Moved once, so that its id is no longer the one its path derives: only the library
    // file knows it from now on.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("A/3.mp3")), path(QStringLiteral("B/3.mp3"))));
    const Pass known = scan();
    ASSERT_EQ(known.report.moved, 1);
    const QHash<QString, quint64> before = ids(known.songs);

    // Then: 1 is edited, 3 moved again, 5 removed, 6 is new.
    tag(path(QStringLiteral("A/1.mp3")), {QStringLiteral("1"), QStringLiteral("Band"), QStringLiteral("Record (edit)"), {}, 0, 0, false}, 10);
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("B/3.mp3")), path(QStringLiteral("B/3 moved.mp3"))));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("B/5.mp3"))));
    writeSongs({QStringLiteral("C/6.mp3")});
    const QByteArray savedBefore = contents(cachePath());

    // Stopped before the first file: nothing read, nothing gone, the library file as it was.
    const Pass nothingRead = scanStoppedAt(1);
    EXPECT_TRUE(nothingRead.report.stopped);
    EXPECT_EQ(nothingRead.report.read, 0);
    EXPECT_EQ(nothingRead.report.notReached, 3);
    EXPECT_EQ(nothingRead.report.removed, 0);
    EXPECT_FALSE(nothingRead.report.cacheWritten);
    EXPECT_EQ(contents(cachePath()), savedBefore);

    // Stopped after the first: the edit is saved; the moved and removed songs are still
    // known, the new file still new.
    const Pass oneRead = scanStoppedAt(2);
    EXPECT_EQ(oneRead.report.read, 1);
    EXPECT_EQ(oneRead.report.removed, 0);
    EXPECT_EQ(oneRead.report.moved, 0);
    EXPECT_TRUE(oneRead.report.cacheWritten);

    const Pass next = scan();
    ASSERT_TRUE(next.read) << next.error.toStdString();
    EXPECT_EQ(next.report.read, 2);   // the moved file and the new one
    EXPECT_EQ(next.report.moved, 1);
    EXPECT_EQ(next.report.removed, 1); // 5, gone at last (3 moved)
    ASSERT_EQ(next.songs.size(), 5);
    const QHash<QString, quint64> after = ids(next.songs);
    for (const char *title : {"1", "2", "3", "4"})
        EXPECT_EQ(after.value(QLatin1String(title)), before.value(QLatin1String(title))) << title;
    EXPECT_EQ(song(next.songs, QStringLiteral("1")).albumTitle, QStringLiteral("Record (edit)"));
}

TEST_F(MusicFolderStoppedTest, AWalkStoppedBeforeItsEndReadsNothingAndLeavesTheFileAsItWas)
{
    writeSongs({QStringLiteral("A/1.mp3"), QStringLiteral("B/2.mp3")});
    ASSERT_EQ(scan().songs.size(), 2);
    writeSongs({QStringLiteral("C/3.mp3")});
    const QByteArray saved = contents(cachePath());
    std::stop_source stop;
    stop.request_stop();
    const Pass pass = scan(stop.get_token());
    EXPECT_FALSE(pass.read);
    EXPECT_TRUE(pass.report.stopped);
    EXPECT_TRUE(pass.songs.isEmpty());
    EXPECT_EQ(pass.report.read, 0);
    EXPECT_EQ(pass.report.removed, 0);
    EXPECT_FALSE(pass.report.cacheWritten);
    EXPECT_EQ(contents(cachePath()), saved);
}

// The program quits while several files are being read at once: the files given to be read
// before the stop are read to their end and kept, no file after them is begun, and the next
// pass reads only the rest, with the ids the first gave.
TEST_F(MusicFolderStoppedTest, AStopWhileFilesAreBeingReadKeepsThemAndBeginsNoOther)
{
    QStringList files;
    for (int i = 1; i <= 12; ++i)
        files << QStringLiteral("%1/%2.mp3").arg(i <= 6 ? QLatin1Char('A') : QLatin1Char('B')).arg(i, 2, 10, QLatin1Char('0'));
    writeSongs(files);

    // Four threads read, each holding its file until the stop; the stop comes as the pass is
    // about to give the seventh file, once the first four are being read.
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable changed;
    QList<QByteArray> begun;
    int given = 0;
    MusicFolderTagReader::setThreadCountForTesting(4);
    MusicFolderTagReader::setBeforeReadHookForTesting([&](const QByteArray &path) {
        std::unique_lock lock(mutex);
        begun << path;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return stop.stop_requested(); });
    });
    MusicFolderPass::setBeforeReadHookForTesting([&](const QByteArray &) {
        if (++given != 7)
            return;
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return begun.size() == 4; }));
        stop.request_stop();
        changed.notify_all();
    });
    const auto unhook = qScopeGuard([] {
        MusicFolderTagReader::setThreadCountForTesting(0);
        MusicFolderTagReader::setBeforeReadHookForTesting({});
        MusicFolderPass::setBeforeReadHookForTesting({});
    });
    const Pass stopped = scan(stop.get_token());
    EXPECT_FALSE(stopped.read);
    EXPECT_TRUE(stopped.songs.isEmpty());
    EXPECT_EQ(stopped.report.read, 6);
    EXPECT_EQ(stopped.report.notReached, 6);
    EXPECT_EQ(begun.size(), 6);
    std::vector<MusicFolderCache::Entry> saved;
    ASSERT_EQ(readEntries(cachePath(), root(), saved), MusicFolderCache::Status::Read);
    ASSERT_EQ(saved.size(), 6u);
    for (size_t i = 0; i < saved.size(); ++i) {
        // Each file with its own tags.
        EXPECT_TRUE(saved[i].path.endsWith(QFile::encodeName(files[qsizetype(i)]))) << saved[i].path.constData();
        EXPECT_EQ(saved[i].song.title.toStdString(), QFileInfo(files[qsizetype(i)]).completeBaseName().toStdString());
    }

    const Pass next = scan();
    ASSERT_TRUE(next.read) << next.error.toStdString();
    EXPECT_EQ(next.report.fromCache, 6);
    EXPECT_EQ(next.report.read, 6);
    ASSERT_EQ(next.songs.size(), 12);
    for (const MusicFolderCache::Entry &entry : saved)
        EXPECT_EQ(ids(next.songs).value(entry.song.title), entry.song.persistentID) << entry.song.title.toStdString();
}

} // namespace
