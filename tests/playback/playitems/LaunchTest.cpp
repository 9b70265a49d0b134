#include "PlayItemsFixture.h"

#include "model/MusicItem.h"
#include "players/iTunesPlayer.h"
#include "support/MarkerProgram.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QString kShowAlert = QStringLiteral("showAlert");

class LaunchTest : public PlayItemsFixture
{
protected:
    void SetUp() override
    {
        PlayItemsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const Kind kind : {Kind::iTunes, Kind::Spotify, Kind::Rdio})
            reserveBusName(kind);
        makeController();
    }

    const PlayerController::PendingMusicItem *waiting() const
    {
        const auto &pending = m_controller->pendingMusicItemAndPlayer();
        return pending ? &*pending : nullptr;
    }

    static QVariantMap alertPayload(const QString &title, const QString &message)
    {
        return {{QLatin1String(RemoteKeys::kTitle), title}, {QLatin1String(RemoteKeys::kMessage), message}};
    }

    // No application set for the local player: the desktop's default music player is the
    // entry `id` called `name` whose Exec is `exec`, in the test's own XDG folders.
    void installDefaultMusicPlayer(const QString &name, const QString &exec,
                                   const QString &id = QStringLiteral("trovine-test-player"))
    {
        UserDefaults::standard().setString(PlayerApplications::kITunesApplicationKey, QString());
        const QString entry = m_xdgFolders.writeDesktopEntry(id, name, exec);
        ASSERT_FALSE(entry.isEmpty());
        ASSERT_TRUE(m_xdgFolders.setDefaultMusicPlayer(id));
        ASSERT_EQ(PlayerApplications::defaultApplicationEntry(MusicPlayerType::iTunes), entry);
    }

    // A new controller that starts the player's application for real, as its entry says, with
    // nothing sent or shown yet.
    void restartStartingForReal()
    {
        m_controller.reset();
        makeController();
        controller().setApplicationLauncher(nullptr);
        forget();
        m_alerts.clear();
    }

    // The alerts shown here with `title`.
    QList<Alert> alertsTitled(const QString &title) const
    {
        QList<Alert> found;
        for (const Alert &alert : m_alerts.alerts()) {
            if (alert.title == title)
                found.append(alert);
        }
        return found;
    }
};

struct LaunchCase {
    const char *name;
    Kind kind;
    Service service;
    bool album;
    bool fromClient;
    int delayMs;
};

