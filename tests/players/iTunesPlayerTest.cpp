#include "FakePlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/Alerts.h"
#include "platform/MusicLibrary.h"
#include "platform/MusicLibraryItem.h"
#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/NotificationCenter.h"
#include "players/PlayerApplications.h"
#include "players/PlayerStateNotifier.h"
#include "players/iTunesPlayer.h"
#include "platform/MainThread.h"
#include "support/EventWait.h"
#include "support/HeldLibraryLoader.h"
#include "support/InstalledLibrary.h"
#include "support/LibraryAnswers.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SyntheticLibrary.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <functional>

namespace {

using PlayerApplications::kITunesServiceKey;

const QString kNoTrack = Mpris::kNoTrackPath;

// The folder the library's songs live in: a temporary folder of the running test, so that
// the files a library names can be there or not.
QString g_musicFolder;

QString location(const char *file)
{
    return QUrl::fromLocalFile(g_musicFolder + u'/' + QLatin1String(file)).toString();
}

// Writes the library file at `path` naming `songs`; with `withFiles`, also an (empty) file for
// every song whose location names one on this computer, as a library whose songs are all
// still there.
void writeLibraryFile(const QString &path, const QList<SyntheticLibrary::Track> &songs, bool withFiles = true)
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

SyntheticLibrary::Track song(int id, quint64 persistentID, const char *name, const char *album, const char *artist,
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
        m_fake = startPlayer(kITunesServiceKey);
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

TEST_F(ITunesPlayerTest, UnitsDropTheFraction)
{
    const struct {
        qint64 microseconds;
        qint64 seconds;
    } cases[] = {{12900000, 12}, {241600000, 241}, {999999, 0}, {0, 0}, {61500000, 61}};
    iTunesPlayer player;
    for (const auto &c : cases) {
        ASSERT_TRUE(m_fake->setPositionMicroseconds(c.microseconds));
        QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QStringLiteral("A"),
                                                         QStringLiteral("B"), QStringLiteral("C"));
        metadata.insert(Mpris::kLengthKey, qlonglong(c.microseconds));
        ASSERT_TRUE(m_fake->setMetadata(metadata));
        EXPECT_EQ(player.playerPosition(), std::optional<qint64>(c.seconds)) << c.microseconds;
        EXPECT_EQ(player.trackDuration(), std::optional<qint64>(c.seconds)) << c.microseconds;
    }
}

TEST_F(ITunesPlayerTest, OnlyPlayingGivesPlayStateZero)
{
    iTunesPlayer player;
    EXPECT_EQ(player.type(), MusicPlayerType::iTunes);
    EXPECT_EQ(player.processID(), std::optional<qint32>(qint32(m_fake->processId())));
    for (const char *status : {"Paused", "Stopped"}) {
        ASSERT_TRUE(m_fake->setPlaybackStatus(QLatin1String(status)));
        EXPECT_EQ(player.getPlayState(), 1u) << status;
        EXPECT_FALSE(player.isPlaying()) << status;
    }
    ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
    EXPECT_EQ(player.getPlayState(), 0u);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(ITunesPlayerTest, CurrentTrackIsTheLibrarySongThePlayerPlays)
{
    writeLibrary();
    iTunesPlayer player;
    // A file the library knows: its persistent id.
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/9"), QStringLiteral("One"),
                                                              QStringLiteral("Gold"), QStringLiteral("Group"), 241600000,
                                                              location("gold-1.mp3"))));
    auto track = player.getCurrentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->sourceType(), ItemSourceType::iTunes);
    EXPECT_EQ(track->id(), QStringLiteral("1A2B3C4D5E6F7081"));
    EXPECT_EQ(track->iTunesPlayKey(), QStringLiteral("1A2B3C4D5E6F7081"));
    EXPECT_EQ(track->duration(), 241);
    EXPECT_EQ(track->number(), 1);
    EXPECT_FALSE(track->isExplicit());

    // A file outside the library: the player's own track id.
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/9"), QStringLiteral("Stray"),
                                                              QStringLiteral("Elsewhere"), QStringLiteral("Someone"), 0,
                                                              location("not-in-library.mp3"))));
    track = player.getCurrentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->id(), QStringLiteral("/org/fake/track/9"));
    EXPECT_EQ(track->name(), QStringLiteral("Stray"));
}

