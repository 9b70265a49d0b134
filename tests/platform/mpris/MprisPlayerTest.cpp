#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "support/EventWait.h"
#include "support/FakeMprisPlayer.h"
#include "support/LogRecorder.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QSet>
#include <gtest/gtest.h>
#include <limits>

namespace {

class MprisPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
    }
};

TEST_F(MprisPlayerTest, BindsToTheOwnerOfTheNameAndItsProcess)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("bind")));
    ASSERT_TRUE(fake.isReady());

    MprisPlayer player(fake.busName());
    EXPECT_TRUE(player.isBound());
    EXPECT_TRUE(player.ownerName().startsWith(QLatin1Char(':'))) << qPrintable(player.ownerName());
    EXPECT_EQ(player.processID(), qint32(fake.processId()));
    EXPECT_EQ(MprisPlayer::processIDOf(fake.busName()), qint32(fake.processId()));
}

TEST_F(MprisPlayerTest, AnUnownedNameGivesAnUnboundProxyThatNeitherCallsNorWaits)
{
    MprisPlayer player(FakeMprisPlayer::uniqueBusName(QStringLiteral("nobody")));
    EXPECT_FALSE(player.isBound());
    EXPECT_EQ(player.processID(), 0);
    EXPECT_FALSE(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("Volume")).isValid());
    EXPECT_FALSE(player.call(Mpris::kPlayerInterface, QStringLiteral("Play")).has_value());
    EXPECT_TRUE(player.metadata().isEmpty());

    MprisPlayer empty(QString{});
    EXPECT_FALSE(empty.isBound());
    EXPECT_EQ(MprisPlayer::processIDOf(QString{}), 0);
}

TEST_F(MprisPlayerTest, ReadsMetadataAsPlainQtValues)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("meta")));
    ASSERT_TRUE(fake.isReady());
    QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/7"), QStringLiteral("Song"),
                                                     QStringLiteral("Record"), QStringLiteral("Group"), 215000000);
    metadata.insert(Mpris::kArtistKey, QStringList{QStringLiteral("One"), QStringLiteral("Two")});
    metadata.insert(Mpris::kUserRatingKey, 0.6);
    ASSERT_TRUE(fake.setMetadata(metadata));

    MprisPlayer player(fake.busName());
    const QVariantMap read = player.metadata();
    EXPECT_EQ(Mpris::trackId(read), QStringLiteral("/org/fake/track/7"));
    EXPECT_EQ(read.value(Mpris::kTrackIdKey).metaType(), QMetaType::fromType<QDBusObjectPath>());
    EXPECT_EQ(Mpris::text(read, Mpris::kTitleKey), QStringLiteral("Song"));
    EXPECT_EQ(read.value(Mpris::kArtistKey).toStringList(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_EQ(Mpris::artists(read), QStringLiteral("One, Two"));
    EXPECT_EQ(Mpris::integer(read, Mpris::kLengthKey), 215000000);
    EXPECT_DOUBLE_EQ(Mpris::real(read, Mpris::kUserRatingKey).value_or(-1), 0.6);
    // What was read is kept.
    EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, QStringLiteral("Metadata")).toMap(), read);
}

TEST_F(MprisPlayerTest, PropertiesChangedUpdatesTheCacheBeforeTheSignal)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("signal")));
    ASSERT_TRUE(fake.isReady());
    MprisPlayer player(fake.busName());
    QVariant cachedAtSignal;
    QString signalInterface;
    QVariantMap signalChanged;
    int received = 0;
    QObject::connect(&player, &MprisPlayer::propertiesChanged, &player,
                     [&](const QString &interface, const QVariantMap &changed, const QStringList &) {
                         ++received;
                         signalInterface = interface;
                         signalChanged = changed;
                         cachedAtSignal = player.cachedProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus"));
                     });

    ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Playing")));
    ASSERT_TRUE(EventWait::until([&] { return received > 0; }, 5000));
    EXPECT_EQ(received, 1);
    EXPECT_EQ(signalInterface, Mpris::kPlayerInterface);
    EXPECT_EQ(signalChanged, (QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Playing")}}));
    EXPECT_EQ(cachedAtSignal.toString(), QStringLiteral("Playing"));
}

TEST_F(MprisPlayerTest, StaysBoundToTheProcessItFoundWhenAnotherTakesTheName)
{
    const QString name = FakeMprisPlayer::uniqueBusName(QStringLiteral("rebind"));
    auto first = std::make_unique<FakeMprisPlayer>(name);
    ASSERT_TRUE(first->isReady());
    MprisPlayer player(name);
    ASSERT_TRUE(player.isBound());
    first.reset();

    FakeMprisPlayer second(name);
    ASSERT_TRUE(second.isReady());
    ASSERT_TRUE(second.setVolume(0.5));
    // The old binding reaches nobody; a new proxy finds the new process.
    EXPECT_FALSE(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("Volume")).isValid());
    MprisPlayer fresh(name);
    EXPECT_EQ(fresh.processID(), qint32(second.processId()));
    EXPECT_DOUBLE_EQ(fresh.readProperty(Mpris::kPlayerInterface, QStringLiteral("Volume")).toDouble(), 0.5);
}

