#include "LibraryPlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "players/SongHandOver.h"
#include "players/iTunesPlayer.h"
#include "support/ByteNamedFiles.h"
#include "support/EventWait.h"
#include "support/LibraryAnswers.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SyntheticAudioFiles.h"
#include "support/TemporaryXdgFolders.h"

#include <functional>

// Albums and songs played through the local-library player: the queue it builds, the alert
// for a song the library lacks, and requests that come while the library is still read.
namespace {

using PlayerApplications::kITunesServiceKey;

const QString kNoTrack = Mpris::kNoTrackPath;

TEST_F(ITunesPlayerTest, PlayingAnAlbumReplacesTheQueueWithItsLibrarySongsOnce)
{
    writeLibrary();
    queueOldEntries();
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());

    // The library's own comparison ignores case.
    player.playAlbum(localAlbum("gold", "GROUP"));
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

    player.playAlbum(localAlbum("Bronze", "Group"));
    ASSERT_TRUE(awaitLibraryAnswers());

    EXPECT_EQ(queuedFiles(), QStringList());
    EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.AddTrack")).isEmpty());
    EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(ITunesPlayerTest, PlayingATrackPlaysOneMatchingSong)
{
    writeLibrary();
    queueOldEntries();
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    player.playTrack(localTrack("two", "GOLD", "group", 2));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(queuedFiles(), QStringList{location("gold-2.mp3")});
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Play()")});
    EXPECT_EQ(alerts.count(), 0);

    // The same song twice in the library (a copy in another file): a track is one song, the
    // first in library order.
    writeLibrary({song(1, 11, "Two", "Gold", "Group", "gold-2.mp3"), song(2, 12, "Two", "Gold", "Other", "x.mp3"),
                  song(3, 13, "Two", "Gold", "Group", "gold-2-copy.mp3")},
                 QStringLiteral("Copies.xml"));
    player.playTrack(localTrack("Two", "Gold", "Group", 2));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(queuedFiles(), QStringList{location("gold-2.mp3")});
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
    player.playTrack(localTrack("One", "Gold", "Nobody"));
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
        EXPECT_TRUE(EventWait::postedBlockRuns());
        EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
        EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.")).isEmpty());
        EXPECT_EQ(alerts.count(), 0);

        held.release();
        ASSERT_TRUE(EventWait::until(
            [&] { return alerts.count() > 0 || !m_fake->calls(QStringLiteral("Player.Play()")).isEmpty(); }));
        ASSERT_TRUE(awaitLibraryAnswers());
        EXPECT_EQ(queuedFiles(), c.queued);
        if (c.queued.isEmpty()) {
            EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.")).isEmpty());
            ASSERT_EQ(alerts.count(), 1);
            EXPECT_EQ(alerts.last().title, iTunesPlayer::kTrackNotFoundTitle);
        } else {
            ASSERT_TRUE(EventWait::until([&] { return !m_fake->calls(QStringLiteral("Player.Play()")).isEmpty(); }));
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

// A player without an editable track list (mpv through mpv-mpris 0.7) opens the whole album
// as one playlist file, in the runtime folder, which it lays out in its own playlist: it plays
// the album through, once, not its first song alone.
TEST_F(ITunesPlayerTest, APlayerWithoutAnEditableQueueOpensTheAlbumAsOnePlaylist)
{
    TemporaryXdgFolders xdg(TemporaryXdgFolders::RuntimeDir::Redirect);
    ASSERT_TRUE(xdg.isValid());
    // A title with a line break, which would end the playlist's entry, and a song of no known
    // length.
    QList<SyntheticLibrary::Track> songs{song(1, 11, "One", "Gold", "Group", "gold-1.mp3"),
                                         song(2, 12, "Two\nLines", "Gold", "Group", "gold-2.mp3"),
                                         song(3, 13, "Three", "Gold", "Group", "gold-3.mp3"),
                                         song(4, 14, "Elsewhere", "Silver", "Group", "silver-1.mp3")};
    songs[2].totalTime = 0;
    writeLibrary(songs);
    ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
    const QString playlistFile = xdg.runtimeDir() + QStringLiteral("/co.ferrow.Trovine/Trovine.m3u");
    const QString playlist = QUrl::fromLocalFile(playlistFile).toString();
    const QStringList album{location("gold-1.mp3"), location("gold-2.mp3"), location("gold-3.mp3")};
    // Whatever the player did before, it ends up playing the album's first song; a paused one
    // stays paused on it until asked to play.
    for (const char *before : {"Stopped", "Playing", "Paused"}) {
        ASSERT_TRUE(m_fake->setPlaybackStatus(QLatin1String(before)));
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->clearCalls());
        player.playAlbum(localAlbum("Gold", "Group"));
        ASSERT_TRUE(awaitLibraryAnswers());
        ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); })) << before;
        EXPECT_TRUE(m_fake->calls(QStringLiteral("TrackList.")).isEmpty()) << before;
        QStringList calls{QStringLiteral("Player.OpenUri(%1)").arg(playlist)};
        if (QLatin1String(before) == QLatin1String("Paused"))
            calls << QStringLiteral("Player.Play()");
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), calls) << before;
        EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")),
                  QStringList{QStringLiteral("Properties.Set(Player, LoopStatus, None)")})
            << before;
        EXPECT_EQ(m_fake->playlist(), album) << before;
        MprisPlayer check(m_fake->busName(), kCallTimeoutMs);
        EXPECT_EQ(Mpris::text(check.metadata(), Mpris::kUrlKey), album.constFirst()) << before;
        EXPECT_EQ(check.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
                  QStringLiteral("Playing"))
            << before;
    }
    QFile written(playlistFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("#EXTM3U\n#EXTINF:200,Group - One\n%1\n#EXTINF:200,Group - Two Lines\n%2\n"
                             "#EXTINF:-1,Group - Three\n%3\n")
                  .arg(album.at(0), album.at(1), album.at(2)));
    // One file for every album, private to the user.
    EXPECT_EQ(QDir(QFileInfo(playlistFile).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Trovine.m3u")});
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(QFileInfo(playlistFile).absolutePath()).permissions() & others);

    // An album of one song is opened as the song is.
    ASSERT_TRUE(m_fake->clearCalls());
    iTunesPlayer player;
    player.playAlbum(localAlbum("Silver", "Group"));
    ASSERT_TRUE(awaitLibraryAnswers());
    ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
              QStringList{QStringLiteral("Player.OpenUri(%1)").arg(location("silver-1.mp3"))});
    EXPECT_EQ(m_fake->playlist(), QStringList());
}