TEST_F(ITunesPlayerTest, CurrentTrackReadsTheLoadedLibraryNeverTheFile)
{
    writeLibrary();
    // The file changes on disk after the load: the library of the run stays the one loaded,
    // and nothing reads the file again for the current track.
    QFile file(path(QStringLiteral("Library.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SyntheticLibrary::document({song(1, 0x77, "One", "Gold", "Group", "gold-1.mp3")}));
    file.close();
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/9"), QStringLiteral("One"),
                                                              QStringLiteral("Gold"), QStringLiteral("Group"), 241600000,
                                                              location("gold-1.mp3"))));
    iTunesPlayer player;
    auto track = player.getCurrentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->id(), QStringLiteral("1A2B3C4D5E6F7081"));

    // While the library has not been loaded, the read does not load it: the player's own id.
    {
        InstalledLibrary notLoaded;
        track = player.getCurrentTrack();
        ASSERT_TRUE(track);
        EXPECT_EQ(track->id(), QStringLiteral("/org/fake/track/9"));
    }
    EXPECT_EQ(player.getCurrentTrack()->id(), QStringLiteral("1A2B3C4D5E6F7081"));
}

TEST_F(ITunesPlayerTest, LibraryLocationsAndPlayerAddressesMatchWhateverTheirSpelling)
{
    // Library files name every file "file://localhost/..." and percent-encode; players send
    // "file:///..." in their own encoding.
    const struct {
        const char *libraryLocation;
        const char *playerAddress;
        bool same;
    } cases[] = {
        {"file://localhost/srv/music/Caf%C3%A9%20Song.mp3", "file:///srv/music/Caf\u00e9 Song.mp3", true},
        {"file://localhost/srv/music/one.mp3", "file:///srv/music/one.mp3", true},
        {"file:///srv/music/a%2Db.mp3", "file:///srv/music/a-b.mp3", true},
        {"file:///srv/music/one.mp3", "file://localhost/srv/music/one.mp3", true},
        {"file://localhost/srv/music/one.mp3", "file:///srv/music/two.mp3", false},
        {"file://otherhost/srv/music/one.mp3", "file:///srv/music/one.mp3", false},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.libraryLocation);
        SyntheticLibrary::Track known = song(1, 0x1A2B3C4D5E6F7081ull, "One", "Gold", "Group", "unused.mp3");
        known.location = QString::fromUtf8(c.libraryLocation);
        writeLibrary({known}, QStringLiteral("Library-%1.xml").arg(++round));
        ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/9"),
                                                                  QStringLiteral("One"), QStringLiteral("Gold"),
                                                                  QStringLiteral("Group"), 0,
                                                                  QString::fromUtf8(c.playerAddress))));
        iTunesPlayer player;
        const auto track = player.getCurrentTrack();
        ASSERT_TRUE(track);
        EXPECT_EQ(track->id(), c.same ? QStringLiteral("1A2B3C4D5E6F7081") : QStringLiteral("/org/fake/track/9"));
    }
}