// The launch path from the request to the item playing in the launched player.
TEST_F(LaunchTest, TheRequesterIsToldThePlayerStartsAndTheItemPlaysAfterItsDelay)
{
    const LaunchCase cases[] = {
        {"Spotify", Kind::Spotify, Service::Spotify, false, false, 3000},
        {"Rdio", Kind::Rdio, Service::Rdio, true, false, 5000},
        {"iTunes", Kind::iTunes, Service::iTunes, false, true, 0},
        {"Spotify", Kind::Spotify, Service::Spotify, true, true, 3000},
    };
    for (const LaunchCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.album ? " album" : " track") + (c.fromClient ? " for a client" : ""));
        forget();
        m_alerts.clear();
        m_alerts.setHolding(true);
        m_launcher.launches.clear();
        const std::shared_ptr<MusicItem> item = c.album ? std::shared_ptr<MusicItem>(album(ItemSourceType(7)))
                                                        : track(ItemSourceType(7));
        const LinkClient requester = c.fromClient ? linkClient() : LinkClient();
        const QString clientName = c.fromClient ? QLatin1String(kClientName) : QString();
        switch (c.service) {
        case Service::iTunes:
            controller().playiTunesTrack(std::static_pointer_cast<Track>(item), requester, clientName);
            break;
        case Service::Spotify:
            if (c.album)
                controller().playSpotifyAlbum(std::static_pointer_cast<Album>(item), requester, clientName);
            else
                controller().playSpotifyTrack(std::static_pointer_cast<Track>(item), requester, clientName);
            break;
        default:
            controller().playRdioAlbum(std::static_pointer_cast<Album>(item), requester, clientName);
            break;
        }

        // The fixture's local player is the program "true", which has no desktop entry.
        const QString name = c.kind == Kind::iTunes ? QStringLiteral("A music player") : MusicPlayerTypes::rawValue(c.kind);
        const QString title = name + QStringLiteral(" is not running");
        const QString message = name + QStringLiteral(" is starting up. This may take a few moments.");
        if (c.fromClient) {
            EXPECT_EQ(m_alerts.count(), 0) << "a client's alert shows there, not here";
            EXPECT_EQ(payloads(kShowAlert), QList<QVariantMap>{alertPayload(title, message)});
        } else {
            ASSERT_EQ(m_alerts.count(), 1);
            EXPECT_EQ(m_alerts.last().title, title);
            EXPECT_EQ(m_alerts.last().message, message);
            EXPECT_EQ(m_alerts.last().buttons, QStringList{QStringLiteral("OK")});
            EXPECT_EQ(m_alerts.last().style, Alert::Style::Warning);
            EXPECT_TRUE(payloads(kShowAlert).isEmpty());
            EventWait::drainPosted();
            EXPECT_TRUE(m_launcher.launches.isEmpty()) << "started before the user answered";
            EXPECT_EQ(waiting(), nullptr);
            ASSERT_TRUE(m_alerts.answerHeld(0));
        }
        EventWait::drainPosted();
        EXPECT_EQ(launchedKinds(), QList<Kind>{c.kind});
        ASSERT_NE(waiting(), nullptr);
        EXPECT_EQ(waiting()->musicItem, item);
        EXPECT_EQ(waiting()->type, c.service);
        EXPECT_EQ(waiting()->clientName, clientName);
        EXPECT_EQ(activeKind(), std::nullopt);

        ASSERT_NO_FATAL_FAILURE(launchPlayer(c.kind));
        if (c.delayMs > 0) {
            m_clock.advance(c.delayMs - 1);
            EXPECT_EQ(activeKind(), std::nullopt) << "played before the delay";
            EXPECT_NE(waiting(), nullptr);
            m_clock.advance(1);
        }
        EXPECT_EQ(activeKind(), c.kind);
        EXPECT_EQ(waiting(), nullptr);
        const auto preferred = c.album ? std::static_pointer_cast<Album>(item)->preferredSource()
                                       : std::static_pointer_cast<Track>(item)->preferredSource();
        EXPECT_EQ(preferred, c.service);
        EXPECT_EQ(controller().remoteClientName(), clientName);
        EXPECT_TRUE(MusicItem::isPlaceholderImage(controller().currentAlbumArt()));
        if (c.kind == Kind::Spotify) {
            EXPECT_EQ(opened(c.kind), QStringList{QLatin1String(c.album ? kSpotifyAlbumKey : kSpotifyTrackKey)});
        } else if (c.kind == Kind::Rdio) {
            EXPECT_EQ(opened(c.kind), QStringList{QLatin1String(kRdioKey)});
        }

        // The next case starts afresh, with no player running.
        stopPlayer(c.kind);
        reserveBusName(c.kind);
        m_controller.reset();
        makeController();
    }
}

TEST_F(LaunchTest, APlayerNotInstalledIsReportedAndNothingStartsOrWaits)
{
    setInstalled(Kind::Rdio, false);
    const QVariantMap expected = alertPayload(QStringLiteral("Rdio is not installed"), QStringLiteral("Please install Rdio"));

    controller().playRdioAlbum(album(ItemSourceType::Rdio), linkClient(), QLatin1String(kClientName));
    EXPECT_EQ(payloads(kShowAlert), QList<QVariantMap>{expected});
    controller().playRdioTrack(track(ItemSourceType::Rdio));
    ASSERT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(m_alerts.last().title, expected.value(QLatin1String(RemoteKeys::kTitle)));
    EXPECT_EQ(m_alerts.last().message, expected.value(QLatin1String(RemoteKeys::kMessage)));

    EventWait::drainPosted();
    EXPECT_TRUE(m_launcher.launches.isEmpty());
    EXPECT_EQ(waiting(), nullptr);
    EXPECT_TRUE(payloads(kShowAlert).isEmpty());
}

