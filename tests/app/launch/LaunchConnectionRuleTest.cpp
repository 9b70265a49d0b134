/*
 * Runs the launch rule once per table row and compares what it asked of the link with the calls
 * that row expects. Each row fills four stored settings and may put a fake Spotify player on the
 * bus; the rule then gets a recording link, those settings and the player, or null when there is
 * none.
 */
#include "support/RecordingLaunchLink.h"

#include "app/LaunchConnectionRule.h"
#include "players/FakePlayerFixture.h"
#include "players/SpotifyPlayer.h"

namespace {

enum class LocalPlayer { Absent, Playing, Paused };

struct RuleCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits or underscores, as GoogleTest requires.
    const char *name;
    QVariant controlMac; // invalid: missing
    QVariant wantServer;
    QVariant autoConnect;
    QVariant lastHostName;
    LocalPlayer player;
    // The whole record in order; an empty list means the rule must leave the link alone.
    QStringList expected;
};

const QString kDen = QStringLiteral("Den");
const QVariant kMissing;
// QVariant::toBool() would turn this text into true, so these rows pass only if the rule looks at
// the stored type.
const QVariant kNotBool = QStringLiteral("YES");

class LaunchConnectionRuleTest : public FakePlayerFixture, public ::testing::WithParamInterface<RuleCase>
{
};

TEST_P(LaunchConnectionRuleTest, ServesReconnectsOrDoesNothing)
{
    const RuleCase &c = GetParam();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("Control Mac"), c.controlMac);
    defaults.setValue(QStringLiteral("Want Server"), c.wantServer);
    defaults.setValue(QStringLiteral("Auto Connect"), c.autoConnect);
    defaults.setValue(QStringLiteral("Last Host Name"), c.lastHostName);

    // Declared before the player so that it is destroyed after it.
    std::unique_ptr<FakeMprisPlayer> fake;
    std::unique_ptr<SpotifyPlayer> player;
    if (c.player != LocalPlayer::Absent) {
        // The fake is up and has its status before SpotifyPlayer is constructed, which therefore
        // never meets it in another state.
        fake = startPlayer(PlayerApplications::kSpotifyServiceKey);
        ASSERT_TRUE(fake->setPlaybackStatus(c.player == LocalPlayer::Playing ? QStringLiteral("Playing")
                                                                              : QStringLiteral("Paused")));
        player = std::make_unique<SpotifyPlayer>();
    }
    RecordingLaunchLink link;

    // The pointer is null in the Absent rows.
    LaunchConnectionRule::run(link, defaults, player.get());

    EXPECT_EQ(link.calls, c.expected);
}

// With both server settings false, Auto Connect true and host "Den", a paused or absent player
// gives "connect Den" and a playing one gives nothing; WantServerServes shows that playing does
// not hold back serving.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchConnectionRuleTest,
    ::testing::Values(
        RuleCase{"ControlMacServes", true, false, true, kDen, LocalPlayer::Absent, {"startServer"}},
        RuleCase{"WantServerServes", false, true, false, kMissing, LocalPlayer::Playing, {"startServer"}},
        RuleCase{"BothServe", true, true, kMissing, kMissing, LocalPlayer::Absent, {"startServer"}},
        RuleCase{"WantServerMissing", true, kMissing, true, kDen, LocalPlayer::Absent, {}},
        RuleCase{"ControlMacMissing", kMissing, true, true, kDen, LocalPlayer::Absent, {}},
        RuleCase{"WantServerNotBool", true, kNotBool, true, kDen, LocalPlayer::Absent, {}},
        RuleCase{"ControlMacANumber", qint64(1), false, true, kDen, LocalPlayer::Absent, {}},
        RuleCase{"ReconnectsWithNoPlayer", false, false, true, kDen, LocalPlayer::Absent, {"connect Den"}},
        RuleCase{"ReconnectsWithAPausedPlayer", false, false, true, kDen, LocalPlayer::Paused, {"connect Den"}},
        RuleCase{"StaysWhileMusicPlaysHere", false, false, true, kDen, LocalPlayer::Playing, {}},
        RuleCase{"AutoConnectOff", false, false, false, kDen, LocalPlayer::Absent, {}},
        RuleCase{"AutoConnectMissing", false, false, kMissing, kDen, LocalPlayer::Absent, {}},
        RuleCase{"AutoConnectNotBool", false, false, kNotBool, kDen, LocalPlayer::Absent, {}},
        RuleCase{"LastHostNameMissing", false, false, true, kMissing, LocalPlayer::Absent, {}},
        RuleCase{"LastHostNameNotText", false, false, true, qint64(7), LocalPlayer::Absent, {}}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

} // namespace