TEST_F(ITunesPlayerTest, SongsAreSentAsTheCanonicalAddressOfTheirLocalFile)
{
    // Library location -> the address the player is asked to open; nullptr: the song names
    // no local file, or its file is not there, is not sent, and a track play shows the
    // not-found alert. "{music}" stands for the songs' folder.
    const struct {
        const char *libraryLocation;
        const char *sent;
        bool fileMissing = false;
    } cases[] = {
        {"file://localhost{music}/one.mp3", "file://{music}/one.mp3"},
        {"file://LocalHost{music}/one.mp3", "file://{music}/one.mp3"},
        {"file://{music}/one.mp3", "file://{music}/one.mp3"},
        {"file://localhost{music}/My%20Music/Caf%C3%A9%20Song.mp3", "file://{music}/My%20Music/Caf%C3%A9%20Song.mp3"},
        {"file://{music}/My Music/Caf\u00e9 Song.mp3", "file://{music}/My%20Music/Caf%C3%A9%20Song.mp3"},
        {"file://localhost{music}/%E9%9F%B3%E6%A5%BD%20%231.mp3", "file://{music}/%E9%9F%B3%E6%A5%BD%20%231.mp3"},
        {"file://localhost{music}/../music/one.mp3", "file://{music}/one.mp3"},
        {"file://otherhost{music}/one.mp3", nullptr},
        {"http://127.0.0.1/music/one.mp3", nullptr},
        {"file:music/one.mp3", nullptr},
        {"", nullptr},
        // Moved or deleted since the library was written: mpv would fail to open it and stay
        // paused on what it played before.
        {"file://localhost{music}/gone.mp3", nullptr, true},
        {"file://{music}/My%20Music/gone%20too.mp3", nullptr, true},
    };
    const auto inMusic = [this](const char *text) {
        return QString::fromUtf8(text).replace(QStringLiteral("{music}"), path(QStringLiteral("music")));
    };
    int round = 0;
    for (const bool editableQueue : {true, false}) {
        ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), editableQueue));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.libraryLocation) + (editableQueue ? " (queue)" : " (open)"));
            SyntheticLibrary::Track only = song(1, 0x1A2B3C4D5E6F7081ull, "One", "Gold", "Group", "unused.mp3");
            only.location = inMusic(c.libraryLocation);
            writeLibrary({only}, QStringLiteral("Library-%1.xml").arg(++round), !c.fileMissing);
            ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Stopped")));
            RecordingAlertPresenter alerts;
            iTunesPlayer player;
            ASSERT_TRUE(m_fake->clearCalls());
            const QStringList openedBefore = m_fake->openedAddresses();

            player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("One"),
                                                QStringLiteral("Gold"), QStringLiteral("Group"), 200, false, 1));
            ASSERT_TRUE(awaitLibraryAnswers());
            const QStringList opened = m_fake->openedAddresses().mid(openedBefore.size());
            if (!c.sent) {
                EXPECT_EQ(opened, QStringList());
                EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
                EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.")).isEmpty());
                ASSERT_EQ(alerts.count(), 1);
                EXPECT_EQ(alerts.last().title, QStringLiteral("Track not found"));
                // An album of such songs asks for nothing either, and raises no alert.
                player.playAlbum(Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Gold"),
                                                    QStringLiteral("Group"), std::nullopt, false));
                ASSERT_TRUE(awaitLibraryAnswers());
                EXPECT_EQ(m_fake->openedAddresses().size(), openedBefore.size());
                EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
                EXPECT_EQ(alerts.count(), 1);
                continue;
            }
            EXPECT_EQ(opened, QStringList{inMusic(c.sent)});
            EXPECT_EQ(alerts.count(), 0);
            // The player could open it: it plays that file, and knows it as the library song.
            MprisPlayer check(m_fake->busName(), kCallTimeoutMs);
            EXPECT_EQ(check.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
                      QStringLiteral("Playing"));
            ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/9"),
                                                                      QStringLiteral("One"), QStringLiteral("Gold"),
                                                                      QStringLiteral("Group"), 0, inMusic(c.sent))));
            const auto track = player.getCurrentTrack();
            ASSERT_TRUE(track);
            EXPECT_EQ(track->id(), QStringLiteral("1A2B3C4D5E6F7081"));
        }
    }
}