TEST_F(LaunchTest, AClientAlertGoesOnlyToAClientOfTheRunningServer)
{
    // No server running, or a requester whose connection has closed: nothing is sent, nothing
    // is shown here, and the player still starts for the item.
    const LinkClient requester = linkClient();
    m_link.stopServing();
    controller().playSpotifyTrack(track(ItemSourceType::Spotify), requester, QLatin1String(kClientName));
    ASSERT_NO_FATAL_FAILURE(m_link.serveAgain());
    EventWait::drainPosted();
    EXPECT_TRUE(payloads(kShowAlert).isEmpty());
    EXPECT_EQ(m_alerts.count(), 0);
    EXPECT_EQ(launchedKinds(), QList<Kind>{Kind::Spotify});

    QTcpSocket stranger;
    const LinkClient notOurs = LinkClient::of(&stranger);
    EXPECT_FALSE(notOurs.isNull());
    controller().playSpotifyTrack(track(ItemSourceType::Spotify), notOurs, QLatin1String(kClientName));
    EventWait::drainPosted();
    EXPECT_TRUE(payloads(kShowAlert).isEmpty());
    EXPECT_EQ(m_alerts.count(), 0) << "a request from the link never alerts on this Mac";
}

TEST_F(LaunchTest, OnlyTheWaitingServicesPlayerTakesTheItem)
{
    // Rdio's item waits; Spotify starting changes nothing, whenever.
    controller().playRdioTrack(track(ItemSourceType::Rdio));
    EventWait::drainPosted();
    ASSERT_NE(waiting(), nullptr);
    ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::Spotify));
    m_clock.advance(PlayerController::kRdioLaunchDelayMs);
    ASSERT_NE(waiting(), nullptr);
    EXPECT_EQ(waiting()->type, Service::Rdio);
    EXPECT_TRUE(opened(Kind::Spotify).isEmpty());

    // A launch notice naming no player, or none at all, is ignored too.
    for (const QVariantMap &userInfo : {QVariantMap{}, QVariantMap{{PlayerLaunchNotifier::kApplicationNameKey, 3}},
                                        QVariantMap{{PlayerLaunchNotifier::kApplicationNameKey, QStringLiteral("rdio")}}})
        controller().launchedApp(Notification{PlayerLaunchNotifier::kPlayerLaunchedNotification, userInfo});
    m_clock.advance(PlayerController::kRdioLaunchDelayMs);
    EXPECT_NE(waiting(), nullptr);

    // Its own player, however much later.
    m_clock.advance(3'600'000);
    ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::Rdio));
    m_clock.advance(PlayerController::kRdioLaunchDelayMs);
    EXPECT_EQ(activeKind(), Kind::Rdio);
    EXPECT_EQ(opened(Kind::Rdio), QStringList{QLatin1String(kRdioKey)});
    EXPECT_EQ(waiting(), nullptr);
}

TEST_F(LaunchTest, ALaterRequestBeforeTheLaunchReplacesTheWaitingItem)
{
    const std::shared_ptr<Track> first = track(ItemSourceType::Spotify, QStringLiteral("First"));
    const std::shared_ptr<Track> second = track(ItemSourceType::Rdio, QStringLiteral("Second"));
    controller().playSpotifyTrack(first);
    // The user's answer to the first alert comes before the second request.
    EventWait::drainPosted();
    controller().playRdioTrack(second);
    EventWait::drainPosted();
    EXPECT_EQ(launchedKinds(), (QList<Kind>{Kind::Spotify, Kind::Rdio}));
    ASSERT_NE(waiting(), nullptr);
    EXPECT_EQ(waiting()->musicItem, second);

    ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::Spotify));
    m_clock.advance(PlayerController::kSpotifyLaunchDelayMs);
    EXPECT_EQ(first->preferredSource(), std::nullopt) << "the replaced item is never played";
    EXPECT_TRUE(opened(Kind::Spotify).isEmpty());
    EXPECT_EQ(waiting()->musicItem, second);
}

