#include "MusicFolderFiles.h"

#include "support/LogRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using Tags = SyntheticAudioFiles::Tags;

// Songs moved within the music folder, and the music folder itself moved.
class MusicFolderMovedTest : public MusicFolderFiles
{
protected:
    static QHash<QString, quint64> ids(const Pass &pass)
    {
        QHash<QString, quint64> ids;
        for (const MusicLibraryItem &song : pass.songs)
            ids.insert(song.title, song.persistentID);
        return ids;
    }

    // The one line a pass logs.
    Pass scanLogged(const QString &folder, QString &line) const
    {
        LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);
        const Pass pass = scanFolder(folder);
        const QStringList lines = log.lines();
        EXPECT_EQ(lines.size(), 1);
        line = lines.value(0);
        return pass;
    }
};

Tags tagsOf(const char *title, const char *album, int track)
{
    return {QLatin1String(title), QStringLiteral("Band"), QLatin1String(album), {}, track, 0, false};
}

// Five songs moved to another folder and one converted from FLAC to MP3 (the FLAC file
// removed, an MP3 file with its tags and another length in its place): five moved, one gone.
TEST_F(MusicFolderMovedTest, AMovedSongIsCountedOnceAsMoved)
{
    for (int i = 1; i <= 5; ++i)
        writeMp3(QStringLiteral("Old/%1.mp3").arg(i), 10, tagsOf(QByteArray::number(i).constData(), "Gold", i));
    const QString flac = write(QStringLiteral("Old/6.flac"), SyntheticAudioFiles::silentFlac(1000));
    ASSERT_NO_FATAL_FAILURE(tag(flac, tagsOf("6", "Gold", 6)));
    const Pass first = scan();
    ASSERT_EQ(first.songs.size(), 6);

    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("New"))));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(QFile::rename(path(QStringLiteral("Old/%1.mp3").arg(i)), path(QStringLiteral("New/%1.mp3").arg(i))));
    ASSERT_TRUE(QFile::remove(flac));
    writeMp3(QStringLiteral("Old/6.mp3"), 10, tagsOf("6", "Gold", 6));

    QString line;
    const Pass pass = scanLogged(music(), line);
    ASSERT_TRUE(pass.read) << pass.error.toStdString();
    EXPECT_EQ(pass.report.read, 6);
    EXPECT_EQ(pass.report.moved, 5);
    EXPECT_EQ(pass.report.removed, 1);
    EXPECT_TRUE(line.contains(QLatin1String(": 6 songs (0 from the library file, 6 files read, 5 moved, 1 gone);")))
        << line.toStdString();
    const QHash<QString, quint64> before = ids(first);
    const QHash<QString, quint64> after = ids(pass);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(after.value(QString::number(i)), before.value(QString::number(i))) << i;
}

// The music folder renamed (xdg-user-dirs offers that after a change of language), or the link
// that is the music folder re-pointed to a copy whose files kept their times: the library file
// written for the folder it was serves the one it is. Every song keeps its entry and id, the
// one moved once included (only the library file knows its id), and no file is read again.
TEST_F(MusicFolderMovedTest, ARenamedOrRepointedMusicFolderKeepsItsLibrary)
{
    namespace fs = std::filesystem;
    const QString diskA = m_dir.filePath(QStringLiteral("Disk A/Music"));
    const QString diskB = m_dir.filePath(QStringLiteral("Disk B/Music"));
    const QString renamed = m_dir.filePath(QStringLiteral("Musik"));
    using Make = std::function<void()>;
    const struct {
        const char *name;
        bool linked; // the music folder is a link to Disk A's folder
        Make move;
        QString folder; // the music folder after the move
        QString to;     // its canonical path
    } cases[] = {
        {"renamed", false, [&] { ASSERT_TRUE(QFile::rename(music(), renamed)); }, renamed, renamed},
        {"a link re-pointed to a copy", true,
         [&] {
             // Copied keeping the files' times, as cp -a or rsync -a copy.
             ASSERT_TRUE(QDir().mkpath(QFileInfo(diskB).absolutePath()));
             std::error_code error;
             fs::copy(diskA.toStdString(), diskB.toStdString(), fs::copy_options::recursive, error);
             ASSERT_FALSE(error) << error.message();
             for (const fs::directory_entry &entry : fs::recursive_directory_iterator(diskA.toStdString())) {
                 const fs::path copy = diskB.toStdString() / fs::relative(entry.path(), diskA.toStdString());
                 fs::last_write_time(copy, fs::last_write_time(entry.path()));
             }
             ASSERT_TRUE(QFile::remove(music()));
             ASSERT_EQ(::symlink(QFile::encodeName(diskB).constData(), QFile::encodeName(music()).constData()), 0);
         },
         music(), diskB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &folder : {music(), renamed, m_dir.filePath(QStringLiteral("Disk A")), m_dir.filePath(QStringLiteral("Disk B"))})
            QFileInfo(folder).isSymLink() ? QFile::remove(folder) : QDir(folder).removeRecursively();
        QFile::remove(cachePath());
        if (c.linked) {
            ASSERT_TRUE(QDir().mkpath(diskA));
            ASSERT_EQ(::symlink(QFile::encodeName(diskA).constData(), QFile::encodeName(music()).constData()), 0);
        }
        writeMp3(QStringLiteral("A/1.mp3"), 10, tagsOf("One", "Gold", 1));
        writeMp3(QStringLiteral("A/2.mp3"), 10, tagsOf("Two", "Gold", 2));
        writeMp3(QStringLiteral("B/3.mp3"), 10, tagsOf("Three", "Lead", 1));
        ASSERT_EQ(scan().songs.size(), 3);
        ASSERT_TRUE(QFile::rename(path(QStringLiteral("B/3.mp3")), path(QStringLiteral("B/3 moved.mp3"))));
        const Pass before = scan();
        ASSERT_EQ(before.report.moved, 1);
        const QByteArray from = root();

        ASSERT_NO_FATAL_FAILURE(c.move());
        const QString to = QFileInfo(c.to).canonicalFilePath();
        ASSERT_EQ(QFileInfo(c.folder).canonicalFilePath(), to);
        QString line;
        const Pass pass = scanLogged(c.folder, line);
        ASSERT_TRUE(pass.read) << pass.error.toStdString();
        EXPECT_EQ(pass.report.read, 0);
        EXPECT_EQ(pass.report.fromCache, 3);
        EXPECT_EQ(pass.report.removed, 0);
        EXPECT_FALSE(pass.report.cacheRebuilt);
        EXPECT_TRUE(pass.report.cacheWritten);
        EXPECT_EQ(pass.report.folderMovedFrom, from);
        EXPECT_EQ(ids(pass), ids(before));
        for (const MusicLibraryItem &moved : pass.songs)
            EXPECT_TRUE(moved.localFilePathBytes().startsWith(QByteArray(QFile::encodeName(to) + '/'))) << moved.location.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("; the music folder changed from %1 to %2: the library file's songs at the "
                                                 "same place in it are kept")
                                      .arg(QFile::decodeName(from), to)))
            << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("the library file was unreadable"))) << line.toStdString();

        // Written for the folder it is now, it serves the next start as it is.
        const Pass next = scanLogged(c.folder, line);
        EXPECT_EQ(next.report.fromCache, 3);
        EXPECT_EQ(next.report.read, 0);
        EXPECT_FALSE(next.report.cacheWritten);
        EXPECT_TRUE(next.report.folderMovedFrom.isEmpty());
        EXPECT_FALSE(line.contains(QLatin1String("changed from"))) << line.toStdString();
    }
    QFile::remove(music());
}

} // namespace