TEST_F(ITunesPlayerTest, TheFakeRefusesTheLibraryFormAsMpvDoes)
{
    // What the songs above are kept from: a player that cannot open "file://localhost/..."
    // drops what it played and stays stopped.
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QStringLiteral("A"),
                                                              QStringLiteral("B"), QStringLiteral("C"))));
    ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
    MprisPlayer player(m_fake->busName(), kCallTimeoutMs);
    player.send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {QStringLiteral("file://localhost/srv/music/one.mp3")});
    player.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
    EXPECT_EQ(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
              QStringLiteral("Stopped"));
    EXPECT_TRUE(player.metadata().isEmpty());
    EXPECT_EQ(m_fake->openedAddresses(), QStringList{QStringLiteral("file://localhost/srv/music/one.mp3")});

    player.send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {QStringLiteral("file:///srv/music/one.mp3")});
    EXPECT_EQ(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
              QStringLiteral("Playing"));
    EXPECT_EQ(Mpris::text(player.metadata(), Mpris::kUrlKey), QStringLiteral("file:///srv/music/one.mp3"));
}

TEST_F(ITunesPlayerTest, ATrackWithoutATitleFallsBackToTheAnnouncedOne)
{
    iTunesPlayer player;
    QVariantMap partial = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/3"), QStringLiteral("Song"),
                                                    QStringLiteral("Record"), QStringLiteral("Group"));
    partial.remove(Mpris::kTitleKey);
    ASSERT_TRUE(m_fake->setMetadata(partial));
    EXPECT_FALSE(player.getCurrentTrack()); // nothing announced yet

    player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification,
                         {{QStringLiteral("Name"), QStringLiteral("Radio Song")},
                          {QStringLiteral("Album"), QStringLiteral("Live")},
                          {QStringLiteral("Artist"), QStringLiteral("Band")}}});
    const auto announced = player.currentTrack();
    ASSERT_TRUE(announced);
    EXPECT_EQ(player.getCurrentTrack(), announced);

    // A complete track from the player wins over the announced one.
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/3"), QStringLiteral("Song"),
                                                              QStringLiteral("Record"), QStringLiteral("Group"))));
    const auto fromPlayer = player.getCurrentTrack();
    ASSERT_TRUE(fromPlayer);
    EXPECT_EQ(fromPlayer->id(), QStringLiteral("/org/fake/track/3"));
    EXPECT_EQ(fromPlayer->name(), QStringLiteral("Song"));
}

class ITunesAnnouncementTest : public FakePlayerFixture
{
protected:
    void SetUp() override
    {
        FakePlayerFixture::SetUp();
        if (!IsSkipped())
            aimAtAbsentPlayer(kITunesServiceKey); // only the announcement is looked at
    }
};

TEST_F(ITunesAnnouncementTest, KeepsAnAnnouncedSongOnlyWhenAllThreeFieldsAreTexts)
{
    const QVariantMap valid{{QStringLiteral("Name"), QStringLiteral("Song")},
                            {QStringLiteral("Album"), QStringLiteral("Record")},
                            {QStringLiteral("Artist"), QStringLiteral("Group")}};
    const struct {
        const char *key;
        QVariant value; // invalid: the key is missing
    } ignored[] = {
        {"Artist", QVariant(12)},
        {"Artist", QVariant()},
        {"Name", QVariant()},
        {"Album", QVariant(QStringList{QStringLiteral("Record")})},
        {"Name", QVariant(true)},
    };
    for (const auto &c : ignored) {
        QVariantMap info = valid;
        if (c.value.isValid())
            info.insert(QLatin1String(c.key), c.value);
        else
            info.remove(QLatin1String(c.key));
        iTunesPlayer player;
        player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification, info});
        EXPECT_FALSE(player.currentTrack()) << c.key;
        player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification, valid});
        const auto kept = player.currentTrack();
        ASSERT_TRUE(kept);
        player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification, info});
        EXPECT_EQ(player.currentTrack(), kept) << c.key;
    }

    iTunesPlayer player;
    player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification, valid});
    const auto first = player.currentTrack();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sourceType(), ItemSourceType::AppleMusic);
    EXPECT_TRUE(first->id().isEmpty());
    EXPECT_EQ(first->name(), QStringLiteral("Song"));
    EXPECT_EQ(first->albumName(), QStringLiteral("Record"));
    EXPECT_EQ(first->artistName(), QStringLiteral("Group"));
    EXPECT_EQ(first->duration(), 1);
    EXPECT_EQ(first->number(), 1);
    // The same song again: a new, equal track.
    player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification, valid});
    EXPECT_NE(player.currentTrack(), first);
    EXPECT_TRUE(*player.currentTrack() == *first);
}

