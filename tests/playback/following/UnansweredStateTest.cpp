// What a player in control leaves unanswered: a Volume that is no volume (Totem 43 answers -1
// and never announces its volume), a GetAll of its state refused or answered short. A volume
// it did not give is neither shown nor written, and it is asked again when the user steps it
// and when the player's song or play state changes; a state GetAll did not give whole is read
// one property at a time, and shown.

#include "FollowingFixture.h"

#include "platform/Mpris.h"

#include <limits>

namespace {

using Kind = MusicPlayerType;

const QString kPlaying = QStringLiteral("Playing");
const QString kVolumeWrites = QStringLiteral("Properties.Set(Player, Volume");
const QString kVolumeReads = QStringLiteral("Properties.Get(Player, Volume)");

QString volumeWrite(const char *mpris)
{
    return QStringLiteral("Properties.Set(Player, Volume, %1)").arg(QLatin1String(mpris));
}

class UnansweredStateTest : public FollowingFixture
{
protected:
    // Short enough that a read the player does not answer costs the test little.
    static constexpr int kShortCallTimeoutMs = 200;

    QObject m_view;
};

// The player in control gives a Volume that is no volume and announces none of its own: no
// volume is shown (no mute either), and a step, the mute key or the mute button writes nothing
// and asks it again. Once it gives one (Totem knows its own a moment after it starts), the next
// of them shows it, still writing nothing; the one after that steps from it.
TEST_F(UnansweredStateTest, AVolumeThatIsNoVolumeIsNeitherShownNorWrittenAndIsAskedAgainAtAStep)
{
    const struct {
        const char *label;
        QVariant volume;
        std::function<void(PlayerController &)> step;
    } cases[] = {
        {"-1 (Totem 43), a step up", -1.0, [](PlayerController &c) { c.increaseVolume(); }},
        {"not a number, a step down", std::numeric_limits<double>::quiet_NaN(),
         [](PlayerController &c) { c.decreaseVolume(); }},
        {"a text, the mute key", QStringLiteral("loud"), [](PlayerController &c) { c.toggleMuteHotkey(); }},
        {"-1 (Totem 43), the mute button", -1.0, [](PlayerController &c) { c.toggleMute(c.currentVolume()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_controller.reset();
        m_players.clear();
        FakeMprisPlayer &fake = startPlayer(Kind::iTunes, kPlaying);
        ASSERT_TRUE(fake.silenceProperty(Mpris::kVolumeProperty));
        ASSERT_TRUE(fake.setPlayerProperty(Mpris::kVolumeProperty, c.volume));

        makeController();
        m_clock.advance(0); // the refresh the start-up choice queued
        ASSERT_EQ(activeKind(), Kind::iTunes);
        ASSERT_NE(controller().currentTrack(), nullptr) << "it answered: its song is shown";
        EXPECT_FALSE(controller().volumeKnown());
        EXPECT_FALSE(controller().volumeShown());
        EXPECT_FALSE(controller().muted());
        ASSERT_TRUE(fake.clearCalls());

        c.step(controller());
        EXPECT_TRUE(EventWait::until([&] { return !fake.calls(kVolumeReads).isEmpty(); })) << "asked again";
        EventWait::drainPosted();
        EXPECT_FALSE(controller().volumeKnown());
        EXPECT_EQ(fake.calls(kVolumeReads).size(), 1) << "asked once";

        // It knows its volume now, and says nothing of it.
        ASSERT_TRUE(fake.setVolume(0.8));
        c.step(controller());
        ASSERT_TRUE(EventWait::until([&] { return controller().volumeKnown(); }));
        EXPECT_TRUE(controller().volumeShown());
        EXPECT_EQ(controller().currentVolume(), 80);
        EXPECT_FALSE(controller().muted());
        EXPECT_EQ(fake.calls(kVolumeWrites), QStringList()) << "nothing written from a volume it did not give";

        controller().decreaseVolume();
        EXPECT_TRUE(EventWait::until([&] { return !fake.calls(kVolumeWrites).isEmpty(); }));
        EXPECT_EQ(fake.calls(kVolumeWrites), QStringList{volumeWrite("0.79")});
    }
}

// A player in control that gave no volume and announces none of its own is asked for it again at
// each change of its song or play state, the refresh that change brings: a change while it still
// gives none leaves it unknown (asked once, nothing written); once it gives one, the next change
// shows it, still writing nothing. Totem 43 answers -1 until it plays and says nothing after.
TEST_F(UnansweredStateTest, AVolumeThePlayerGaveNoneOfIsAskedAgainAtEachChangeOfItsSongOrPlayState)
{
    const QVariantMap otherSong = trackOf(Kind::iTunes, QStringLiteral("Other Song"));
    const QVariantMap thirdSong = trackOf(Kind::iTunes, QStringLiteral("Third Song"));
    const struct {
        const char *label;
        QString status;
        bool totem;   // knows its volume only once it plays (else -1, then `volume`, unannounced)
        double volume;
        std::function<bool(FakeMprisPlayer &)> whileNone;
        std::function<bool(FakeMprisPlayer &)> onceGiven;
        int shown;
    } cases[] = {
        {"Totem 43: another song while paused, then it plays", QStringLiteral("Paused"), true, 0.0,
         [&](FakeMprisPlayer &f) { return f.setMetadata(otherSong); },
         [](FakeMprisPlayer &f) { return f.setPlaybackStatus(kPlaying); }, 100},
        {"it pauses, then another song", kPlaying, false, 0.8,
         [](FakeMprisPlayer &f) { return f.setPlaybackStatus(QStringLiteral("Paused")); },
         [&](FakeMprisPlayer &f) { return f.setMetadata(otherSong); }, 80},
        {"another song, then it pauses", kPlaying, false, 0.3,
         [&](FakeMprisPlayer &f) { return f.setMetadata(otherSong); },
         [](FakeMprisPlayer &f) { return f.setPlaybackStatus(QStringLiteral("Paused")); }, 30},
        {"another song, then a third", kPlaying, false, 0.55,
         [&](FakeMprisPlayer &f) { return f.setMetadata(otherSong); },
         [&](FakeMprisPlayer &f) { return f.setMetadata(thirdSong); }, 55},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_controller.reset();
        m_players.clear();
        FakeMprisPlayer &fake = startPlayer(Kind::iTunes, c.status);
        if (c.totem) {
            ASSERT_TRUE(fake.knowsVolumeOnlyOncePlaying());
        } else {
            ASSERT_TRUE(fake.silenceProperty(Mpris::kVolumeProperty));
            ASSERT_TRUE(fake.setVolume(-1));
        }
        makeController();
        m_clock.advance(0);
        ASSERT_EQ(activeKind(), Kind::iTunes);
        ASSERT_FALSE(controller().volumeKnown());
        ASSERT_TRUE(fake.clearCalls());

        ASSERT_TRUE(c.whileNone(fake));
        deliverNotices();
        EXPECT_TRUE(EventWait::until([&] { return !fake.calls(kVolumeReads).isEmpty(); })) << "asked again";
        EventWait::drainPosted();
        EXPECT_FALSE(controller().volumeKnown());
        EXPECT_FALSE(controller().volumeShown());
        EXPECT_EQ(fake.calls(kVolumeReads).size(), 1) << "asked once";

        // It has a volume now, and says nothing of it.
        if (!c.totem) {
            ASSERT_TRUE(fake.setVolume(c.volume));
        }
        ASSERT_TRUE(c.onceGiven(fake));
        deliverNotices();
        ASSERT_TRUE(EventWait::until([&] { return controller().volumeKnown(); }));
        EXPECT_TRUE(controller().volumeShown());
        EXPECT_EQ(controller().currentVolume(), c.shown);
        EXPECT_FALSE(controller().muted());
        EXPECT_EQ(fake.calls(kVolumeWrites), QStringList()) << "nothing written from a volume it did not give";
    }
}

// A player whose GetAll is refused (with any error) or leaves the song and the volume out is
// shown all the same, its properties read one by one: when the controller waits for the answer
// and when the player is too busy for that and answers later. Its song, its clock and its
// volume are shown, and the volume keys step from its own.
TEST_F(UnansweredStateTest, APlayerWhoseGetAllIsRefusedOrShortIsShownWaitedForOrNot)
{
    UserDefaults::standard().setInteger(PlayerApplications::kCallTimeoutKey, kShortCallTimeoutMs);
    const struct {
        const char *label;
        QString refusedWith;
        QStringList leftOut;
    } cases[] = {
        {"refused as failed", QStringLiteral("org.freedesktop.DBus.Error.Failed"), {}},
        {"refused as denied", QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), {}},
        {"without its song and volume", QString(), {Mpris::kMetadataProperty, Mpris::kVolumeProperty}},
    };
    for (const auto &c : cases) {
        for (const bool waited : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (waited ? ", waited for" : ", answering late"));
            m_controller.reset();
            m_players.clear();
            FakeMprisPlayer &fake = startPlayer(Kind::iTunes, kPlaying);
            ASSERT_TRUE(fake.setVolume(0.25));
            ASSERT_TRUE(fake.refuseGetAll(c.refusedWith));
            ASSERT_TRUE(fake.leaveOutOfGetAll(c.leftOut));
            EventWait::drainPosted();
            if (!waited)
                ASSERT_TRUE(fake.setHolding(true));

            makeController();
            controller().setPositionShown(&m_view, true);
            m_clock.advance(0);
            ASSERT_EQ(activeKind(), Kind::iTunes);
            if (!waited) {
                EXPECT_EQ(controller().currentTrack(), nullptr);
                ASSERT_TRUE(fake.setHolding(false));
            }
            ASSERT_TRUE(EventWait::until([&] { return controller().currentTrack() != nullptr; }))
                << m_consoleLines.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(controller().currentTrack()->name(), QStringLiteral("iTunes Song"));
            EXPECT_EQ(controller().currentPlayState(), 0);
            EXPECT_EQ(controller().currentPlayerPositionString(), QStringLiteral("00:02"));
            EXPECT_TRUE(controller().volumeShown());
            EXPECT_EQ(controller().currentVolume(), 25);

            controller().increaseVolume();
            EXPECT_TRUE(EventWait::until([&] { return !fake.calls(kVolumeWrites).isEmpty(); }));
            EXPECT_EQ(fake.calls(kVolumeWrites), QStringList{volumeWrite("0.26")});
        }
    }
}

} // namespace