TEST_F(MprisPlayerTest, AHungPlayerCostsOneTimeOutAndIsThenSkippedUntilItSpeaks)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("hang")), FakeMprisPlayer::Mode::Hanging);
    ASSERT_TRUE(fake.isReady());
    constexpr int kTimeoutMs = 300;
    // The marking lasts on the scheduler's clock, so however slow the machine, nothing expires
    // before the test moves the clock.
    TestClock clock;

    MprisPlayer player(fake.busName(), kTimeoutMs);
    ASSERT_TRUE(player.isBound());
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("PlaybackStatus")).isValid());
    // Correctness bound, far above the time-out: the caller is not held for QtDBus's 25 s.
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_FALSE(player.isResponsive());

    // A second proxy of the same process does not ask again while the player is marked.
    MprisPlayer again(fake.busName(), kTimeoutMs);
    EXPECT_FALSE(again.readProperty(Mpris::kPlayerInterface, QStringLiteral("Volume")).isValid());
    EXPECT_FALSE(again.call(Mpris::kTrackListInterface, QStringLiteral("GetTracksMetadata"),
                            {QVariant::fromValue(QList<QDBusObjectPath>())})
                     .has_value());
    EXPECT_EQ(fake.calls(QStringLiteral("Properties.Get")).size(), 1) << qPrintable(fake.calls().join(u'\n'));
    EXPECT_TRUE(fake.calls(QStringLiteral("TrackList.")).isEmpty());

    // Once the marking has run out, a read asks the player again.
    clock.advance(MprisPlayer::kUnresponsiveRetryMs - 1);
    EXPECT_FALSE(again.isResponsive());
    clock.advance(1);
    EXPECT_TRUE(again.isResponsive());
    EXPECT_FALSE(again.readProperty(Mpris::kPlayerInterface, QStringLiteral("Volume")).isValid());
    EXPECT_EQ(fake.calls(QStringLiteral("Properties.Get")).size(), 2) << qPrintable(fake.calls().join(u'\n'));

    // It answers again and says so: reads go through again.
    QObject::connect(&again, &MprisPlayer::propertiesChanged, &again, [] {}); // listen to the player
    ASSERT_TRUE(fake.setHanging(false));
    ASSERT_TRUE(fake.setVolume(0.25));
    EXPECT_TRUE(EventWait::until([&] { return again.isResponsive(); }, 5000));
    EXPECT_DOUBLE_EQ(again.readProperty(Mpris::kPlayerInterface, QStringLiteral("Volume")).toDouble(), 0.25);
}