TEST_F(ITunesPlayerTest, PlayerSignalsBecomePlayerInfoNotificationsWithTheirTypesKept)
{
    PlayerStateNotifier notifier;
    notifier.start();
    NotificationRecorder recorder({PlayerStateNotifier::kITunesPlayerInfoNotification});
    iTunesPlayer player;

    QVariantMap wrong = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QStringLiteral("Song"),
                                                  QStringLiteral("Record"), QStringLiteral("Group"));
    wrong.insert(Mpris::kArtistKey, 42);
    ASSERT_TRUE(m_fake->setMetadata(wrong));
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 1));
    QVariantMap info = recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification);
    EXPECT_EQ(info.value(QStringLiteral("Artist")).metaType().id(), QMetaType::Int);
    player.trackChanged(recorder.notifications().last());
    EXPECT_FALSE(player.currentTrack());

    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/2"), QStringLiteral("Next Song"),
                                                              QStringLiteral("Record"), QStringLiteral("Group"))));
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 2));
    player.trackChanged(recorder.notifications().last());
    ASSERT_TRUE(player.currentTrack());
    EXPECT_EQ(player.currentTrack()->name(), QStringLiteral("Next Song"));

    ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 3));
    info = recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification);
    EXPECT_EQ(info.value(QStringLiteral("Player State")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(info.value(QStringLiteral("Name")).toString(), QStringLiteral("Next Song"));

    // The player quits: one last announcement, stopped.
    m_fake.reset();
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 4));
    EXPECT_EQ(recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification),
              (QVariantMap{{QStringLiteral("Player State"), QStringLiteral("Stopped")}}));
}

