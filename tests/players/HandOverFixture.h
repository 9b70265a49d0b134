#pragma once

#include "LibraryPlayerFixture.h"

#include "support/MarkerProgram.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QCoreApplication>

// The tests of a clicked song's hand-over (SongHandOver) from the local player: the fixture's
// player offers no editable track list, the library of writeLibrary(), the hand-over's waits on
// the test clock, and the desktop's applications in temporary folders, with the programs their
// entries start.
class HandOverFixture : public ITunesPlayerTest
{
protected:
    void SetUp() override
    {
        ITunesPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_xdg.isValid());
        ASSERT_TRUE(m_program.isValid());
        ASSERT_TRUE(m_musicPlayer.isValid());
        writeLibrary();
        ASSERT_TRUE(m_fake->setProperty(Mpris::kTrackListInterface, QStringLiteral("CanEditTracks"), false));
    }

    // Installs through `desktop` the desktop entry `stem` (made unique to the run) that runs
    // `program` with the songs and names `types`; its id without ".desktop".
    static QString installEntry(TemporaryXdgFolders &desktop, const char *stem, const MarkerProgram &program,
                                const QStringList &types)
    {
        const QString id = QStringLiteral("trovine-test-%1-%2").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
        EXPECT_FALSE(desktop.writeDesktopEntry(id, QLatin1String(stem), program.path() + QStringLiteral(" %U"), types).isEmpty());
        return id;
    }

    // The PlaybackStatus `player` answers now.
    static QString playbackStatus(const FakeMprisPlayer &player)
    {
        return MprisPlayer(player.busName(), kCallTimeoutMs)
            .readProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty)
            .toString();
    }

    TestClock m_clock;
    TemporaryXdgFolders m_xdg;
    // The player's own program, and the desktop's music player's, as their entries start them.
    MarkerProgram m_program;
    MarkerProgram m_musicPlayer{QStringLiteral("music-player")};
};