// The state a proxy keeps of a player that does not answer in time (stopped, or busy) is asked
// on without waiting, and taken, however late, when the player answers: the cache takes it and
// the change is told, the position aside. Nothing of it is made up meanwhile.
TEST_F(MprisPlayerTest, AKeptStateThatGetsNoAnswerInTimeIsTakenWhenThePlayerAnswers)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("late")));
    ASSERT_TRUE(fake.isReady());
    const QVariantMap song = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/1"), QStringLiteral("Song"),
                                                       QStringLiteral("Record"), QStringLiteral("Group"), 200'000'000);
    ASSERT_TRUE(fake.setMetadata(song));
    ASSERT_TRUE(fake.setVolume(0.25));
    ASSERT_TRUE(fake.setPositionMicroseconds(7'000'000));
    ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Playing")));
    TestClock clock; // the unresponsive marking lasts until the test moves it

    MprisPlayer player(fake.busName(), 200);
    QList<QVariantMap> told;
    int answered = 0;
    QObject::connect(&player, &MprisPlayer::propertiesChanged, &player,
                     [&](const QString &, const QVariantMap &changed, const QStringList &) { told.append(changed); });
    QObject::connect(&player, &MprisPlayer::stateAnswered, &player, [&] { ++answered; });
    EventWait::drainPosted();
    told.clear();
    ASSERT_TRUE(fake.setHolding(true));

    EXPECT_FALSE(player.keepPlayerState());
    EXPECT_FALSE(player.knowsPlayerState());
    EXPECT_FALSE(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty).isValid());
    // Wanted again while it is still asked: not asked once more (counted below).
    EXPECT_FALSE(player.keepPlayerState());

    ASSERT_TRUE(fake.setHolding(false));
    ASSERT_TRUE(EventWait::until([&] { return answered > 0; }));
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(player.knowsPlayerState());
    EXPECT_TRUE(player.isResponsive()) << "a player that answers is alive again";
    EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty), QVariant(QStringLiteral("Playing")));
    EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kMetadataProperty).toMap(), song);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.constFirst().value(Mpris::kPlaybackStatusProperty), QVariant(QStringLiteral("Playing")));
    EXPECT_EQ(told.constFirst().value(Mpris::kVolumeProperty).toDouble(), 0.25);
    EXPECT_FALSE(told.constFirst().contains(Mpris::kPositionProperty)) << "a position is read, never told";
    EXPECT_EQ(fake.calls(QStringLiteral("Properties.GetAll")).size(), 2) << "the waiting ask and the one after it";
    EXPECT_TRUE(player.keepPlayerState());
}

// A player whose GetAll of the Player interface is refused, whatever the error, or leaves
// properties out (GDBus leaves out each one whose getter fails) has the shown ones it did not
// give read one by one: the ask the caller waits for and the one that goes on without waiting
// (the player was too busy for the first) come to the same whole state.
TEST_F(MprisPlayerTest, AStateThatGetAllRefusesOrLeavesShortIsReadOneByOneWaitedForOrNot)
{
    const QVariantMap song = FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/4"), QStringLiteral("Song"),
                                                       QStringLiteral("Record"), QStringLiteral("Group"), 200'000'000);
    const struct {
        const char *name;
        QString refusedWith;  // GetAll's error; empty: answered
        QStringList leftOut;  // of GetAll's answer
    } cases[] = {
        {"refused as failed", QStringLiteral("org.freedesktop.DBus.Error.Failed"), {}},
        {"refused as denied", QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), {}},
        {"refused as a method it lacks", QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), {}},
        // Answered at once, though the error's name is one of a time-out.
        {"refused with the error of no reply", QStringLiteral("org.freedesktop.DBus.Error.NoReply"), {}},
        {"refused with the error of a time-out", QStringLiteral("org.freedesktop.DBus.Error.Timeout"), {}},
        {"answered without the song and the volume", QString(), {Mpris::kMetadataProperty, Mpris::kVolumeProperty}},
    };
    TestClock clock; // the unresponsive marking lasts until the test moves it
    for (const auto &c : cases) {
        for (const bool waited : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (waited ? ", waited for" : ", not waited for"));
            FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("short")));
            ASSERT_TRUE(fake.isReady());
            ASSERT_TRUE(fake.setMetadata(song));
            ASSERT_TRUE(fake.setVolume(0.25));
            ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Playing")));
            ASSERT_TRUE(fake.refuseGetAll(c.refusedWith));
            ASSERT_TRUE(fake.leaveOutOfGetAll(c.leftOut));
            // Held, its reads run out after 200 ms; else each answer is waited for as long as a
            // loaded machine may take.
            MprisPlayer player(fake.busName(), waited ? 5000 : 200);
            QList<QVariantMap> told;
            int answered = 0;
            QObject::connect(&player, &MprisPlayer::propertiesChanged, &player,
                             [&](const QString &, const QVariantMap &changed, const QStringList &) {
                                 told.append(changed);
                             });
            QObject::connect(&player, &MprisPlayer::stateAnswered, &player, [&] { ++answered; });
            EventWait::drainPosted();
            told.clear();

            if (waited) {
                EXPECT_TRUE(player.keepPlayerState());
            } else {
                ASSERT_TRUE(fake.setHolding(true));
                EXPECT_FALSE(player.keepPlayerState());
                ASSERT_TRUE(fake.setHolding(false));
                ASSERT_TRUE(EventWait::until([&] { return answered > 0; }));
                EXPECT_EQ(answered, 1);
                ASSERT_EQ(told.size(), 1) << "told at once, when the last read is answered";
                EXPECT_EQ(told.constFirst().value(Mpris::kMetadataProperty).toMap(), song);
                EXPECT_EQ(told.constFirst().value(Mpris::kVolumeProperty), QVariant(0.25));
            }
            EXPECT_TRUE(player.knowsPlayerState());
            EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty),
                      QVariant(QStringLiteral("Playing")));
            EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kMetadataProperty).toMap(), song);
            EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kVolumeProperty), QVariant(0.25));
        }
    }
}