TEST_F(LaunchTest, DuringTheDelay)
{
    struct DelayCase {
        const char *name;
        // What happens during Spotify's delay; Rdio runs already for the first case.
        bool otherRequestPlays;
    };
    for (const DelayCase c : {DelayCase{"a request that plays clears the item", true},
                              DelayCase{"a request for another player not running replaces it", false}}) {
        SCOPED_TRACE(c.name);
        if (c.otherRequestPlays)
            startPlayer(Kind::Rdio);
        const std::shared_ptr<Track> first = track(ItemSourceType::Spotify, QStringLiteral("First"));
        const std::shared_ptr<Track> second = track(ItemSourceType::Rdio, QStringLiteral("Second"));
        controller().playSpotifyTrack(first);
        EventWait::drainPosted();
        ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::Spotify));
        m_clock.advance(1000);

        controller().playRdioTrack(second);
        EventWait::drainPosted();
        m_clock.advance(PlayerController::kSpotifyLaunchDelayMs);

        EXPECT_EQ(first->preferredSource(), std::nullopt);
        EXPECT_TRUE(opened(Kind::Spotify).isEmpty());
        if (c.otherRequestPlays) {
            EXPECT_EQ(waiting(), nullptr);
            EXPECT_EQ(activeKind(), Kind::Rdio) << "the delayed step switched nothing";
            EXPECT_EQ(opened(Kind::Rdio), QStringList{QLatin1String(kRdioKey)});
        } else {
            // Not handed to Spotify, where it would play nothing and be lost: it waits for
            // Rdio.
            ASSERT_NE(waiting(), nullptr);
            EXPECT_EQ(waiting()->musicItem, second);
            EXPECT_EQ(waiting()->type, Service::Rdio);
            EXPECT_NE(activeKind(), Kind::Spotify);
            ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::Rdio));
            m_clock.advance(PlayerController::kRdioLaunchDelayMs);
            EXPECT_EQ(activeKind(), Kind::Rdio);
            EXPECT_EQ(second->preferredSource(), Service::Rdio);
            EXPECT_EQ(opened(Kind::Rdio), QStringList{QLatin1String(kRdioKey)});
        }
        stopPlayer(Kind::Spotify);
        stopPlayer(Kind::Rdio);
        reserveBusName(Kind::Spotify);
        reserveBusName(Kind::Rdio);
        m_controller.reset();
        makeController();
        m_launcher.launches.clear();
    }
}

TEST_F(LaunchTest, AnItemNeitherTrackNorAlbumIsLeftWaiting)
{
    const MusicItemPtr item = MusicItem::create(ItemSourceType::Spotify, QStringLiteral("x"), QStringLiteral("Odd"));
    controller().openPlayerAndPlayMusicItem(Service::Spotify, item);
    controller().openPlayerAndPlayMusicItem(Service::Pandora, track(ItemSourceType::Pandora));
    EventWait::drainPosted();
    EXPECT_EQ(m_alerts.count(), 1) << "Pandora has no application to start";
    ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::Spotify));
    m_clock.advance(PlayerController::kSpotifyLaunchDelayMs);
    EXPECT_EQ(activeKind(), std::nullopt);
    ASSERT_NE(waiting(), nullptr);
    EXPECT_EQ(waiting()->musicItem, item);
}

// The alert here does not hold up the main loop: a linked client's request is handled on its
// own while it is open. Being the later request, it replaces the one here, whose alert closes
// and whose player never starts.
TEST_F(LaunchTest, WhileALocalAlertIsOpenAClientsRequestIsHandledOnItsOwn)
{
    m_alerts.setHolding(true);
    const std::shared_ptr<Track> local = track(ItemSourceType::Spotify, QStringLiteral("Local"));
    const std::shared_ptr<Track> remote = track(ItemSourceType::Rdio, QStringLiteral("Remote"));
    controller().playSpotifyTrack(local);
    EventWait::drainPosted();
    ASSERT_EQ(m_alerts.heldCount(), 1);

    controller().playRdioTrack(remote, linkClient(), QLatin1String(kClientName));
    EventWait::drainPosted();
    EXPECT_EQ(payloads(kShowAlert).size(), 1);
    EXPECT_EQ(launchedKinds(), QList<Kind>{Kind::Rdio});
    ASSERT_NE(waiting(), nullptr);
    EXPECT_EQ(waiting()->musicItem, remote);
    EXPECT_EQ(waiting()->clientName, QLatin1String(kClientName));

    EXPECT_EQ(m_alerts.heldCount(), 0) << "the replaced request's alert is still open";
    EXPECT_FALSE(m_alerts.answerHeld(0));
    EventWait::drainPosted();
    EXPECT_EQ(launchedKinds(), QList<Kind>{Kind::Rdio});
    ASSERT_NE(waiting(), nullptr);
    EXPECT_EQ(waiting()->musicItem, remote);
}