TEST_F(ITunesPlayerTest, PlayingAnAlbumReplacesTheQueueWithItsLibrarySongsOnce)
{
    writeLibrary();
    queueOldEntries();
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());

    // The library's own comparison ignores case.
    player.playAlbum(Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("gold"), QStringLiteral("GROUP"),
                                        std::nullopt, false));
    ASSERT_TRUE(awaitLibraryAnswers());

    QStringList edits = m_fake->calls();
    edits.removeIf([](const QString &call) { return call.startsWith(QLatin1String("Properties.Get")); });
    EXPECT_EQ(edits, (QStringList{
                         QStringLiteral("TrackList.RemoveTrack(/org/fake/Entry4)"),
                         QStringLiteral("TrackList.RemoveTrack(/org/fake/Entry3)"),
                         QStringLiteral("TrackList.RemoveTrack(/org/fake/Entry2)"),
                         QStringLiteral("TrackList.RemoveTrack(/org/fake/Entry1)"),
                         QStringLiteral("TrackList.AddTrack(%1, %2, false)").arg(location("gold-3.mp3"), kNoTrack),
                         QStringLiteral("TrackList.AddTrack(%1, %2, false)").arg(location("gold-2.mp3"), kNoTrack),
                         QStringLiteral("TrackList.AddTrack(%1, %2, true)").arg(location("gold-1.mp3"), kNoTrack),
                         QStringLiteral("Properties.Set(Player, LoopStatus, None)"),
                         QStringLiteral("Player.Play()"),
                     }))
        << qPrintable(m_fake->calls().join(u'\n'));
    EXPECT_EQ(queuedFiles(), (QStringList{location("gold-1.mp3"), location("gold-2.mp3"), location("gold-3.mp3")}));
    // Play-once: looping off, and the first song current and playing.
    MprisPlayer check(m_fake->busName(), kCallTimeoutMs);
    EXPECT_EQ(check.readProperty(Mpris::kPlayerInterface, QStringLiteral("LoopStatus")).toString(), QStringLiteral("None"));
    EXPECT_EQ(Mpris::text(check.metadata(), Mpris::kUrlKey), location("gold-1.mp3"));
    EXPECT_EQ(check.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
              QStringLiteral("Playing"));
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(ITunesPlayerTest, AnAlbumWithoutSongsEmptiesTheQueueAndPlaysNothing)
{
    writeLibrary();
    queueOldEntries();
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());

    player.playAlbum(Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Bronze"), QStringLiteral("Group"),
                                        std::nullopt, false));
    ASSERT_TRUE(awaitLibraryAnswers());

    EXPECT_EQ(queuedFiles(), QStringList());
    EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.AddTrack")).isEmpty());
    EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(ITunesPlayerTest, PlayingATrackPlaysEveryMatchingSong)
{
    writeLibrary();
    queueOldEntries();
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("two"),
                                        QStringLiteral("GOLD"), QStringLiteral("group"), 200, false, 2));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(queuedFiles(), QStringList{location("gold-2.mp3")});
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Play()")});
    EXPECT_EQ(alerts.count(), 0);

    // The same song twice in the library (a copy in another file): both are queued, in
    // library order, the first one current.
    writeLibrary({song(1, 11, "Two", "Gold", "Group", "gold-2.mp3"), song(2, 12, "Two", "Gold", "Other", "x.mp3"),
                  song(3, 13, "Two", "Gold", "Group", "gold-2-copy.mp3")},
                 QStringLiteral("Copies.xml"));
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Two"),
                                        QStringLiteral("Gold"), QStringLiteral("Group"), 200, false, 2));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(queuedFiles(), (QStringList{location("gold-2.mp3"), location("gold-2-copy.mp3")}));
    EXPECT_EQ(Mpris::text(MprisPlayer(m_fake->busName(), kCallTimeoutMs).metadata(), Mpris::kUrlKey),
              location("gold-2.mp3"));
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(ITunesPlayerTest, ATrackNotInTheLibraryRaisesTheAlertAndLeavesTheQueue)
{
    writeLibrary();
    queueOldEntries();
    // The user has not pressed OK yet: the request has returned all the same, with the alert
    // still open (a modal alert would have kept the request, and any link message behind it,
    // waiting for the click).
    RecordingAlertPresenter alerts;
    alerts.setHolding(true);
    iTunesPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());

    // Title and album match, the artist does not.
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("One"),
                                        QStringLiteral("Gold"), QStringLiteral("Nobody"), 200, false, 1));
    ASSERT_TRUE(awaitLibraryAnswers());

    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.heldCount(), 1);
    EXPECT_EQ(alerts.last().title, QStringLiteral("Track not found"));
    EXPECT_EQ(alerts.last().message,
              QStringLiteral("The selected track doesn't appear to be in your local music library."));
    EXPECT_EQ(alerts.last().buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(alerts.last().style, Alert::Style::Warning);
    EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.")).isEmpty());
    EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
    EXPECT_EQ(queuedFiles().size(), 4);
}

std::shared_ptr<Track> localTrack(const char *name, const char *album = "Gold", const char *artist = "Group")
{
    return Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QString::fromUtf8(name), QString::fromUtf8(album),
                              QString::fromUtf8(artist), 200, false, 1);
}

std::shared_ptr<Album> localAlbum(const char *name, const char *artist = "Group")
{
    return Album::iTunesAlbum(QStringLiteral("id"), QString(), QString::fromUtf8(name), QString::fromUtf8(artist),
                              std::nullopt, false);
}

