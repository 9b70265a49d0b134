#pragma once

#include "platform/UserDefaults.h"
#include "players/PlayerApplications.h"
#include "support/EventWait.h"
#include "support/FakeMprisPlayer.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure messages for the texts these tests compare (found by argument lookup).
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << "{\n";
    for (const QString &text : texts)
        *out << "  \"" << text.toStdString() << "\"\n";
    *out << '}';
}

// A test of a scripted backend against a fake MPRIS player on the session bus of the run.
// User defaults live in a temporary folder; the backend is aimed at the fake through its
// bus-name default.
class FakePlayerFixture : public ::testing::Test
{
protected:
    // How long each scripting call waits for the fake. The shipped 500 ms is ample for a
    // player at rest, but here the fake, the bus daemon and the test share a loaded machine;
    // an answer that came late would count as a hung player (and silence that player for
    // the next few seconds), so the tests allow far more. Tests of the time-out set their own.
    static constexpr int kCallTimeoutMs = 5000;

    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
        // A test hands a fake's change on by delivering the posted events: the bus must be
        // handing its signals over by then.
        ASSERT_TRUE(EventWait::untilBusDelivers());
        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
        UserDefaults::standard().setInteger(PlayerApplications::kCallTimeoutKey, kCallTimeoutMs);
    }

    void TearDown() override { UserDefaults::setStandard(nullptr); }

    // Starts a fake player under a fresh bus name and writes that name to `serviceKey`.
    std::unique_ptr<FakeMprisPlayer> startPlayer(const QString &serviceKey,
                                                 FakeMprisPlayer::Mode mode = FakeMprisPlayer::Mode::Answering,
                                                 bool offersTrackList = true)
    {
        auto player = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("fake")),
                                                        mode, offersTrackList);
        EXPECT_TRUE(player->isReady()) << "fake player did not start";
        UserDefaults::standard().setString(serviceKey, player->busName());
        return player;
    }

    // Aims `serviceKey` at a bus name nobody owns: the player "is not running".
    void aimAtAbsentPlayer(const QString &serviceKey)
    {
        UserDefaults::standard().setString(serviceKey, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
    }

    QString path(const QString &name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};
