#pragma once

#include "../core/ControllerFixture.h"

// The user's commands on a controller whose player in control is a fake the test drives. The
// fake starts after the controller is made, so the controller does not follow its notices:
// everything the controller learns of the player comes from its own commands, reads and polls.
class CommandsFixture : public ControllerFixture
{
protected:
    static constexpr const char *kPlayBackStateChanged = "playBackStateChanged";
    static constexpr const char *kSetVolume = "setVolume";

    // A new controller, and a new fake of `kind` at `status` and half volume in control;
    // nothing recorded yet.
    FakeMprisPlayer &takeControl(MusicPlayerType kind, const QString &status)
    {
        m_controller.reset();
        m_players.clear();
        makeController();
        FakeMprisPlayer &fake = startPlayer(kind, status);
        EXPECT_TRUE(fake.setVolume(0.5));
        controller().switchToPlayer(controller().playerOfKind(kind));
        EXPECT_EQ(activeKind(), kind);
        controller().setCurrentVolume(50);
        forget();
        return fake;
    }

    // The link client's server name becomes `name`: the remote player takes control.
    std::shared_ptr<RemotePlayer> linkToServer(const QString &name = QStringLiteral("Den"))
    {
        reportServerName(QVariant(name));
        EXPECT_EQ(activeKind(), MusicPlayerType::Remote);
        forget();
        return controller().remotePlayer();
    }

    // The Player commands and property writes each fake got since the last look.
    std::map<MusicPlayerType, QStringList> commandsAndWrites()
    {
        std::map<MusicPlayerType, QStringList> calls;
        for (auto &[kind, fake] : m_players) {
            calls[kind] = fake->calls(QStringLiteral("Player.")) + fake->calls(QStringLiteral("Properties.Set"));
            fake->clearCalls();
        }
        return calls;
    }
};