// The log tells a player that answered the ask of its state with an error, however the error is
// named, by that error's name and message; the time-out is told only of a player that gave no
// answer in the time (it is then asked again without waiting, and the log says so).
TEST_F(MprisPlayerTest, TheLogNamesTheErrorAPlayerAnsweredAndATimeOutOnlyWhereNoneCame)
{
    const struct {
        const char *name;
        QString refusedWith; // empty: the player does not answer at all
        QString told;
    } cases[] = {
        {"an error named as no reply", QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
         QStringLiteral("answered GetAll with the error org.freedesktop.DBus.Error.NoReply \"GetAll refused\"")},
        {"a failure", QStringLiteral("org.freedesktop.DBus.Error.Failed"),
         QStringLiteral("answered GetAll with the error org.freedesktop.DBus.Error.Failed \"GetAll refused\"")},
        {"no answer", QString(), QStringLiteral("did not answer \"GetAll\" within 200 ms; asked again without waiting")},
    };
    TestClock clock; // the unresponsive marking lasts until the test moves it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("logged")));
        ASSERT_TRUE(fake.isReady());
        ASSERT_TRUE(fake.refuseGetAll(c.refusedWith));
        if (c.refusedWith.isEmpty()) {
            ASSERT_TRUE(fake.setHanging(true));
        }
        // A hanging player's read runs out after 200 ms; an answer is waited for as long as a
        // loaded machine may take.
        MprisPlayer player(fake.busName(), c.refusedWith.isEmpty() ? 200 : 5000);
        LogRecorder log("trovine.platform", LogRecorder::Lowest::Info);

        EXPECT_EQ(player.keepPlayerState(), !c.refusedWith.isEmpty());
        const QStringList lines = log.lines();
        const QString all = lines.join(QLatin1Char('\n'));
        EXPECT_EQ(lines.filter(c.told).filter(fake.busName()).size(), 1) << all.toStdString();
        if (!c.refusedWith.isEmpty()) {
            EXPECT_EQ(lines.filter(QStringLiteral("did not answer")), QStringList()) << all.toStdString();
        }
    }
}

// Once a player's state is kept, it is the only cache of its properties: a value read before
// (the player's shuffle setting here), since changed without a word, is not answered as its
// state, which holds only what the player gave for it.
TEST_F(MprisPlayerTest, AKeptStateIsTheOnlyCacheOfThePlayersProperties)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("onlycache")));
    ASSERT_TRUE(fake.isReady());
    ASSERT_TRUE(fake.setPlayerProperty(Mpris::kShuffleProperty, true));
    MprisPlayer player(fake.busName());
    ASSERT_EQ(player.readProperty(Mpris::kPlayerInterface, Mpris::kShuffleProperty), QVariant(true));
    ASSERT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kShuffleProperty), QVariant(true));

    ASSERT_TRUE(fake.silenceProperty(Mpris::kShuffleProperty));
    ASSERT_TRUE(fake.setPlayerProperty(Mpris::kShuffleProperty, false));
    ASSERT_TRUE(fake.leaveOutOfGetAll({Mpris::kShuffleProperty}));
    ASSERT_TRUE(player.keepPlayerState());
    EXPECT_FALSE(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kShuffleProperty).isValid());
}

