/*
 * Checks how iTunesPlayer turns an MPRIS player's answers into tracks, times, volume and ratings,
 * and how it turns a request to play a library song into calls on that player. The reading tests
 * set a state on m_fake and compare what iTunesPlayer makes of it; the playing test goes the other
 * way and looks at the calls and addresses the fake has logged. The library set up by
 * writeLibrary() decides whether a song carries a library id or the player's own. Announcements
 * are a second way in: trackChanged() keeps a song from a notification, and getCurrentTrack()
 * falls back to it when the metadata gives no track. Plays and notifications arrive later, so a
 * wait has to come before their effects are checked.
 */
#include "LibraryPlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "platform/NotificationCenter.h"
#include "players/PlayerStateNotifier.h"
#include "players/SongHandOver.h"
#include "players/iTunesPlayer.h"
#include "support/LibraryAnswers.h"
#include "support/NotificationRecorder.h"
#include "support/RecordingAlertPresenter.h"

#include <limits>

namespace {

using PlayerApplications::kITunesServiceKey;

TEST_F(ITunesPlayerTest, UnitsDropTheFraction)
{
    // 12900000 microseconds are 12.9 seconds and must give 12, where rounding would give 13.
    // 999999 gives 0 in the same way, and that 0 has to be a value that is present, not an empty
    // optional.
    const struct {
        qint64 microseconds;
        qint64 seconds;
    } cases[] = {{12900000, 12}, {241600000, 241}, {999999, 0}, {0, 0}, {61500000, 61}};
    iTunesPlayer player;
    for (const auto &c : cases) {
        ASSERT_TRUE(m_fake->setPositionMicroseconds(c.microseconds));
        QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QStringLiteral("A"),
                                                         QStringLiteral("B"), QStringLiteral("C"));
        // The length goes in under its own key, so one number drives both the position and the
        // duration and the two conversions cannot drift apart.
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
        // The numbers run against the usual truth values: 0 is playing and 1 is everything tried
        // here that is not. Paused and stopped give the same 1, so a caller cannot tell them apart
        // by this number.
        EXPECT_EQ(player.getPlayState(), 1u) << status;
        EXPECT_FALSE(player.isPlaying()) << status;
    }
    ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
    EXPECT_EQ(player.getPlayState(), 0u);
    EXPECT_TRUE(player.isPlaying());
}

// A Volume is a number, 0 or more: above 1.0 it is amplified (VLC, mpv) and counts as the full
// volume. Anything else is no volume, told apart from silence: a negative one (Totem 43 answers
// -1 until it knows its own), one that is not a number, or of another type.
TEST_F(ITunesPlayerTest, AVolumeIsANumberNotBelowZeroAndAnythingElseIsNone)
{
    // The rows near the edges fix the order of the checks. -0.004 scaled to percent is -0.4, which
    // would become 0 and pass for silence if the sign were looked at after scaling. NaN compares
    // false with any bound, so a range check alone does not catch it. The text and the Boolean
    // would both convert to a number through QVariant (0.5 and 1), so the type has to be checked
    // before the value is taken.
    const struct {
        const char *name;
        QVariant mpris;
        std::optional<int> volume;
    } cases[] = {
        {"half", 0.5, 50},
        {"silence", 0.0, 0},
        {"amplified", 1.3, 100},
        {"a whole number", qlonglong(1), 100},
        {"-1 (Totem 43)", -1.0, std::nullopt},
        {"just below silence", -0.004, std::nullopt},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
        {"a text", QStringLiteral("0.5"), std::nullopt},
        {"a Boolean", true, std::nullopt},
    };
    iTunesPlayer player;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_fake->setPlayerProperty(Mpris::kVolumeProperty, c.mpris));
        EXPECT_EQ(player.answeredSoundVolume(), c.volume);
        // getSoundVolume() folds "no volume" into 0, so a caller that must tell silence from no
        // answer needs answeredSoundVolume().
        EXPECT_EQ(player.getSoundVolume(), c.volume.value_or(0));
    }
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
    // The fake gives the track id /org/fake/track/9 both here and for the stray file below. The
    // address alone makes the difference: a match in the library replaces the player's id with the
    // 16-digit persistent id, which also serves as the play key.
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

