#pragma once

#include "../core/ControllerFixture.h"

#include "players/PlayerStateNotifier.h"

// The controller following fake players through their notices. Fakes started before the
// controller is made are followed; their volume is the controller's own (50), so the volume
// poll adopts nothing. What the shell is given (status texts, user notifications) goes into
// the log; "Playing Notifications" is on.
class FollowingFixture : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ApplicationShell::setApplication(&m_shell);
        UserDefaults::standard().setBool(QLatin1String(SettingsKeys::kPlayingNotificationsKey), true);
    }

    FakeMprisPlayer &startQuietPlayer(MusicPlayerType kind, const QString &status,
                                      const std::optional<QVariantMap> &metadata = std::nullopt)
    {
        FakeMprisPlayer &fake = startPlayer(kind, status, metadata);
        EXPECT_TRUE(fake.setVolume(0.5));
        return fake;
    }

    // Hands the fakes' signals to the controller's notifier and lets a new song's settle time
    // pass (a player's first change after the controller is made counts as a new song).
    void deliverNotices()
    {
        EventWait::drainPosted();
        m_clock.advance(PlayerStateNotifier::kMetadataSettleMs);
        EventWait::drainPosted();
    }

    // Forgets what was recorded so far, the notifications the shell was given too.
    void forget()
    {
        ControllerFixture::forget();
        m_shell.notifications.clear();
    }

    RecordingShell m_shell{m_log};
};