// A value asked once more that differs from the one kept is a change the player never
// announced only when no word of it comes by the player's next answer: mpv-mpris 0.7 answers
// with the new volume before it announces it; Totem 43 never announces one.
TEST_F(MprisPlayerTest, AnAskedChangeIsUnannouncedOnlyWhenThePlayerNeverTellsIt)
{
    const struct {
        const char *label;
        bool (FakeMprisPlayer::*quirk)(const QString &);
        bool unannounced;
    } players[] = {
        {"announces after answering", &FakeMprisPlayer::announceLate, false},
        {"never announces", &FakeMprisPlayer::silenceProperty, true},
    };
    for (const auto &kind : players) {
        SCOPED_TRACE(kind.label);
        FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("asked")));
        ASSERT_TRUE(fake.isReady());
        ASSERT_TRUE(fake.setVolume(0.5));
        MprisPlayer player(fake.busName());
        ASSERT_TRUE(player.keepPlayerState());
        ASSERT_TRUE((fake.*kind.quirk)(Mpris::kVolumeProperty));
        QList<double> told;
        QObject::connect(&player, &MprisPlayer::propertiesChanged, &player,
                         [&](const QString &, const QVariantMap &changed, const QStringList &) {
                             if (changed.contains(Mpris::kVolumeProperty))
                                 told.append(changed.value(Mpris::kVolumeProperty).toDouble());
                         });

        ASSERT_TRUE(fake.setVolume(0.3));
        player.askPlayerProperty(Mpris::kVolumeProperty);
        ASSERT_TRUE(EventWait::until([&] { return !told.isEmpty(); }));
        // The player's answers keep their order: once a read made now is back, so is every
        // answer to the asks before it.
        ASSERT_EQ(player.readProperty(Mpris::kPlayerInterface, Mpris::kVolumeProperty), QVariant(0.3));
        EventWait::drainPosted();
        EXPECT_EQ(told, QList<double>{0.3});
        EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kVolumeProperty), QVariant(0.3));
        EXPECT_EQ(player.playerPropertyChangedUnannounced(Mpris::kVolumeProperty), kind.unannounced);
        EXPECT_EQ(player.playerPropertyAnnouncements(Mpris::kVolumeProperty), kind.unannounced ? 0 : 1);
    }
}

// mpv-mpris 0.7 announces only the Metadata when mpv goes on to a file that plays: the kept
// play state is asked then, and its change told.
TEST_F(MprisPlayerTest, AKeptPlayStateIsAskedWhenASongComesWithoutIt)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("songonly")));
    ASSERT_TRUE(fake.isReady());
    ASSERT_TRUE(fake.setPlaybackStatus(QStringLiteral("Stopped")));
    MprisPlayer player(fake.busName());
    ASSERT_TRUE(player.keepPlayerState());
    QStringList states;
    QObject::connect(&player, &MprisPlayer::propertiesChanged, &player,
                     [&](const QString &, const QVariantMap &changed, const QStringList &) {
                         if (changed.contains(Mpris::kPlaybackStatusProperty))
                             states.append(changed.value(Mpris::kPlaybackStatusProperty).toString());
                     });

    ASSERT_TRUE(fake.nextFileAnnouncingSongOnly(
        FakeMprisPlayer::metadata(QStringLiteral("/org/fake/track/2"), QStringLiteral("Next"), QStringLiteral("Record"),
                                  QStringLiteral("Group")),
        QStringLiteral("Playing")));
    ASSERT_TRUE(EventWait::until([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states, QStringList{QStringLiteral("Playing")});
    EXPECT_EQ(player.cachedProperty(Mpris::kPlayerInterface, Mpris::kPlaybackStatusProperty), QVariant(QStringLiteral("Playing")));
}

TEST_F(MprisPlayerTest, CommandsAreSentInOrderWithoutWaiting)
{
    FakeMprisPlayer fake(FakeMprisPlayer::uniqueBusName(QStringLiteral("send")));
    ASSERT_TRUE(fake.isReady());
    MprisPlayer player(fake.busName());
    player.send(Mpris::kPlayerInterface, QStringLiteral("Play"));
    player.writeProperty(Mpris::kPlayerInterface, QStringLiteral("Shuffle"), true);
    player.send(Mpris::kPlayerInterface, QStringLiteral("OpenUri"), {QStringLiteral("file:///a.mp3")});
    EXPECT_EQ(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("Shuffle")), QVariant(true));
    EXPECT_EQ(fake.calls(), (QStringList{QStringLiteral("Player.Play()"),
                                         QStringLiteral("Properties.Set(Player, Shuffle, true)"),
                                         QStringLiteral("Player.OpenUri(file:///a.mp3)"),
                                         QStringLiteral("Properties.Get(Player, Shuffle)")}));
}