// A song the player gives no track id of is still the song it plays: its title, album, artist
// and length are the track's. Its id is the library's when the library knows its address, else
// none, with no play key (a play of it goes by its texts).
TEST_F(ITunesPlayerTest, ASongWithoutATrackIdIsStillTheSong)
{
    writeLibrary();
    // Takes the key out altogether, because a missing key is the case under test and not an empty
    // value. The map comes in by value, so the change stays in the copy that is returned. The loop
    // asserts the absence again for each row, which also covers the Totem one that does not pass
    // through here.
    const auto withoutId = [](QVariantMap metadata) {
        metadata.remove(Mpris::kTrackIdKey);
        return metadata;
    };
    const struct {
        const char *label;
        QVariantMap metadata;
        const char *name;
        const char *album;
        const char *artist;
        qint64 seconds;
        std::optional<QString> id;
    } cases[] = {
        {"Totem 43: no track id, no address, the artist one text",
         FakeMprisPlayer::totemMetadata(QStringLiteral("Song 1"), QStringLiteral("Record"), QStringLiteral("Band"),
                                        180'000'000),
         "Song 1", "Record", "Band", 180, std::nullopt},
        {"no track id, an address the library does not know",
         withoutId(FakeMprisPlayer::metadata(QString(), QStringLiteral("Stray"), QStringLiteral("Elsewhere"),
                                             QStringLiteral("Someone"), 61'500'000, location("not-in-library.mp3"))),
         "Stray", "Elsewhere", "Someone", 61, std::nullopt},
        {"no track id, an address the library knows",
         withoutId(FakeMprisPlayer::metadata(QString(), QStringLiteral("One"), QStringLiteral("Gold"),
                                             QStringLiteral("Group"), 241'600'000, location("gold-1.mp3"))),
         "One", "Gold", "Group", 241, QStringLiteral("1A2B3C4D5E6F7081")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.metadata.contains(Mpris::kTrackIdKey));
        ASSERT_TRUE(m_fake->setMetadata(c.metadata));
        iTunesPlayer player;
        const auto track = player.getCurrentTrack();
        ASSERT_TRUE(track);
        EXPECT_EQ(track->name(), QLatin1String(c.name));
        EXPECT_EQ(track->albumName(), QLatin1String(c.album));
        EXPECT_EQ(track->artistName(), QLatin1String(c.artist));
        EXPECT_EQ(track->duration(), c.seconds);
        EXPECT_EQ(track->sourceType(), ItemSourceType::iTunes);
        // A row without an id expects two different things: an empty string from id(), but no
        // value at all from iTunesPlayKey(). An empty play key would fail the second check.
        EXPECT_EQ(track->id(), c.id.value_or(QString()));
        EXPECT_EQ(track->iTunesPlayKey(), c.id);
    }
}