// The alerts name the local player as the user knows it: the desktop entry that is started
// for it, else neutrally. (While a player runs no such alert comes; the name it gives itself
// is shown elsewhere.) Spotify keeps its own name.
TEST_F(LaunchTest, TheLaunchAlertsNameThePlayerAsTheUserKnowsIt)
{
    const QString startingUp = QStringLiteral(" is starting up. This may take a few moments.");
    const struct {
        const char *name;
        Kind kind;
        bool defaultEntry;   // the desktop's default music player is the entry "Test Player"
        QString application; // "iTunes Application"
        QString title;
        QString message;
    } rows[] = {
        {"a desktop entry's Name", Kind::iTunes, true, QString(), QStringLiteral("Test Player is not running"),
         QStringLiteral("Test Player") + startingUp},
        {"a program without an entry", Kind::iTunes, false, QStringLiteral("true"),
         QStringLiteral("A music player is not running"), QStringLiteral("A music player") + startingUp},
        {"nothing to start", Kind::iTunes, false, QStringLiteral("trovine-no-such-player"),
         QStringLiteral("A music player is not installed"), QStringLiteral("Please install a music player")},
        {"Spotify", Kind::Spotify, true, QString(), QStringLiteral("Spotify is not running"),
         QStringLiteral("Spotify") + startingUp},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.defaultEntry) {
            ASSERT_NO_FATAL_FAILURE(installDefaultMusicPlayer(QStringLiteral("Test Player"), QStringLiteral("true")));
        } else {
            QFile::remove(m_xdgFolders.configHome() + QStringLiteral("/mimeapps.list"));
            UserDefaults::standard().setString(PlayerApplications::kITunesApplicationKey, row.application);
        }
        m_alerts.clear();
        if (row.kind == Kind::iTunes)
            controller().playiTunesTrack(track(ItemSourceType::iTunes), linkClient(), QLatin1String(kClientName));
        else
            controller().playSpotifyTrack(track(ItemSourceType::Spotify));
        EventWait::drainPosted();
        if (row.kind == Kind::iTunes) {
            // The same words go to a linked client.
            EXPECT_EQ(payloads(kShowAlert), QList<QVariantMap>{alertPayload(row.title, row.message)});
        } else {
            ASSERT_EQ(m_alerts.count(), 1);
            EXPECT_EQ(m_alerts.last().title, row.title);
            EXPECT_EQ(m_alerts.last().message, row.message);
        }
    }
}

// The desktop's default music player runs a program that exits at once and never comes onto
// the bus: once the launch time-out has passed, the item is given up and the requester told
// that the player started does not answer, once; the player coming later finds nothing to play.
TEST_F(LaunchTest, ALocalPlayerThatNeverComesOntoTheBusGivesTheItemUp)
{
    ASSERT_NO_FATAL_FAILURE(installDefaultMusicPlayer(QStringLiteral("Test Player"), QStringLiteral("true %U")));
    const QString title = QStringLiteral("Test Player does not answer");
    const QString message = QStringLiteral("Test Player was started but did not come up for Trovine to control it.");
    for (const bool fromClient : {false, true}) {
        SCOPED_TRACE(fromClient ? "for a client" : "on this computer");
        restartStartingForReal();
        const std::shared_ptr<Track> item = track(ItemSourceType::iTunes);
        if (fromClient)
            controller().playiTunesTrack(item, linkClient(), QLatin1String(kClientName));
        else
            controller().playiTunesTrack(item);
        EventWait::drainPosted();
        ASSERT_NE(waiting(), nullptr);
        EXPECT_EQ(payloads(kShowAlert).size(), fromClient ? 1 : 0);

        m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs - 1);
        EXPECT_NE(waiting(), nullptr) << "given up before the time-out";
        m_clock.advance(1);
        EventWait::drainPosted();
        EXPECT_EQ(waiting(), nullptr);
        if (fromClient) {
            EXPECT_EQ(payloads(kShowAlert), QList<QVariantMap>{alertPayload(title, message)});
            EXPECT_EQ(m_alerts.count(), 0);
        } else {
            const QList<Alert> shown = alertsTitled(title);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.constFirst().message, message);
            EXPECT_EQ(shown.constFirst().buttons, QStringList{QStringLiteral("OK")});
            EXPECT_EQ(m_alerts.count(), 2);
        }

        m_clock.advance(10 * PlayerController::kLocalPlayerLaunchTimeoutMs);
        EXPECT_TRUE(payloads(kShowAlert).isEmpty());
        EXPECT_EQ(m_alerts.count(), fromClient ? 0 : 2) << "told once";
        ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::iTunes));
        EXPECT_EQ(activeKind(), std::nullopt);
        EXPECT_EQ(item->preferredSource(), std::nullopt) << "the given-up item played";
        stopPlayer(Kind::iTunes);
        reserveBusName(Kind::iTunes);
    }
}