// The first read of a large library takes a minute and more. A play request made meanwhile
// returns at once and the main thread goes on; the songs play, or the track is reported
// missing, once the list has come.
TEST_F(ITunesPlayerTest, APlayRequestWaitsForTheLibraryWithoutHoldingUpTheMainThread)
{
    const struct {
        const char *name;
        std::function<void(iTunesPlayer &)> play;
        QStringList queued; // empty: nothing plays, the track is reported missing
    } cases[] = {
        {"track", [](iTunesPlayer &player) { player.playTrack(localTrack("two", "GOLD")); }, {location("gold-2.mp3")}},
        {"album",
         [](iTunesPlayer &player) { player.playAlbum(localAlbum("Gold")); },
         {location("gold-1.mp3"), location("gold-2.mp3"), location("gold-3.mp3")}},
        {"missing track", [](iTunesPlayer &player) { player.playTrack(localTrack("One", "Gold", "Nobody")); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeldLibraryLoader &held = writeHeldLibrary();
        RecordingAlertPresenter alerts;
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->setTracks({}));
        ASSERT_TRUE(m_fake->clearCalls());

        c.play(player);

        // The request waits for the list on a thread of its own; a block queued for the main
        // thread meanwhile runs, and nothing is sent or reported yet.
        ASSERT_TRUE(EventWait::until([&] { return held.loadsStarted() == 1; }));
        bool ran = false;
        MainThread::post([&] { ran = true; });
        EXPECT_TRUE(EventWait::until([&] { return ran; }));
        EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
        EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.")).isEmpty());
        EXPECT_EQ(alerts.count(), 0);

        held.release();
        ASSERT_TRUE(EventWait::until(
            [&] { return alerts.count() > 0 || !m_fake->calls(QStringLiteral("Player.Play")).isEmpty(); }));
        ASSERT_TRUE(awaitLibraryAnswers());
        EXPECT_EQ(queuedFiles(), c.queued);
        if (c.queued.isEmpty()) {
            EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
            ASSERT_EQ(alerts.count(), 1);
            EXPECT_EQ(alerts.last().title, iTunesPlayer::kTrackNotFoundTitle);
        } else {
            EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Play()")});
            EXPECT_EQ(alerts.count(), 0);
        }
        EXPECT_FALSE(held.gaveUp()) << "the request held the main thread until the loader gave up";
    }
}

// The user asks for another song while the library is still being read: only the one asked
// for last plays (or is reported missing), whichever backend took each request, and the
// backend of the first may be gone by then, as the playback controller's are.
TEST_F(ITunesPlayerTest, ALaterRequestWhileTheLibraryIsReadIsTheOnlyOneAnswered)
{
    const struct {
        const char *name;
        std::shared_ptr<Track> first;
        std::function<void(iTunesPlayer &)> last;
        QStringList queued;
        int alerts;
    } cases[] = {
        {"found after found", localTrack("One"), [](iTunesPlayer &p) { p.playTrack(localTrack("Two")); },
         {location("gold-2.mp3")}, 0},
        {"found after missing", localTrack("Missing"), [](iTunesPlayer &p) { p.playTrack(localTrack("Two")); },
         {location("gold-2.mp3")}, 0},
        {"missing after found", localTrack("One"), [](iTunesPlayer &p) { p.playTrack(localTrack("Missing")); }, {}, 1},
        {"album after found", localTrack("One"), [](iTunesPlayer &p) { p.playAlbum(localAlbum("Silver")); },
         {location("silver-1.mp3")}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeldLibraryLoader &held = writeHeldLibrary();
        RecordingAlertPresenter alerts;
        ASSERT_TRUE(m_fake->setTracks({}));
        ASSERT_TRUE(m_fake->clearCalls());
        iTunesPlayer().playTrack(c.first);
        ASSERT_TRUE(EventWait::until([&] { return held.loadsStarted() == 1; }));
        iTunesPlayer last;
        c.last(last);

        held.release();
        ASSERT_TRUE(awaitLibraryAnswers());
        EXPECT_EQ(queuedFiles(), c.queued);
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.Play")).size(), c.queued.isEmpty() ? 0 : 1);
        EXPECT_EQ(alerts.count(), c.alerts);
        EXPECT_FALSE(held.gaveUp()) << "the request held the main thread until the loader gave up";
    }
}

TEST_F(ITunesPlayerTest, APlayerWithoutAnEditableQueueOpensTheFirstSong)
{
    writeLibrary();
    ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
    // Whatever the player did before, it ends up playing the song; a paused one would stay
    // paused on it without the Play.
    for (const char *before : {"Stopped", "Playing", "Paused"}) {
        ASSERT_TRUE(m_fake->setPlaybackStatus(QLatin1String(before)));
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->clearCalls());
        player.playAlbum(Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Gold"),
                                            QStringLiteral("Group"), std::nullopt, false));
        ASSERT_TRUE(awaitLibraryAnswers());
        EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.")).isEmpty()) << before;
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
                  (QStringList{QStringLiteral("Player.OpenUri(%1)").arg(location("gold-1.mp3")),
                               QStringLiteral("Player.Play()")}))
            << before;
        EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")),
                  QStringList{QStringLiteral("Properties.Set(Player, LoopStatus, None)")})
            << before;
        MprisPlayer check(m_fake->busName(), kCallTimeoutMs);
        EXPECT_EQ(check.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
                  QStringLiteral("Playing"))
            << before;
    }
}