TEST_F(ITunesPlayerTest, CurrentTrackReadsTheLoadedLibraryNeverTheFile)
{
    writeLibrary();
    // The file changes on disk after the load: the library of the run stays the one loaded,
    // and nothing reads the file again for the current track.
    QFile file(path(QStringLiteral("Library.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The new file keeps the address of gold-1.mp3 but gives the song the id 0x77. The id that
    // comes back therefore tells which version was used: 1A2B3C4D5E6F7081 is the loaded library,
    // 77 would mean the file was read again.
    file.write(SyntheticLibrary::document({song(1, 0x77, "One", "Gold", "Group", "gold-1.mp3")}));
    // Closing flushes what was written. Left open, the new text could still sit in the buffer, and
    // a second read of the file would go unnoticed.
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
        // While this object lives, the player finds a library that has loaded nothing; when the
        // block ends the earlier one is in force again, which the check after the block relies on.
        // The same iTunesPlayer is asked before, during and after, so it must look the library up
        // at each call and not keep what it found when it was made.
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
    // "file:///..." in their own encoding, or a bare path.
    const struct {
        const char *libraryLocation;
        // Both sides have to be brought to one local path before they are compared.
        // "100%25%20%231%3F.mp3" decodes to "100% #1?.mp3", and the bare path must be taken
        // literally to equal it: read as a URL, its "#" would start a fragment and cut the name
        // short. An empty host and localhost mean the same machine, otherhost does not, and a
        // relative path matches nothing.
        const char *playerAddress;
        bool same;
    } cases[] = {
        {"file://localhost/srv/music/Caf%C3%A9%20Song.mp3", "file:///srv/music/Caf\u00e9 Song.mp3", true},
        {"file://localhost/srv/music/one.mp3", "file:///srv/music/one.mp3", true},
        {"file:///srv/music/a%2Db.mp3", "file:///srv/music/a-b.mp3", true},
        {"file:///srv/music/one.mp3", "file://localhost/srv/music/one.mp3", true},
        {"file://localhost/srv/music/one.mp3", "file:///srv/music/two.mp3", false},
        {"file://otherhost/srv/music/one.mp3", "file:///srv/music/one.mp3", false},
        // SMPlayer 22.7 gives the bare path of the file it plays.
        {"file://localhost/srv/music/Caf%C3%A9%20Song.mp3", "/srv/music/Caf\u00e9 Song.mp3", true},
        {"file:///srv/music/100%25%20%231%3F.mp3", "/srv/music/100% #1?.mp3", true},
        {"file:///srv/music/one.mp3", "srv/music/one.mp3", false},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.libraryLocation);
        SyntheticLibrary::Track known = song(1, 0x1A2B3C4D5E6F7081ull, "One", "Gold", "Group", "unused.mp3");
        // Overrides the address made from unused.mp3, so the spelling in the row is what the
        // lookup sees. The id stays the same in all rounds.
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
        // The canonical form has an empty host, no ".." steps, and spaces, "#" and non-ASCII
        // letters percent-encoded as UTF-8. The host is compared without regard to case, so
        // LocalHost counts as localhost. An address that already has this form must come out
        // unchanged and not be encoded twice: %20 stays %20 and does not become %2520.
        const char *sent;
        // Has to stay the last member, so that the rows which leave it out get false. It is handed
        // on negated as the last argument of writeLibrary().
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
    // Fills in the folder at run time, as it differs from run to run. The library address and the
    // expected one go through the same replacement, so they can differ in spelling but not in
    // folder.
    const auto inMusic = [this](const char *text) {
        return QString::fromUtf8(text).replace(QStringLiteral("{music}"), path(QStringLiteral("music")));
    };
    int round = 0;
    // The rows run twice because a song can reach the player by two routes: through its track list
    // when CanEditTracks is true, or by opening the address directly when it is false. Both must
    // send the same address and refuse the same songs.
    for (const bool editableQueue : {true, false}) {
        ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), editableQueue));
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.libraryLocation) + (editableQueue ? " (queue)" : " (open)"));
            SyntheticLibrary::Track only = song(1, 0x1A2B3C4D5E6F7081ull, "One", "Gold", "Group", "unused.mp3");
            only.location = inMusic(c.libraryLocation);
            writeLibrary({only}, QStringLiteral("Library-%1.xml").arg(++round), !c.fileMissing);
            // The round before may have left the fake playing. Starting from Stopped makes the
            // later check for "Playing" prove that this round's address was opened.
            ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Stopped")));
            RecordingAlertPresenter alerts;
            iTunesPlayer player;
            // Comes after the iTunesPlayer is made, so calls from its construction do not count as
            // calls of the play.
            ASSERT_TRUE(m_fake->clearCalls());
            // The list of opened addresses goes on growing through the rounds; its length now
            // marks where those of this play begin.
            const QStringList openedBefore = m_fake->openedAddresses();

            // The key "x" is no id in the library, so the song can be found by its title, album
            // and artist only. The length of 200 seconds has no part in what is expected.
            player.playTrack(Track::iTunesTrack(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("One"),
                                                QStringLiteral("Gold"), QStringLiteral("Group"), 200, false, 1));
            // The play is finished by answers that come later. Without this wait the rows that
            // expect nothing to be sent would pass before anything could have been.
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
                // Still the one alert from the track play above: the count is not reset, so an
                // alert from the album would make it 2.
                EXPECT_EQ(alerts.count(), 1);
                continue;
            }
            EXPECT_EQ(opened, QStringList{inMusic(c.sent)});
            EXPECT_EQ(alerts.count(), 0);
            // Asked to open the file, the player took it once it reports it.
            if (!editableQueue) {
                // The hand-over has to end before the calls are read, or the loop setting might
                // not be logged yet and could fall into the next round.
                ASSERT_TRUE(EventWait::until([] { return !SongHandOver::isUnderWay(); }));
                // The whole list is compared, so one write that turns looping off is expected and
                // any further property write fails the test.
                EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")),
                          QStringList{QStringLiteral("Properties.Set(Player, LoopStatus, None)")});
            }
            // The player could open it: it plays that file, and knows it as the library song.
            MprisPlayer check(m_fake->busName(), kCallTimeoutMs);
            EXPECT_EQ(check.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
                      QStringLiteral("Playing"));
            // Closes the circle: the address that was sent, often spelled differently from the one
            // in the library, must lead back to the same library song when the player reports it.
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
    // Playing at the start makes the Stopped further down a result of the refused address and not
    // the state the fake began with.
    ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
    MprisPlayer player(m_fake->busName(), kCallTimeoutMs);
    player.send(Mpris::kPlayerInterface, Mpris::kOpenUriMethod, {QStringLiteral("file://localhost/srv/music/one.mp3")});
    // Play after a failed open must not bring the old song back, as the player has nothing loaded
    // any more.
    player.send(Mpris::kPlayerInterface, Mpris::kPlayMethod);
    EXPECT_EQ(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).toString(),
              QStringLiteral("Stopped"));
    EXPECT_TRUE(player.metadata().isEmpty());
    // A refused address is logged all the same. The list shows what the player was asked to open,
    // not what it could open, which is why the test above checks the playback status too.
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
    // Album and artist stay in the metadata. A missing title alone is enough for the player's
    // answer to count as no track.
    partial.remove(Mpris::kTitleKey);
    ASSERT_TRUE(m_fake->setMetadata(partial));
    EXPECT_FALSE(player.getCurrentTrack()); // nothing announced yet

    player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification,
                         {{QStringLiteral("Name"), QStringLiteral("Radio Song")},
                          {QStringLiteral("Album"), QStringLiteral("Live")},
                          {QStringLiteral("Artist"), QStringLiteral("Band")}}});
    const auto announced = player.currentTrack();
    ASSERT_TRUE(announced);
    // This compares the track objects themselves, so the announced one is handed back as it is.
    // Its album is "Live" while the player still says "Record": the two sources are not mixed.
    EXPECT_EQ(player.getCurrentTrack(), announced);

    // A complete track from the player wins over the announced one.
    ASSERT_TRUE(m_fake->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/3"), QStringLiteral("Song"),
                                                              QStringLiteral("Record"), QStringLiteral("Group"))));
    const auto fromPlayer = player.getCurrentTrack();
    ASSERT_TRUE(fromPlayer);
    EXPECT_EQ(fromPlayer->id(), QStringLiteral("/org/fake/track/3"));
    EXPECT_EQ(fromPlayer->name(), QStringLiteral("Song"));
}