// Only the wait of the launch that left the item waiting can give it up.
TEST_F(LaunchTest, ALocalPlayerGivesUpOnlyTheItemItsOwnLaunchLeftWaiting)
{
    const QString title = QStringLiteral("A music player does not answer");
    // It comes in time: the item plays and nothing is given up later.
    controller().playiTunesTrack(track(ItemSourceType::iTunes));
    EventWait::drainPosted();
    ASSERT_NE(waiting(), nullptr);
    m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs - 1);
    ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::iTunes));
    EXPECT_EQ(activeKind(), Kind::iTunes);
    EXPECT_EQ(waiting(), nullptr);
    // Just past the time-out (the album-art step that the play scheduled, which would look
    // the album up online, is not due yet).
    m_clock.advance(1);
    EXPECT_TRUE(alertsTitled(title).isEmpty());
    stopPlayer(Kind::iTunes);
    reserveBusName(Kind::iTunes);
    m_controller.reset();
    makeController();

    // A second request starts the player again: the first wait ends nothing, the second one
    // gives up the second item.
    const std::shared_ptr<Track> first = track(ItemSourceType::iTunes, QStringLiteral("First"));
    const std::shared_ptr<Track> second = track(ItemSourceType::iTunes, QStringLiteral("Second"));
    controller().playiTunesTrack(first);
    EventWait::drainPosted();
    m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs / 2);
    controller().playiTunesTrack(second);
    EventWait::drainPosted();
    m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs / 2);
    ASSERT_NE(waiting(), nullptr);
    EXPECT_EQ(waiting()->musicItem, second);
    EXPECT_TRUE(alertsTitled(title).isEmpty());
    m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs / 2);
    EXPECT_EQ(waiting(), nullptr);
    EXPECT_EQ(alertsTitled(title).size(), 1);

    // Spotify's item, waiting when the local player's wait ends, keeps waiting.
    controller().playiTunesTrack(first);
    EventWait::drainPosted();
    controller().playSpotifyTrack(track(ItemSourceType::Spotify));
    EventWait::drainPosted();
    m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs);
    ASSERT_NE(waiting(), nullptr);
    EXPECT_EQ(waiting()->type, Service::Spotify);
    EXPECT_EQ(alertsTitled(title).size(), 1);
}

