#include "MusicFolderFiles.h"

#include "model/Track.h"
#include "platform/MusicLibrary.h"
#include "platform/UserDefaults.h"
#include "search/LibrarySearchStage.h"
#include "search/LibrarySongList.h"
#include "support/ByteNamedFiles.h"
#include "support/PngBytes.h"
#include "support/TemporaryXdgFolders.h"

#include <QFile>
#include <QImage>
#include <optional>

// Songs of a music folder whose names are not UTF-8 (Latin-1 bytes, as old collections have
// them), loaded as a start of the program loads them: found by a search and by the address a
// player reports, and their artwork read from the file and from beside it.
namespace {

using Tags = SyntheticAudioFiles::Tags;

class MusicFolderByteNamesTest : public MusicFolderFiles
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_xdg.isValid());
        UserDefaults::setStandard(new UserDefaults(m_dir.filePath(QStringLiteral("defaults.plist"))));
        UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music());
    }
    // The defaults are saved now, while their folder is still there.
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    TemporaryXdgFolders m_xdg;
    ByteNamedFiles m_files{QFile::encodeName(music())};
};

TEST_F(MusicFolderByteNamesTest, ASongNamedInLatin1IsFoundAndItsArtworkRead)
{
    // Both songs in a folder named in Latin-1; one holds its picture, the other has the
    // folder's cover beside it.
    m_files.writeTagged("Caf\xe9/\xe9t\xe9 Foxtrot.mp3", SyntheticAudioFiles::silentMpegFrames(10),
                        Tags{QStringLiteral("Summer Foxtrot"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false},
                        pngOfSize({12, 5}));
    m_files.writeTagged("Caf\xe9/\xe9t\xe9 Waltz.wav", SyntheticAudioFiles::silentWav(500),
                        Tags{QStringLiteral("Summer Waltz"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 2, 0, false});
    m_files.write("Caf\xe9/cover.jpg", pngOfSize({8, 8}));
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);

    const std::shared_ptr<const LibrarySongList> list = LibrarySongList::loadFromLibrary();
    ASSERT_EQ(list->size(), 2);
    QList<TrackPtr> tracks;
    QList<AlbumPtr> albums;
    ASSERT_TRUE(LibrarySearchStage::search(*list, QStringLiteral("summer"), LibrarySearchOptions(), tracks, albums));
    EXPECT_EQ(tracks.size(), 2);

    const struct {
        const char *file;
        const char *address; // below the music folder's address
        const char *title;
        QSize artwork;
    } cases[] = {
        {"Caf\xe9/\xe9t\xe9 Foxtrot.mp3", "/Caf%E9/%E9t%E9%20Foxtrot.mp3", "Summer Foxtrot", {12, 5}},
        {"Caf\xe9/\xe9t\xe9 Waltz.wav", "/Caf%e9/%e9t%e9%20Waltz.wav", "Summer Waltz", {8, 8}},
    };
    const QString folderAddress = MusicLibraryItem::fileAddress(root());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const std::optional<qsizetype> song = list->songOfFile(folderAddress + QLatin1String(c.address));
        ASSERT_TRUE(song);
        EXPECT_EQ(list->title(*song), QLatin1String(c.title));
        EXPECT_EQ(list->song(*song).location, MusicLibraryItem::fileAddress(QByteArray(root() + '/' + c.file)));
        EXPECT_EQ(list->artworkImage(*song).size(), c.artwork);
    }
}

} // namespace
