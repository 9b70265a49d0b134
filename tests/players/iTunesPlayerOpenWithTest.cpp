#include "LibraryPlayerFixture.h"

#include "model/Album.h"
#include "model/Track.h"
#include "players/iTunesApp.h"
#include "players/iTunesPlayer.h"
#include "support/EventWait.h"
#include "support/LibraryAnswers.h"
#include "support/MarkerProgram.h"
#include "support/RecordingAlertPresenter.h"
#include "support/TemporaryXdgFolders.h"

#include <QCoreApplication>

// A player that cannot be asked to open a file over MPRIS (Audacious 4.2: "file" among its
// URI schemes, but no OpenUri and no track list) is handed the song through its own desktop
// entry, as a file manager's "Open With" does; only when that fails too is the user told.
// Never is it asked to play after it refused the song: it would start its own song again.
namespace {

class ITunesPlayerOpenWithTest : public ITunesPlayerTest
{
protected:
    void SetUp() override
    {
        ITunesPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_xdg.isValid());
        ASSERT_TRUE(m_program.isValid());
        writeLibrary();
        ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
        ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("SupportedUriSchemes"),
                                        QStringList{QStringLiteral("file")}));
        ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("Identity"), QStringLiteral("Fake Audacious")));
        ASSERT_TRUE(m_fake->refuseOpenUri(true));
        ASSERT_TRUE(m_fake->setPlaybackStatus(QStringLiteral("Playing")));
    }

    // The player names a desktop entry that runs m_program with every file it is given (%U).
    void nameDesktopEntry()
    {
        const QString entry = QStringLiteral("trovine-test-player-%1").arg(QCoreApplication::applicationPid());
        ASSERT_FALSE(m_xdg.writeDesktopEntry(entry, QStringLiteral("Fake Audacious"), m_program.path() + QStringLiteral(" %U"),
                                             kAudioTypes)
                         .isEmpty());
        ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), entry));
    }

    // The runtime folder too: an album's playlist file is written there.
    TemporaryXdgFolders m_xdg{TemporaryXdgFolders::RuntimeDir::Redirect};
    // The player's program as its desktop entry starts it: it writes down the files it got.
    MarkerProgram m_program;
};

TEST_F(ITunesPlayerOpenWithTest, APlayerWithoutOpenUriGetsTheSongThroughItsDesktopEntryAndNoPlay)
{
    ASSERT_NO_FATAL_FAILURE(nameDesktopEntry());
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());

    player.playTrack(localTrack("One"));
    ASSERT_TRUE(awaitLibraryAnswers());

    ASSERT_TRUE(m_program.waitForRun()) << "the desktop entry was not started";
    // GLib hands a local file to a %U entry by its path.
    EXPECT_EQ(m_program.arguments(), QStringList{QUrl(location("gold-1.mp3")).toLocalFile()});
    EventWait::drainPosted();
    EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
              QStringList{QStringLiteral("Player.OpenUri(%1)").arg(location("gold-1.mp3"))});
    EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")), QStringList());
    EXPECT_EQ(alerts.count(), 0);
}

// Audacious 4.2's entry runs "audacious %U", which takes many files: an album goes as every
// song, in the album's order, never as the playlist it refused to open.
TEST_F(ITunesPlayerOpenWithTest, AnAlbumGoesThroughTheDesktopEntryAsEverySongInOrder)
{
    ASSERT_NO_FATAL_FAILURE(nameDesktopEntry());
    RecordingAlertPresenter alerts;
    iTunesPlayer player;
    ASSERT_TRUE(m_fake->clearCalls());

    player.playAlbum(localAlbum("Gold"));
    ASSERT_TRUE(awaitLibraryAnswers());

    ASSERT_TRUE(m_program.waitForRun()) << "the desktop entry was not started";
    EXPECT_EQ(m_program.arguments(), (QStringList{QUrl(location("gold-1.mp3")).toLocalFile(),
                                                  QUrl(location("gold-2.mp3")).toLocalFile(),
                                                  QUrl(location("gold-3.mp3")).toLocalFile()}));
    EventWait::drainPosted();
    EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")), QStringList());
    EXPECT_TRUE(m_fake->calls(QStringLiteral("Player.Play")).isEmpty());
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(ITunesPlayerOpenWithTest, WhenTheDesktopEntryFailsTooTheUserIsToldWhyAndNothingPlays)
{
    struct Case {
        const char *name;
        QVariant desktopEntry; // invalid: the player names none
        QString reasonHolds;
    };
    const Case cases[] = {
        {"no entry named", QVariant(), QStringLiteral("names no desktop entry")},
        {"an entry that is not installed", QStringLiteral("trovine-test-no-such-player"),
         QStringLiteral("trovine-test-no-such-player.desktop")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.desktopEntry.isValid()) {
            ASSERT_TRUE(m_fake->setProperty(Mpris::kRootInterface, QStringLiteral("DesktopEntry"), c.desktopEntry));
        }
        RecordingAlertPresenter alerts;
        iTunesPlayer player;
        ASSERT_TRUE(m_fake->clearCalls());

        player.playTrack(localTrack("One"));
        ASSERT_TRUE(awaitLibraryAnswers());

        ASSERT_TRUE(EventWait::until([&] { return alerts.count() > 0; })) << "no alert";
        EventWait::drainPosted();
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.last().title, iTunesApp::kTrackNotOpenedTitle);
        EXPECT_TRUE(alerts.last().message.startsWith(QStringLiteral("Fake Audacious did not play the selected track")))
            << alerts.last().message.toStdString();
        EXPECT_TRUE(alerts.last().message.contains(c.reasonHolds)) << alerts.last().message.toStdString();
        EXPECT_EQ(alerts.last().style, Alert::Style::Warning);
        EXPECT_EQ(m_fake->calls(QStringLiteral("Player.")),
                  QStringList{QStringLiteral("Player.OpenUri(%1)").arg(location("gold-1.mp3"))});
        EXPECT_EQ(m_fake->calls(QStringLiteral("Properties.Set")), QStringList());
    }
    EXPECT_FALSE(m_program.hasRun());
}

} // namespace