// Rhythmbox 3.4.6 owns its application's name (its desktop entry's id, org.gnome.Rhythmbox3)
// and shows its window 5 to 16 s before it owns its MPRIS name: a request made then, here or
// by a linked client, finds its application running. No "not running" alert comes to anyone
// and nothing is started again; the item waits and plays once the player is on the bus.
TEST_F(LaunchTest, APlayerWhoseApplicationRunsIsNotCalledNotRunningAndTakesTheItemOnceUp)
{
    const QString id = QStringLiteral("org.example.StartingPlayer.p%1").arg(QCoreApplication::applicationPid());
    MarkerProgram program;
    ASSERT_TRUE(program.isValid());
    ASSERT_NO_FATAL_FAILURE(installDefaultMusicPlayer(QStringLiteral("Rhythmbox"), program.path(), id));
    for (const bool fromClient : {false, true}) {
        SCOPED_TRACE(fromClient ? "for a client" : "on this computer");
        restartStartingForReal();
        // Its application's name taken, its MPRIS name not yet.
        const QString connectionName = QStringLiteral("starting-application-%1").arg(fromClient);
        QDBusConnection application = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        ASSERT_TRUE(application.registerService(id));
        ASSERT_TRUE(PlayerApplications::applicationRuns(Kind::iTunes));

        const std::shared_ptr<Album> item = album(ItemSourceType::iTunes);
        if (fromClient)
            controller().playiTunesAlbum(item, linkClient(), QLatin1String(kClientName));
        else
            controller().playiTunesAlbum(item);
        EventWait::drainPosted();
        EXPECT_EQ(m_alerts.count(), 0);
        EXPECT_TRUE(payloads(kShowAlert).isEmpty());
        ASSERT_NE(waiting(), nullptr);
        EXPECT_EQ(waiting()->musicItem, item);

        ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::iTunes));
        EXPECT_EQ(activeKind(), Kind::iTunes);
        EXPECT_EQ(waiting(), nullptr);
        EXPECT_EQ(item->preferredSource(), Service::iTunes);
        EXPECT_EQ(controller().remoteClientName(), fromClient ? QLatin1String(kClientName) : QString());
        EXPECT_EQ(m_alerts.count(), 0);
        EXPECT_TRUE(payloads(kShowAlert).isEmpty());
        EXPECT_FALSE(program.hasRun()) << "a running application was started again";

        stopPlayer(Kind::iTunes);
        reserveBusName(Kind::iTunes);
        application.unregisterService(id);
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

// What the user is told names what the player is: "not installed" only when no such program
// is; a player that was started and never came onto the bus does not answer, and Quod Libet's
// words say what it needs switched on for that.
TEST_F(LaunchTest, AStartedPlayerThatNeverComesIsToldApartFromOneNotInstalled)
{
    const QString notAnswering = QStringLiteral(" was started but did not come up for Trovine to control it.");
    const struct {
        const char *name;
        QString entryId; // the desktop's music player; none: the program below is set instead
        QString entryName;
        QString program;
        QString title;
        QString message;
    } rows[] = {
        {"no such program", QString(), QString(), QStringLiteral("trovine-no-such-player"),
         QStringLiteral("A music player is not installed"), QStringLiteral("Please install a music player")},
        {"a program that never comes", QString(), QString(), QStringLiteral("true"),
         QStringLiteral("A music player does not answer"), QStringLiteral("A music player") + notAnswering},
        {"an entry that never comes", QStringLiteral("org.example.Player"), QStringLiteral("Example Player"),
         QString(), QStringLiteral("Example Player does not answer"), QStringLiteral("Example Player") + notAnswering},
        {"Quod Libet without its MPRIS plugin", QStringLiteral("io.github.quodlibet.QuodLibet"),
         QStringLiteral("Quod Libet"), QString(), QStringLiteral("Quod Libet does not answer"),
         QStringLiteral("Quod Libet") + notAnswering
             + QStringLiteral(" Quod Libet is seen only with its MPRIS plugin switched on (Preferences, Plugins, "
                              "\"MPRIS D-Bus Support\").")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.entryId.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(installDefaultMusicPlayer(row.entryName, QStringLiteral("true %U"), row.entryId));
        } else {
            ASSERT_TRUE(m_xdgFolders.setDefaultMusicPlayer(QString()));
            UserDefaults::standard().setString(PlayerApplications::kITunesApplicationKey, row.program);
        }
        m_controller.reset();
        makeController();
        m_alerts.clear();
        m_launcher.launches.clear();
        controller().playiTunesTrack(track(ItemSourceType::iTunes));
        EventWait::drainPosted();
        m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs);
        EventWait::drainPosted();

        ASSERT_FALSE(m_alerts.alerts().isEmpty());
        EXPECT_EQ(m_alerts.last().title, row.title);
        EXPECT_EQ(m_alerts.last().message, row.message);
        EXPECT_EQ(waiting(), nullptr);
    }
}