TEST_F(MprisPlayerTest, ChoosesThePlainNameElseAPlayingInstanceElseTheLowestProcessID)
{
    const QString name = FakeMprisPlayer::uniqueBusName(QStringLiteral("choice"));
    FakeMprisPlayer one(name, FakeMprisPlayer::Mode::Answering, true, FakeMprisPlayer::Name::Instance);
    FakeMprisPlayer two(name, FakeMprisPlayer::Mode::Answering, true, FakeMprisPlayer::Name::Instance);
    ASSERT_TRUE(one.isReady());
    ASSERT_TRUE(two.isReady());
    ASSERT_NE(one.busName(), two.busName());
    FakeMprisPlayer &lower = one.processId() < two.processId() ? one : two;
    FakeMprisPlayer &higher = one.processId() < two.processId() ? two : one;
    const auto chosen = [&] { return MprisPlayer(name).busName(); };
    const auto processIDs = [&] {
        QList<qint64> ids;
        for (const MprisPlayer::Instance &instance : MprisPlayer::instances(name))
            ids << instance.processID;
        return ids;
    };

    // Neither plays: the lowest process id.
    EXPECT_EQ(chosen(), lower.busName());
    EXPECT_EQ(MprisPlayer(name).processID(), qint32(lower.processId()));
    EXPECT_EQ(processIDs(), (QList<qint64>{lower.processId(), higher.processId()}));

    // One plays: that one, whatever its process id.
    ASSERT_TRUE(higher.setPlaybackStatus(QStringLiteral("Playing")));
    EXPECT_EQ(chosen(), higher.busName());
    EXPECT_EQ(processIDs(), (QList<qint64>{higher.processId(), lower.processId()}));

    // The plain name wins over any instance, playing or not; every instance is still listed.
    {
        FakeMprisPlayer plain(name);
        ASSERT_TRUE(plain.isReady());
        EXPECT_EQ(chosen(), name);
        EXPECT_EQ(MprisPlayer(name).processID(), qint32(plain.processId()));
        const QList<qint64> ids = processIDs();
        ASSERT_EQ(ids.size(), 3);
        EXPECT_EQ(ids.first(), plain.processId());
        EXPECT_EQ(QSet<qint64>(ids.begin(), ids.end()),
                  (QSet<qint64>{plain.processId(), higher.processId(), lower.processId()}));
        EXPECT_EQ(MprisPlayer::instanceNames(name).size(), 3);
    }
    // It quits: the choice falls back on the instances.
    ASSERT_TRUE(EventWait::until([&] { return MprisPlayer::instanceNames(name).size() == 2; }));
    EXPECT_EQ(chosen(), higher.busName());
}

TEST_F(MprisPlayerTest, AProxyBoundToAnInstanceTalksToItAndHearsIt)
{
    const QString name = FakeMprisPlayer::uniqueBusName(QStringLiteral("instance"));
    FakeMprisPlayer fake(name, FakeMprisPlayer::Mode::Answering, true, FakeMprisPlayer::Name::Instance);
    ASSERT_TRUE(fake.isReady());
    EXPECT_EQ(fake.busName(), name + QStringLiteral(".instance%1").arg(fake.processId()));
    // A name that only begins like the player's is another player.
    FakeMprisPlayer stranger(name + QStringLiteral("x"));
    ASSERT_TRUE(stranger.isReady());

    // Its answers are waited for as long as a loaded machine may take to give them.
    MprisPlayer player(name, 5000);
    ASSERT_TRUE(player.isBound());
    EXPECT_EQ(player.serviceName(), name);
    EXPECT_EQ(player.busName(), fake.busName());
    EXPECT_EQ(player.processID(), qint32(fake.processId()));
    EXPECT_EQ(MprisPlayer::instanceNames(name), QStringList{fake.busName()});

    int received = 0;
    QObject::connect(&player, &MprisPlayer::propertiesChanged, &player, [&] { ++received; });
    ASSERT_TRUE(fake.setVolume(0.5));
    EXPECT_TRUE(EventWait::until([&] { return received > 0; }));
    EXPECT_DOUBLE_EQ(player.readProperty(Mpris::kPlayerInterface, QStringLiteral("Volume")).toDouble(), 0.5);
    player.send(Mpris::kPlayerInterface, QStringLiteral("Play"));
    EXPECT_EQ(fake.calls(QStringLiteral("Player.")), QStringList{QStringLiteral("Player.Play()")});
    EXPECT_TRUE(stranger.calls().isEmpty());
}

