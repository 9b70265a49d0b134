#include "../core/ControllerFixture.h"

#include "players/LocalPlayerChoice.h"
#include "support/PrivateSessionBus.h"
#include "support/RealMpv.h"

#include <QDBusConnectionInterface>
#include <vector>

namespace {

// The playback controller following the local player in use (no bus name set) on this test
// program's own bus, where a scripted player that stands in for VLC 3.0 (it owns its plain
// name and an instance name) quits, its names, its connection and its last state reaching
// the controller in one order or another.
class PlayerQuitTest : public RealMpvFixture
{
protected:
    void SetUp() override
    {
        RealMpvFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(QLatin1String(MusicLibrary::kLibraryPathKey), m_folder.filePath(QStringLiteral("none.xml")));
        defaults.setString(PlayerApplications::kITunesServiceKey, QString());
        defaults.setString(PlayerApplications::kSpotifyServiceKey, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        defaults.setString(PlayerApplications::kRdioServiceKey, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        ApplicationShell::setApplication(&m_shell);
    }

    void TearDown() override
    {
        m_controller.reset();
        ApplicationShell::setApplication(nullptr);
        EventWait::drainPosted();
        RealMpvFixture::TearDown();
    }

    static bool unowned(const QString &name)
    {
        return !QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
    }

    QStringList m_log;
    RecordingShell m_shell{m_log};
    std::unique_ptr<TestPlayerController> m_controller;
};

// What the quitting player does, and where the controller is let to take in what the bus has
// told so far before the next step.
enum class Step { ReleasePlainName, ReleaseInstanceName, Stop, Deliver, Leave };

TEST_F(PlayerQuitTest, APlayerThatQuitsTakesItsSongWithItWhateverTheOrder)
{
    using enum Step;
    const struct {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"the connection goes with both names", {Leave}},
        {"the plain name first, then the connection", {ReleasePlainName, Deliver, Leave}},
        {"the plain name and at once the connection", {ReleasePlainName, Leave}},
        {"the instance name, the plain name, then the connection",
         {ReleaseInstanceName, Deliver, ReleasePlainName, Deliver, Leave}},
        {"both names go one by one while the connection stays (VLC 3.0 just before it leaves)",
         {ReleasePlainName, Deliver, ReleaseInstanceName}},
        {"it stops, then goes", {Stop, Deliver, Leave}},
        {"it stops and at once goes (VLC 3.0 on Quit: 0.15 s between)", {Stop, Leave}},
        {"it stops, gives up its plain name, then goes", {Stop, Deliver, ReleasePlainName, Deliver, Leave}},
        {"it stops and gives up its plain name at once, then goes", {Stop, ReleasePlainName, Deliver, Leave}},
    };
    m_controller = std::make_unique<TestPlayerController>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMprisPlayer::FollowQuirks vlcQuirks;
        vlcQuirks.alsoInstance = true;
        auto vlc = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("vlc")), vlcQuirks);
        ASSERT_TRUE(vlc->isReady());
        const QString plain = vlc->busName();
        const QString instance = vlc->instanceName();
        ASSERT_TRUE(vlc->setMetadata(FakeMprisPlayer::metadata(QStringLiteral("/org/videolan/vlc/playlist/3"),
                                                               QStringLiteral("Song"), QStringLiteral("Album"),
                                                               QStringLiteral("Artist"), 200'000'000)));
        ASSERT_TRUE(vlc->setPlaybackStatus(QStringLiteral("Playing")));
        const std::optional<qint32> processID(qint32(vlc->processId()));
        ASSERT_TRUE(EventWait::until(
            [&] {
                return m_controller->activePlayer() && m_controller->activePlayer()->processID() == processID
                    && m_controller->currentTrack() && m_controller->currentPlayState() == 0
                    // Its first process check has run: from now on only the bus's word and
                    // the player's own notices can tell it quit, as for a player that has
                    // played a while.
                    && !m_controller->processIDTimer();
            },
            RealMpv::kPlayTimeoutMs))
            << m_log.join(QLatin1Char(' ')).toStdString();

        std::function<bool()> told = [] { return true; };
        for (const Step step : c.steps) {
            switch (step) {
            case ReleasePlainName:
                ASSERT_TRUE(vlc->releaseName(plain));
                told = [plain] { return unowned(plain); };
                break;
            case ReleaseInstanceName:
                ASSERT_TRUE(vlc->releaseName(instance));
                told = [instance] { return unowned(instance); };
                break;
            case Stop:
                ASSERT_TRUE(vlc->setPlaybackStatus(QStringLiteral("Stopped")));
                told = [this] { return m_controller->currentPlayState() == 1; };
                break;
            case Deliver:
                ASSERT_TRUE(EventWait::until(told));
                EventWait::drainPosted();
                break;
            case Leave:
                vlc.reset();
                break;
            }
        }
        EXPECT_TRUE(EventWait::until([&] { return !m_controller->activePlayer() && !m_controller->currentTrack(); }))
            << m_log.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(m_controller->currentPlayState(), 1);
        m_log.clear();
    }
}

} // namespace