// Runs the announcement tests with the service key aimed at a player that is not there, so that no
// metadata of a running player can take part in the result.
class ITunesAnnouncementTest : public FakePlayerFixture
{
protected:
    void SetUp() override
    {
        FakePlayerFixture::SetUp();
        // A skip in the base SetUp() returns from that function only, so this one goes on and has
        // to ask before it sets anything up.
        if (!IsSkipped())
            aimAtAbsentPlayer(kITunesServiceKey); // only the announcement is looked at
    }
};

TEST_F(ITunesAnnouncementTest, KeepsAnAnnouncedSongOnlyWhenAllThreeFieldsAreTexts)
{
    const QVariantMap valid{{QStringLiteral("Name"), QStringLiteral("Song")},
                            {QStringLiteral("Album"), QStringLiteral("Record")},
                            {QStringLiteral("Artist"), QStringLiteral("Group")}};
    // Each row spoils one field of a valid announcement. 12, true and a list with one entry would
    // all turn into text through QVariant::toString(), so the field's type has to be checked;
    // converting and testing for an empty result would let them through.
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
        // Each bad announcement is tried twice: here with no song held, where none may appear, and
        // below with one held, where that same object must remain and not be cleared.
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
    // The announcement carries three texts and neither a length nor a number. Both come out as 1,
    // so they say nothing about the real song.
    EXPECT_EQ(first->duration(), 1);
    EXPECT_EQ(first->number(), 1);
    // The same song again: a new, equal track.
    player.trackChanged({PlayerStateNotifier::kITunesPlayerInfoNotification, valid});
    // Compares identity, while the next line compares content. A changed pointer therefore does
    // not mean a changed song.
    EXPECT_NE(player.currentTrack(), first);
    EXPECT_TRUE(*player.currentTrack() == *first);
}