class ITunesWithoutTrackListTest : public LibraryPlayerFixture
{
protected:
    InstalledLibrary m_library;
};

TEST_F(ITunesWithoutTrackListTest, OpensTheFirstSongByItsLocation)
{
    auto fake = startPlayer(kITunesServiceKey, FakeMprisPlayer::Mode::Answering, false);
    ASSERT_TRUE(fake->isReady());
    writeLibraryFile(path(QStringLiteral("Library.xml")), {song(1, 7, "Only", "Single", "Solo", "single.mp3")});
    m_library.reload();

    iTunesPlayer player;
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Only"),
                                        QStringLiteral("Single"), QStringLiteral("Solo"), 200, false, 1));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(fake->calls(QStringLiteral("Player.")),
              (QStringList{QStringLiteral("Player.OpenUri(%1)").arg(location("single.mp3")), QStringLiteral("Player.Play()")}));
}

TEST_F(ITunesWithoutTrackListTest, APlayRequestWhileThePlayerIsNotRunningShowsNoAlert)
{
    aimAtAbsentPlayer(kITunesServiceKey);
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    EXPECT_EQ(player.processID(), std::optional<qint32>(0));
    player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("Song"),
                                        QStringLiteral("Record"), QStringLiteral("Group"), 200, false, 1));
    player.playAlbum(Album::iTunesAlbum(QStringLiteral("id"), QString(), QStringLiteral("Record"),
                                        QStringLiteral("Group"), std::nullopt, false));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(player.currentRating(), 0);
    EXPECT_EQ(player.getSoundVolume(), 0);
    EXPECT_EQ(player.getPlayState(), 1u);
    EXPECT_FALSE(player.getCurrentTrack());
}

TEST_F(ITunesPlayerTest, RatingIsReadFromTheUserRatingAndClamped)
{
    const struct {
        QVariant rating; // invalid: none given
        int expected;
    } cases[] = {{QVariant(0.6), 60}, {QVariant(1.5), 100}, {QVariant(-0.2), 0}, {QVariant(), 0},
                 {QVariant(QStringLiteral("0.6")), 0}};
    iTunesPlayer player;
    for (const auto &c : cases) {
        QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QStringLiteral("A"),
                                                         QStringLiteral("B"), QStringLiteral("C"));
        if (c.rating.isValid())
            metadata.insert(Mpris::kUserRatingKey, c.rating);
        ASSERT_TRUE(m_fake->setMetadata(metadata));
        EXPECT_EQ(player.currentRating(), c.expected) << qPrintable(c.rating.toString());
    }
    ASSERT_TRUE(m_fake->setMetadata({}));
    EXPECT_EQ(player.currentRating(), 0);

    // MPRIS has no request that sets a rating: nothing is sent.
    ASSERT_TRUE(m_fake->clearCalls());
    player.updateRating(60);
    player.updateRating(250);
    EXPECT_EQ(m_fake->calls(), QStringList{});
}

} // namespace
