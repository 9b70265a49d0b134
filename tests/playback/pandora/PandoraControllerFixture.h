#pragma once

#include "players/pandora/PandoraBridgeFixture.h"

#include "../TestPlayerController.h"

#include "players/PlayerApplications.h"
#include "support/FakeMprisPlayer.h"

#include <QDBusConnection>
#include <memory>

// A playback controller of the test's own with a bridge on the stand-in web player (signed in
// when the test signs it in); the scripted players are aimed at bus names nobody owns until a
// test starts its own.
class PandoraControllerFixture : public PandoraBridgeFixture
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
        PandoraBridgeFixture::SetUp();
        UserDefaults::standard().setInteger(PlayerApplications::kCallTimeoutKey, 5000);
        for (const QString &key : {PlayerApplications::kITunesServiceKey, PlayerApplications::kSpotifyServiceKey,
                                   PlayerApplications::kRdioServiceKey})
            UserDefaults::standard().setString(key, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        m_controller.reset();
        PandoraBridgeFixture::TearDown();
    }

    PlayerController &makeController()
    {
        m_controller = std::make_unique<TestPlayerController>(false);
        m_controller->setPandoraBridge(&bridge());
        m_controller->init();
        return *m_controller;
    }

    std::unique_ptr<TestPlayerController> m_controller;
};