TEST_F(ITunesPlayerTest, PlayerSignalsBecomePlayerInfoNotificationsWithTheirTypesKept)
{
    PlayerStateNotifier notifier;
    notifier.start();
    // Has to listen before the first change is made. The numbers given to waitFor() below are
    // running totals from here on (1, 2, 3, 4), so a further step that causes an announcement
    // shifts all those after it.
    NotificationRecorder recorder({PlayerStateNotifier::kITunesPlayerInfoNotification});
    iTunesPlayer player;

    QVariantMap wrong = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QStringLiteral("Song"),
                                                  QStringLiteral("Record"), QStringLiteral("Group"));
    wrong.insert(Mpris::kArtistKey, 42);
    ASSERT_TRUE(m_fake->setMetadata(wrong));
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 1));
    QVariantMap info = recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification);
    // The 42 must arrive as a number. Turned into the text "42" on the way, it would pass the type
    // check in trackChanged() and become an artist.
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
    // Only the playback status changed, yet the announcement names the song as well, so a listener
    // does not have to remember it from the one before.
    EXPECT_EQ(info.value(QStringLiteral("Name")).toString(), QStringLiteral("Next Song"));

    // The player quits: one last announcement, stopped.
    m_fake.reset();
    // The fake is gone from here on and m_fake is null, so nothing may be added below that uses
    // it.
    ASSERT_TRUE(recorder.waitFor(PlayerStateNotifier::kITunesPlayerInfoNotification, 4));
    EXPECT_EQ(recorder.lastUserInfo(PlayerStateNotifier::kITunesPlayerInfoNotification),
              (QVariantMap{{QStringLiteral("Player State"), QStringLiteral("Stopped")}}));
}

TEST_F(ITunesPlayerTest, RatingIsReadFromTheUserRatingAndClamped)
{
    // 0.6 becomes 60, while 1.5 and -0.2 are held to 100 and 0. A text "0.6" gives 0 and not 60,
    // as it is not converted. So 0 can mean the lowest rating, none given or one of the wrong
    // type.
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
    // All calls are looked at, without a filter by interface, so a write to a property would show
    // up as well. 250 is tried beside 60 to cover a rating outside the range.
    EXPECT_EQ(m_fake->calls(), QStringList{});
}

} // namespace
