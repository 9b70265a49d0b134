#include "MusicFolderFiles.h"
#include "MusicLibraryStarts.h"

#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySongList.h"
#include "support/LogRecorder.h"
#include "support/PngBytes.h"
#include "support/QtPrinters.h"
#include "support/SyntheticLibrary.h"
#include "support/TemporaryXdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <optional>

// Which library a start reads when a library file lies at its default place in the music
// folder: one copied with the folder from a Mac names files that are not on this computer,
// and must not hide the folder's own songs.
namespace {

using Tags = SyntheticAudioFiles::Tags;

class MusicLibrarySourceTest : public MusicFolderFiles
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xdg.isValid());
        UserDefaults::setStandard(new UserDefaults(m_dir.filePath(QStringLiteral("defaults.plist"))));
        // The desktop's music folder, as xdg-user-dirs names it: the library file's default
        // places are below it.
        QFile dirs(m_xdg.configHome() + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(QDir().mkpath(m_xdg.configHome()));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_MUSIC_DIR=\"" + QFile::encodeName(music()) + "\"\n");
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }


    // A library file of `count` songs as iTunes on a Mac writes it, every song under
    // /Users/anna, but for the song at `hereAt` (counted from 1), which is the music
    // folder's file `here`. Before the songs come `others` radio stations and podcast
    // episodes not downloaded, in turn, at their servers' addresses.
    static QByteArray macLibrary(int count, std::optional<int> hereAt = std::nullopt, const QString &here = {}, int others = 0)
    {
        QList<SyntheticLibrary::Track> tracks;
        for (int i = 1; i <= others; ++i) {
            SyntheticLibrary::Track other;
            other.trackID = 100 + i;
            other.persistentID = 0x7A00000000000000ULL + quint64(i);
            other.podcast = i % 2 == 0;
            other.name = QStringLiteral("%1 %2").arg(other.podcast ? QStringLiteral("Episode") : QStringLiteral("Station")).arg(i);
            other.kind = other.podcast ? QStringLiteral("MPEG audio file") : QStringLiteral("Internet audio stream");
            other.location = other.podcast ? QStringLiteral("https://podcasts.invalid/show/episode-%1.mp3").arg(i)
                                           : QStringLiteral("http://radio.invalid:8000/station-%1").arg(i);
            tracks << other;
        }
        for (int i = 1; i <= count; ++i) {
            SyntheticLibrary::Track track;
            track.trackID = 1000 + i;
            track.persistentID = 0x5A00000000000000ULL + quint64(i);
            track.name = QStringLiteral("Anna Song %1").arg(i);
            track.artist = QStringLiteral("Anna");
            track.album = QStringLiteral("From The Mac");
            track.kind = QStringLiteral("MPEG audio file");
            track.totalTime = 180000;
            track.trackNumber = i;
            track.location = hereAt == i ? QUrl::fromLocalFile(here).toString()
                                         : QStringLiteral("file:///Users/anna/Music/iTunes/iTunes%20Media/Music/Anna/"
                                                          "From%20The%20Mac/%1%20Anna%20Song.mp3")
                                               .arg(i);
            tracks << track;
        }
        return SyntheticLibrary::document(tracks);
    }

    // The first default place of the library file.
    QString defaultLibraryFile() const { return music() + QStringLiteral("/iTunes/iTunes Music Library.xml"); }

    TemporaryXdgFolders m_xdg;
};

TEST_F(MusicLibrarySourceTest, ALibraryFileOfAnotherComputerDoesNotHideTheMusicFolder)
{
    // The music folder's own songs; Morning has no picture of its own, only the folder's cover.
    const QString morning = writeMp3(QStringLiteral("Group/Gold/01.mp3"), 20,
                                     Tags{QStringLiteral("Morning"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false});
    writeMp3(QStringLiteral("Group/Gold/02.mp3"), 20, Tags{QStringLiteral("Noon"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false});
    write(QStringLiteral("Group/Gold/cover.jpg"), pngOfSize({9, 7}));
    const QStringList folderSongs{QStringLiteral("Morning"), QStringLiteral("Noon")};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(defaultLibraryFile()).absolutePath()));

    const QString passedOver = QStringLiteral("Music library: the library file %1 is passed over for the music folder %2: none "
                                              "of the %3 songs it lists first is on this computer (the first is at %4)");
    const struct {
        const char *name;
        int songs;
        std::optional<int> hereAt; // the song whose file is the music folder's Morning
        bool namedInSettings;
        bool fileRead; // else the music folder is
        int others = 0; // radio stations and podcasts before the songs
    } cases[] = {
        {"a Mac's library file at the default place", 120, std::nullopt, false, false},
        {"the same file named in the settings", 120, std::nullopt, true, true},
        {"a file at the default place whose first song is here", 120, 1, false, true},
        {"a file at the default place whose 100th song is the first one here", 120, 100, false, true},
        {"a file at the default place whose songs here come after its first 100", 120, 101, false, false},
        {"a Mac's file of a few songs", 3, std::nullopt, false, false},
        // Only files tell where a library was kept: stations and podcasts are its user's
        // wherever it is, so they are passed over, neither here nor missing.
        {"radio stations and podcasts first, then a song here", 120, 1, false, true, 150},
        {"radio stations and podcasts first, the 100th song the first one here", 120, 100, false, true, 150},
        {"radio stations and podcasts first, then a Mac's songs", 120, std::nullopt, false, false, 150},
        {"radio stations and podcasts only", 0, std::nullopt, false, true, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile library(defaultLibraryFile());
        ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(library.write(macLibrary(c.songs, c.hereAt, morning, c.others)), 0);
        library.close();
        UserDefaults &defaults = UserDefaults::standard();
        if (c.namedInSettings)
            defaults.setString(QLatin1String(MusicLibrary::kLibraryPathKey), defaultLibraryFile());
        else
            defaults.removeObject(QLatin1String(MusicLibrary::kLibraryPathKey));

        QStringList lines;
        const std::shared_ptr<const LibrarySongList> list = loadLogging(lines);
        const QStringList read = titles(*list);
        const QStringList notices = lines.filter(QStringLiteral("Music library: the library file"));
        if (c.fileRead) {
            // The file's songs, and no song of the folder.
            const QStringList songs = read.filter(QStringLiteral("Anna Song"));
            EXPECT_EQ(songs.size(), c.songs) << read.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(songs.mid(0, 1), c.songs > 0 ? QStringList{QStringLiteral("Anna Song 1")} : QStringList());
            EXPECT_FALSE(read.contains(QStringLiteral("Morning")));
            EXPECT_EQ(notices, QStringList());
            continue;
        }
        EXPECT_EQ(read, folderSongs);
        const QString firstLocation = QStringLiteral("file:///Users/anna/Music/iTunes/iTunes%20Media/Music/Anna/From%20The%20Mac/"
                                                     "1%20Anna%20Song.mp3");
        const QString looked = QString::number(std::min(c.songs, 100)); // the locations looked at
        EXPECT_EQ(notices, QStringList{passedOver.arg(defaultLibraryFile(), music(), looked, firstLocation)})
            << lines.join(QLatin1Char('\n')).toStdString();
        // The songs' pictures come from the same source as the songs: a music folder's song
        // shows the cover beside it.
        const qsizetype first = read.indexOf(QStringLiteral("Morning"));
        ASSERT_GE(first, 0);
        EXPECT_EQ(list->artworkImage(first).size(), QSize(9, 7));
    }
}

} // namespace