// One alert per request, that of the last one, and none once its request is gone. The
// requests are made here for the local player, which does not run until a step starts it.
TEST_F(LaunchTest, OneAlertIsOpenForTheLastRequestAndNoneOnceItIsGone)
{
    enum class Step {
        Click,       // a song asked for here
        Answer,      // the user presses OK on the oldest alert open
        WaitEnds,    // the wait for the started player ends
        PlayerComes, // the player comes onto the bus (started for a request, or by the user)
    };
    using enum Step;
    const QString startingUp = QStringLiteral("A music player is not running");
    const QString notAnswering = QStringLiteral("A music player does not answer");
    const struct {
        const char *name;
        std::vector<Step> steps;
        QStringList open;  // the titles of the alerts open at the end
        int launches;      // the player's starts
        int played;        // the song played (1 the first asked for), 0 for none
        int waiting;       // the song still waiting for the player, 0 for none
    } rows[] = {
        {"a double click while the alert is open", {Click, Click}, {startingUp}, 0, 0, 0},
        {"a double click, answered", {Click, Click, Answer}, {}, 1, 0, 2},
        {"a click while the started player is awaited, whose wait ends", {Click, Answer, Click, WaitEnds},
         {startingUp}, 1, 0, 0},
        {"that click answered, and its own wait ends", {Click, Answer, Click, WaitEnds, Answer, WaitEnds},
         {notAnswering}, 2, 0, 0},
        {"a click after the wait ended", {Click, Answer, WaitEnds, Click}, {startingUp}, 1, 0, 0},
        {"the player comes while the later alert is open", {Click, Answer, Click, PlayerComes, Answer}, {}, 1, 2, 0},
        {"a click that plays at once", {Click, PlayerComes, Click}, {}, 0, 2, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        m_controller.reset();
        makeController();
        m_alerts.clear();
        m_alerts.setHolding(true);
        m_launcher.launches.clear();
        QList<std::shared_ptr<Track>> songs;
        for (const Step step : row.steps) {
            switch (step) {
            case Click:
                songs.append(track(ItemSourceType::iTunes, QStringLiteral("Song %1").arg(songs.size() + 1)));
                controller().playiTunesTrack(songs.constLast());
                break;
            case Answer:
                ASSERT_TRUE(m_alerts.answerHeld(0));
                break;
            case WaitEnds:
                m_clock.advance(PlayerController::kLocalPlayerLaunchTimeoutMs);
                break;
            case PlayerComes:
                ASSERT_NO_FATAL_FAILURE(launchPlayer(Kind::iTunes));
                break;
            }
            EventWait::drainPosted();
        }

        // The fixture has no music library: a song handed to the player is not found in it, which
        // an alert of its own says, whatever the launch did.
        QStringList open;
        for (const Alert &alert : m_alerts.heldAlerts()) {
            if (alert.title != iTunesPlayer::kTrackNotFoundTitle)
                open.append(alert.title);
        }
        EXPECT_EQ(open, row.open);
        EXPECT_EQ(launchedKinds().size(), row.launches);
        for (qsizetype index = 0; index < songs.size(); ++index) {
            const bool played = songs[index]->preferredSource() == Service::iTunes;
            EXPECT_EQ(played, index + 1 == row.played) << "song " << index + 1;
        }
        if (row.waiting == 0) {
            EXPECT_EQ(waiting(), nullptr);
        } else {
            ASSERT_NE(waiting(), nullptr);
            EXPECT_EQ(waiting()->musicItem, songs.at(row.waiting - 1));
        }

        if (std::find(row.steps.begin(), row.steps.end(), PlayerComes) != row.steps.end()) {
            stopPlayer(Kind::iTunes);
            reserveBusName(Kind::iTunes);
        }
    }
}

TEST_F(LaunchTest, ARefusedStartIsNotReportedAndTheItemWaits)
{
    m_launcher.started = false;
    controller().playSpotifyTrack(track(ItemSourceType::Spotify));
    EventWait::drainPosted();
    EXPECT_EQ(m_alerts.count(), 1);
    EXPECT_EQ(launchedKinds(), QList<Kind>{Kind::Spotify});
    EXPECT_NE(waiting(), nullptr);
}

} // namespace
