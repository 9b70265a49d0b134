#pragma once

#include "platform/UserDefaults.h"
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
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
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
