#include "MusicFolderFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

// Trees whose folders are listed by several threads at once, with every kind of second way
// into a folder or file: each pass must hand out exactly the files the tree holds once, in
// byte-wise path order, with the same repeats counted, however the threads met them.
class MusicFolderWalkTest : public MusicFolderFiles
{
protected:
    // What a tree is expected to list.
    struct Expected {
        QList<QByteArray> songs; // paths below the music folder
        int repeats = 0;
    };

    void song(Expected &expected, const QString &relative)
    {
        write(relative, m_bytes);
        expected.songs << QFile::encodeName(relative);
    }
    // A symbolic link at `relative` holding `target`.
    void symlink(const QString &relative, const QString &target)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0)
            << relative.toStdString();
    }
    // A second name, `relative`, for the file at `existing`.
    void hardLink(const QString &relative, const QString &existing)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        ASSERT_EQ(::link(QFile::encodeName(path(existing)).constData(), QFile::encodeName(path(relative)).constData()), 0)
            << relative.toStdString();
    }

    // The songs of a pass, by their paths below the music folder.
    QList<QByteArray> listed(const Pass &pass) const
    {
        const QByteArray root = QFile::encodeName(QDir(music()).canonicalPath()) + '/';
        QList<QByteArray> paths;
        for (const MusicLibraryItem &item : pass.songs) {
            const QByteArray file = item.localFilePathBytes();
            EXPECT_TRUE(file.startsWith(root)) << file.toStdString();
            paths << file.mid(root.size());
        }
        return paths;
    }

    const QByteArray m_bytes = SyntheticAudioFiles::taggedMp3({QStringLiteral("Song"), {}, {}, {}, 0, 0, false}, 2);
};

TEST_F(MusicFolderWalkTest, EveryTreeShapeListsEachFileOnceInPathOrderOnEveryPass)
{
    using Make = std::function<void(Expected &)>;
    const struct {
        const char *name;
        Make make;
    } shapes[] = {
        {"wide, each folder also reached from its neighbour and the root from itself",
         [this](Expected &e) {
             for (int i = 0; i < 80; ++i) {
                 const QString folder = QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0'));
                 song(e, folder + QStringLiteral("/a.mp3"));
                 song(e, folder + QStringLiteral("/b b.mp3"));
                 if (i > 0) {
                     symlink(folder + QStringLiteral("/previous"), QStringLiteral("../F%1").arg(i - 1, 3, 10, QLatin1Char('0')));
                     ++e.repeats;
                 }
             }
             symlink(QStringLiteral("all"), QStringLiteral("."));
             ++e.repeats;
         }},
        {"deep, each level linked to the one above and the deepest to the top",
         [this](Expected &e) {
             QString folder;
             for (int depth = 0; depth < 120; ++depth) {
                 folder += QStringLiteral("d/");
                 song(e, folder + QStringLiteral("s.mp3"));
                 symlink(folder + QStringLiteral("up"), QStringLiteral(".."));
                 ++e.repeats;
                 // Names around '/' in byte order: "d-" before "d/", "d0" after.
                 if (depth % 10 == 0) {
                     song(e, folder.chopped(1) + QStringLiteral("-.mp3"));
                     song(e, folder.chopped(1) + QStringLiteral("0.mp3"));
                 }
             }
             symlink(folder + QStringLiteral("top"), music());
             ++e.repeats;
         }},
        {"hard links and links to files, across folders",
         [this](Expected &e) {
             // One file under 32 names: the one that sorts first is listed.
             write(QStringLiteral("Z/original.mp3"), m_bytes);
             for (int i = 30; i >= 0; --i)
                 hardLink(QStringLiteral("H%1/n.mp3").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Z/original.mp3"));
             e.songs << "H00/n.mp3";
             e.repeats += 31;
             // A link to a file with more names, and one to a file with one name: both are
             // the file they name.
             symlink(QStringLiteral("A/to-h05.mp3"), QStringLiteral("../H05/n.mp3"));
             song(e, QStringLiteral("B/plain.mp3"));
             symlink(QStringLiteral("A/to-plain.mp3"), QStringLiteral("../B/plain.mp3"));
             symlink(QStringLiteral("C/to-plain.mp3"), QStringLiteral("../B/plain.mp3"));
             e.repeats += 3;
             // A folder link into the linked files.
             symlink(QStringLiteral("Y"), QStringLiteral("H07"));
             ++e.repeats;
         }},
    };
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.name);
        ASSERT_TRUE(QDir(music()).removeRecursively());
        QFile::remove(cachePath());
        Expected expected;
        shape.make(expected);
        ASSERT_FALSE(HasFatalFailure());
        std::sort(expected.songs.begin(), expected.songs.end());

        // Without the cache, twice with it, and without it again.
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(run);
            if (run == 3) {
                ASSERT_TRUE(QFile::remove(cachePath()));
            }
            const Pass pass = scan();
            ASSERT_TRUE(pass.read) << pass.error.toStdString();
            EXPECT_EQ(listed(pass), expected.songs);
            EXPECT_EQ(pass.report.repeats, expected.repeats);
            EXPECT_EQ(pass.report.unreadable, 0);
            EXPECT_EQ(pass.report.otherFiles, 0);
            const bool cached = run == 1 || run == 2;
            EXPECT_EQ(pass.report.fromCache, cached ? expected.songs.size() : 0);
            EXPECT_EQ(pass.report.read, cached ? 0 : expected.songs.size());
        }
    }
}

} // namespace