TEST(MprisNames, AnInstanceNameIsTheNameOrItWithAnInstanceNumber)
{
    const QString name = QStringLiteral("org.mpris.MediaPlayer2.mpv");
    const struct {
        const char *busName;
        bool matches;
    } cases[] = {
        {"org.mpris.MediaPlayer2.mpv", true},
        {"org.mpris.MediaPlayer2.mpv.instance4242", true},
        {"org.mpris.MediaPlayer2.mpv.instance0", true},
        {"org.mpris.MediaPlayer2.mpv.instance", false},
        {"org.mpris.MediaPlayer2.mpv.instance12a", false},
        {"org.mpris.MediaPlayer2.mpv.instance12.instance3", false},
        // Firefox 115 and Celluloid 0.20 number their instances so.
        {"org.mpris.MediaPlayer2.mpv.instance_1_84", true},
        {"org.mpris.MediaPlayer2.mpv.instance-1", true},
        {"org.mpris.MediaPlayer2.mpv.instance_", false},
        {"org.mpris.MediaPlayer2.mpv.instance-", false},
        {"org.mpris.MediaPlayer2.mpv.instance1-", false},
        {"org.mpris.MediaPlayer2.mpv.instance__1", false},
        {"org.mpris.MediaPlayer2.mpv.other", false},
        {"org.mpris.MediaPlayer2.mpvx", false},
        {"org.mpris.MediaPlayer2.mpvinstance12", false},
        {"org.mpris.MediaPlayer2.mp", false},
        {"org.mpris.MediaPlayer2.MPV.instance12", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Mpris::isInstanceName(QLatin1String(c.busName), name), c.matches) << c.busName;
    EXPECT_FALSE(Mpris::isInstanceName(name, QString()));
}

TEST(MprisValues, WrongTypesAreNotTakenForTexts)
{
    const QVariantMap metadata{
        {Mpris::kTitleKey, 12},
        {Mpris::kAlbumKey, QStringList{QStringLiteral("A")}},
        {Mpris::kArtistKey, QStringList{}},
        {Mpris::kLengthKey, QStringLiteral("100")},
        {Mpris::kTrackIdKey, QVariant::fromValue(QDBusObjectPath(Mpris::kNoTrackPath))},
    };
    EXPECT_FALSE(Mpris::text(metadata, Mpris::kTitleKey));
    EXPECT_FALSE(Mpris::text(metadata, Mpris::kAlbumKey));
    EXPECT_FALSE(Mpris::artists(metadata));
    EXPECT_FALSE(Mpris::integer(metadata, Mpris::kLengthKey));
    EXPECT_FALSE(Mpris::trackId(metadata));
    EXPECT_EQ(Mpris::artists({{Mpris::kArtistKey, QStringLiteral("Solo")}}), QStringLiteral("Solo"));
}

// Lengths and positions come as int64 by the book, as other numbers from some players (a
// double from Haruna 0.10 and SMPlayer 22.7); each is whole microseconds within qint64.
TEST(MprisValues, ALengthOfAnyNumericTypeIsWholeMicrosecondsWithinRange)
{
    constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
    const struct {
        const char *name;
        QVariant value;
        std::optional<qint64> microseconds;
    } cases[] = {
        {"int64", qlonglong(215'000'000), 215'000'000},
        {"a negative int64", qlonglong(-5), -5},
        {"uint64", qulonglong(215'000'000), 215'000'000},
        {"uint64 beyond qint64", std::numeric_limits<qulonglong>::max(), kLargest},
        {"int32", int(-7), -7},
        {"uint32", std::numeric_limits<uint>::max(), qint64(std::numeric_limits<uint>::max())},
        {"int16", QVariant::fromValue(short(-3)), -3},
        {"uint16", QVariant::fromValue(ushort(3)), 3},
        {"byte", QVariant::fromValue(uchar(200)), 200},
        {"double", 215'000'000.0, 215'000'000},
        {"a double's fraction", 2.9, 2},
        // The largest whole double below 2^63.
        {"a double beyond qint64", 1e300, qint64(9'223'372'036'854'774'784)},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
        {"a Boolean", true, std::nullopt},
        {"a text", QStringLiteral("215000000"), std::nullopt},
        {"nothing", QVariant(), std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Mpris::microseconds({{Mpris::kLengthKey, c.value}}, Mpris::kLengthKey), c.microseconds) << c.name;
    }
}

} // namespace
