#pragma once

#include "FakePlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/MusicLibrary.h"
#include "platform/MusicLibraryItem.h"
#include "players/PlayerApplications.h"
#include "search/LibrarySongList.h"
#include "support/HeldLibraryLoader.h"
#include "support/InstalledLibrary.h"
#include "support/SyntheticLibrary.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <memory>

// The local-library player's tests: a fake MPRIS player under the local player's bus-name
// default and a library of songs whose files lie in the test's temporary folder.

// The folder the library's songs live in: a temporary folder of the running test, so that
// the files a library names can be there or not.
inline QString g_musicFolder;

// A track and an album of the local player, as a search result names them.
inline std::shared_ptr<Track> localTrack(const char *name, const char *album = "Gold", const char *artist = "Group",
                                         int trackNumber = 1)
{
    return Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QString::fromUtf8(name), QString::fromUtf8(album),
                              QString::fromUtf8(artist), 200, false, trackNumber);
}

inline std::shared_ptr<Album> localAlbum(const char *name, const char *artist = "Group")
{
    return Album::iTunesAlbum(QStringLiteral("id"), QString(), QString::fromUtf8(name), QString::fromUtf8(artist),
                              std::nullopt, false);
}

// What a music player's desktop entry names (Audacious 4.2's, among many).
inline const QStringList kAudioTypes{QStringLiteral("audio/mpeg"), QStringLiteral("audio/flac")};

inline QString location(const char *file)
{
    return QUrl::fromLocalFile(g_musicFolder + u'/' + QLatin1String(file)).toString();
}

// Writes the library file at `path` naming `songs`; with `withFiles`, also an (empty) file for
// every song whose location names one on this computer, as a library whose songs are all
// still there.
inline void writeLibraryFile(const QString &path, const QList<SyntheticLibrary::Track> &songs, bool withFiles = true)
{
    for (const SyntheticLibrary::Track &song : songs) {
        const QString address = MusicLibraryItem::localFileAddress(song.location);
        if (!withFiles || address.isNull())
            continue;
        const QString file = QUrl(address).toLocalFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath())) << file.toStdString();
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SyntheticLibrary::document(songs));
    file.close();
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kLibraryPathKey), file.fileName());
}

inline SyntheticLibrary::Track song(int id, quint64 persistentID, const char *name, const char *album, const char *artist,
                             const char *file)
{
    SyntheticLibrary::Track track;
    track.trackID = id;
    track.persistentID = persistentID;
    track.name = QString::fromUtf8(name);
    track.album = QString::fromUtf8(album);
    track.artist = QString::fromUtf8(artist);
    track.kind = QStringLiteral("MPEG audio file");
    track.location = location(file);
    track.totalTime = 200000;
    track.trackNumber = id;
    return track;
}

// The fake player fixture with the songs' folder in its temporary folder.
class LibraryPlayerFixture : public FakePlayerFixture
{
protected:
    void SetUp() override
    {
        FakePlayerFixture::SetUp();
        g_musicFolder = path(QStringLiteral("music"));
    }
    void TearDown() override
    {
        g_musicFolder.clear();
        FakePlayerFixture::TearDown();
    }
};

class ITunesPlayerTest : public LibraryPlayerFixture
{
protected:
    void SetUp() override
    {
        LibraryPlayerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_fake = startPlayer(PlayerApplications::kITunesServiceKey);
        ASSERT_TRUE(m_fake->isReady());
    }

    // A local library of five songs; three of them form the album Gold by Group.
    void writeLibrary()
    {
        writeLibrary({
            song(1, 0x1A2B3C4D5E6F7081ull, "One", "Gold", "Group", "gold-1.mp3"),
            song(2, 0x0000000000000002ull, "Two", "Gold", "Group", "gold-2.mp3"),
            song(3, 0x0000000000000003ull, "Elsewhere", "Silver", "Group", "silver-1.mp3"),
            song(4, 0xF000000000000004ull, "Three", "Gold", "Group", "gold-3.mp3"),
            song(5, 0x0000000000000005ull, "One", "Gold", "Other Artist", "other-1.mp3"),
        });
    }

    void writeLibrary(const QList<SyntheticLibrary::Track> &songs, const QString &name = QStringLiteral("Library.xml"),
                      bool withFiles = true)
    {
        writeLibraryFile(path(name), songs, withFiles);
        m_library.reload();
    }

    // The library of writeLibrary(), read by a loader held until the test lets it go, as
    // while the first read of a large library runs.
    HeldLibraryLoader &writeHeldLibrary()
    {
        writeLibrary();
        m_held = std::make_unique<HeldLibraryLoader>(LibrarySongList::loadFromLibrary());
        m_library.setLoader(m_held->loader());
        return *m_held;
    }

    // What the player had queued before: four entries, two of them next to each other
    // holding the same file, as a previous album play leaves them.
    void queueOldEntries()
    {
        QList<QVariantMap> entries;
        const char *files[] = {"old-a.mp3", "old-b.mp3", "old-b.mp3", "old-c.mp3"};
        for (int i = 0; i < 4; ++i) {
            entries << QVariantMap{
                {Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/fake/Entry%1").arg(i + 1)))},
                {Mpris::kUrlKey, location(files[i])}};
        }
        ASSERT_TRUE(m_fake->setTracks(entries));
    }

    // The files of the player's track list now, in order.
    QStringList queuedFiles() const
    {
        MprisPlayer player(m_fake->busName(), kCallTimeoutMs);
        const QStringList ids =
            Mpris::objectPaths(player.readProperty(Mpris::kTrackListInterface, QStringLiteral("Tracks")));
        QList<QDBusObjectPath> paths;
        for (const QString &id : ids)
            paths << QDBusObjectPath(id);
        const auto reply = player.call(Mpris::kTrackListInterface, QStringLiteral("GetTracksMetadata"),
                                       {QVariant::fromValue(paths)});
        QStringList files;
        if (!reply || reply->isEmpty())
            return {QStringLiteral("<no answer>")};
        for (const QVariant &entry : reply->constFirst().toList())
            files << entry.toMap().value(Mpris::kUrlKey).toString();
        return files;
    }

    std::unique_ptr<FakeMprisPlayer> m_fake;
    InstalledLibrary m_library;
    // Let go before the library goes.
    std::unique_ptr<HeldLibraryLoader> m_held;
};