// Old collections name files in Latin-1. The music folder's song keeps its name's bytes, and
// the player is sent them as they are, percent-encoded, whether it takes the song into its
// track list or is asked to open it.
TEST_F(ITunesPlayerTest, ASongWhoseNameIsNotUtf8IsSentWithItsBytes)
{
    TemporaryXdgFolders xdg; // the music folder's library file goes to the XDG data folder
    ASSERT_TRUE(xdg.isValid());
    const QString music = path(QStringLiteral("Music"));
    ByteNamedFiles files(QFile::encodeName(music));
    files.writeTagged("Caf\xe9/\xe9t\xe9 Foxtrot.mp3", SyntheticAudioFiles::silentMpegFrames(10),
                      {QStringLiteral("Summer Foxtrot"), QStringLiteral("Group"), QStringLiteral("Gold"), {}, 1, 0, false});
    UserDefaults::standard().setString(QLatin1String(MusicLibrary::kMusicFolderKey), music);
    ASSERT_EQ(MusicLibrary::source(), MusicLibrary::Source::MusicFolder);
    m_library.reload();
    const QString address = QUrl::fromLocalFile(QDir(music).canonicalPath()).toString(QUrl::FullyEncoded)
        + QStringLiteral("/Caf%E9/%E9t%E9%20Foxtrot.mp3");

    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "track list" : "no editable track list");
        ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), editable));
        ASSERT_TRUE(m_fake->setTracks({}));
        ASSERT_TRUE(m_fake->clearCalls());
        const qsizetype openedBefore = m_fake->openedAddresses().size();
        RecordingAlertPresenter alerts;
        iTunesPlayer player;
        player.playTrack(localTrack("Summer Foxtrot"));
        ASSERT_TRUE(awaitLibraryAnswers());
        EXPECT_EQ(alerts.count(), 0);
        EXPECT_EQ(m_fake->openedAddresses().sliced(openedBefore), QStringList{address});
        if (editable) {
            EXPECT_EQ(m_fake->calls(QStringLiteral("TrackList.AddTrack")),
                      QStringList{QStringLiteral("TrackList.AddTrack(%1, %2, true)").arg(address, kNoTrack)});
        } else {
            ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
            EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.OpenUri(%1)").arg(address)});
            EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")),
                      QStringList{QStringLiteral("Properties.Set(Player, LoopStatus, None)")});
        }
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
    player.playTrack(localTrack("Only", "Single", "Solo"));
    ASSERT_TRUE(awaitLibraryAnswers());
    ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
    EXPECT_EQ(fake->calls(QStringLiteral("Player.")),
              QStringList{QStringLiteral("Player.OpenUri(%1)").arg(location("single.mp3"))});
    EXPECT_EQ(MprisPlayer(fake->busName(), kCallTimeoutMs).readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty),
              QVariant(QStringLiteral("Playing")));
}

TEST_F(ITunesWithoutTrackListTest, APlayRequestWhileThePlayerIsNotRunningShowsNoAlert)
{
    aimAtAbsentPlayer(kITunesServiceKey);
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    EXPECT_EQ(player.processID(), std::optional<qint32>(0));
    player.playTrack(localTrack("Song", "Record", "Group"));
    player.playAlbum(localAlbum("Record", "Group"));
    ASSERT_TRUE(awaitLibraryAnswers());
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(player.currentRating(), 0);
    EXPECT_EQ(player.getSoundVolume(), 0);
    EXPECT_EQ(player.getPlayState(), 1u);
    EXPECT_FALSE(player.getCurrentTrack());
}

} // namespace
