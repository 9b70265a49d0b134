#pragma once

#include "../TestPlayerController.h"

#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/ApplicationShell.h"
#include "platform/MusicLibrary.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotification.h"
#include "players/PlayerApplications.h"
#include "remote/RemotePlayer.h"
#include "remote/SocketController.h"
#include "services/reporting/DataReporter.h"
#include "support/EventWait.h"
#include "support/FakeMprisPlayer.h"
#include "support/LinkMessageReader.h"
#include "support/NotificationRecorder.h"
#include "support/StrictVariant.h"
#include "support/TemporaryXdgFolders.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}
inline void PrintTo(MusicPlayerType kind, std::ostream *out)
{
    *out << MusicPlayerTypes::rawValue(kind).toStdString();
}

// Stands in for the application shell: writes each status text it is given into a log as
// "status:<text>", and each user notification as "notification:<title>" (kept in full in
// `notifications`).
class RecordingShell : public ApplicationShell
{
public:
    explicit RecordingShell(QStringList &log)
        : m_log(log)
    {
    }
    void updateStatusItemText(const QString &text) override { m_log.append(QStringLiteral("status:") + text); }
    void processUserNotification(const UserNotification &notification) override
    {
        m_log.append(QStringLiteral("notification:") + notification.title);
        notifications.append(notification);
    }

    QList<UserNotification> notifications;

private:
    QStringList &m_log;
};

// A playback controller of the test's own against fake MPRIS players on the run's session bus.
// Every player is aimed at a bus name nobody owns until the test starts its fake; user
// defaults and XDG folders are temporary; timers and delayed blocks run on the test clock.
// What the controller tells linked clients arrives at a link server end on the loopback
// interface (the link controller's server runs with that one client); notifications, started
// tracks and console lines are recorded in the order they come.
class ControllerFixture : public ::testing::Test
{
protected:
    static constexpr int kCallTimeoutMs = 5000;
    static constexpr qint64 kTrackLengthUs = 200'000'000;

    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no D-Bus session bus; run the tests under dbus-run-session";
        ASSERT_TRUE(m_folder.isValid());
        UserDefaults::setStandard(new UserDefaults(m_folder.filePath(QStringLiteral("defaults.plist"))));
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setInteger(PlayerApplications::kCallTimeoutKey, kCallTimeoutMs);
        defaults.setString(QLatin1String(MusicLibrary::kLibraryPathKey), m_folder.filePath(QStringLiteral("none.xml")));
        defaults.setBool(QLatin1String(SettingsKeys::kDataCollectionKey), true);
        for (const MusicPlayerType kind : {MusicPlayerType::iTunes, MusicPlayerType::Spotify, MusicPlayerType::Rdio})
            defaults.setString(serviceKey(kind), FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));

        ASSERT_NO_FATAL_FAILURE(m_link.connect());

        for (const char *name : kObservedNotifications) {
            NotificationCenter::defaultCenter().addObserver(&m_context, QLatin1String(name),
                                                            [this](const Notification &notification) {
                                                                m_log.append(notification.name);
                                                            });
        }
        QObject::connect(&DataReporter::sharedReporter(), &DataReporter::eventReady, &m_context,
                         [this](const QString &event, const QVariantMap &data) {
                             // The discovery list a track change refreshes reports its own fetch time.
                             if (event == QLatin1String("album_fetch"))
                                 return;
                             m_log.append(event + QLatin1Char(':') + data.value(QStringLiteral("title")).toString());
                         });
        s_consoleLines = &m_consoleLines;
        s_previousHandler = qInstallMessageHandler(&ControllerFixture::captureConsoleLine);
    }

    void TearDown() override
    {
        qInstallMessageHandler(s_previousHandler);
        s_consoleLines = nullptr;
        m_controller.reset();
        m_players.clear();
        SocketController::sharedController().setServerNameObserver(nullptr);
        SocketController::sharedController().setConnecting(false);
        ApplicationShell::setApplication(nullptr);
        EventWait::drainPosted();
        UserDefaults::setStandard(nullptr);
    }

    static QString serviceKey(MusicPlayerType kind)
    {
        switch (kind) {
        case MusicPlayerType::iTunes:
            return PlayerApplications::kITunesServiceKey;
        case MusicPlayerType::Spotify:
            return PlayerApplications::kSpotifyServiceKey;
        case MusicPlayerType::Rdio:
            return PlayerApplications::kRdioServiceKey;
        default:
            break;
        }
        ADD_FAILURE() << "no fake player for this kind";
        return {};
    }

    // A track of the kind's fake: a track id the backend accepts, and texts naming the kind.
    static QVariantMap trackOf(MusicPlayerType kind, const QString &title = QString())
    {
        const QString name = MusicPlayerTypes::rawValue(kind);
        const QString id = kind == MusicPlayerType::Spotify ? QStringLiteral("/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC")
                                                            : QStringLiteral("/org/mpris/MediaPlayer2/Track/7");
        return FakeMprisPlayer::metadata(id, title.isEmpty() ? name + QStringLiteral(" Song") : title,
                                         name + QStringLiteral(" Album"), name + QStringLiteral(" Artist"),
                                         kTrackLengthUs);
    }

    // The kind's next fake takes a bus name chosen now: a controller made before it starts
    // follows its notices (the controller follows the names set when it is made).
    void reserveBusName(MusicPlayerType kind)
    {
        const QString name = FakeMprisPlayer::uniqueBusName(MusicPlayerTypes::rawValue(kind).toLower());
        UserDefaults::standard().setString(serviceKey(kind), name);
        m_reservedNames[kind] = name;
    }

    // Starts the kind's fake under its reserved bus name, else a fresh one, aims the kind at
    // it and sets its state; the fake plays 2 s into its track.
    FakeMprisPlayer &startPlayer(MusicPlayerType kind, const QString &status = QStringLiteral("Paused"),
                                 const std::optional<QVariantMap> &metadata = std::nullopt)
    {
        const auto reserved = m_reservedNames.find(kind);
        QString name = FakeMprisPlayer::uniqueBusName(MusicPlayerTypes::rawValue(kind).toLower());
        if (reserved != m_reservedNames.end()) {
            name = reserved->second;
            m_reservedNames.erase(reserved);
        }
        auto player = std::make_unique<FakeMprisPlayer>(name);
        EXPECT_TRUE(player->isReady()) << "fake player did not start";
        EXPECT_TRUE(player->setMetadata(metadata.value_or(trackOf(kind))));
        EXPECT_TRUE(player->setPositionMicroseconds(2'000'000));
        EXPECT_TRUE(player->setPlaybackStatus(status));
        UserDefaults::standard().setString(serviceKey(kind), player->busName());
        FakeMprisPlayer &started = *player;
        m_players[kind] = std::move(player);
        return started;
    }

    // Ends the kind's fake and waits until its bus name has no owner.
    void stopPlayer(MusicPlayerType kind)
    {
        m_players.erase(kind);
        const auto bundle = kind == MusicPlayerType::iTunes    ? MusicPlayerBundleID::iTunes
                            : kind == MusicPlayerType::Spotify ? MusicPlayerBundleID::Spotify
                                                               : MusicPlayerBundleID::Rdio;
        EXPECT_TRUE(EventWait::until([bundle] { return !PlayerApplications::isRunning(bundle); }));
    }

    FakeMprisPlayer &player(MusicPlayerType kind) { return *m_players.at(kind); }

    // The calls to the Player interface every running fake got since the last call, by kind.
    std::map<MusicPlayerType, QStringList> playerCalls()
    {
        std::map<MusicPlayerType, QStringList> calls;
        for (auto &[kind, fake] : m_players) {
            calls[kind] = fake->calls(QStringLiteral("Player."));
            fake->clearCalls();
        }
        return calls;
    }
    void forgetPlayerCalls() { playerCalls(); }

    // Forgets what was recorded so far: notifications, link messages, the fakes' calls.
    void forget()
    {
        m_log.clear();
        linkMessages();
        forgetPlayerCalls();
    }

    // The link controller tells this controller of the link client's server name.
    TestPlayerController &makeController()
    {
        m_controller = std::make_unique<TestPlayerController>(false);
        SocketController::sharedController().setServerNameObserver(m_controller.get());
        m_controller->init();
        return *m_controller;
    }
    TestPlayerController &controller() { return *m_controller; }

    // The link client reports its server name (`change` as it hands it over).
    void reportServerName(const QVariantMap &change)
    {
        controller().observeValueForKeyPath(QLatin1String(PlayerController::kCurrentServerNameKeyPath), nullptr,
                                            change);
    }
    void reportServerName(const QVariant &name)
    {
        reportServerName(QVariantMap{{QLatin1String(PlayerController::kKeyValueChangeNewKey), name}});
    }

    // The kind of the active player; none without one.
    std::optional<MusicPlayerType> activeKind()
    {
        const std::shared_ptr<MusicPlayer> active = controller().activePlayer();
        return active ? std::optional(active->type()) : std::nullopt;
    }

    // The link messages of `action` the client received since the last call to messages().
    static QList<QVariantMap> ofAction(const QList<QVariantMap> &messages, const QString &action)
    {
        QList<QVariantMap> found;
        for (const QVariantMap &message : messages) {
            if (message.value(QStringLiteral("action")) == action)
                found.append(message);
        }
        return found;
    }
    // Blocks queued for the main thread (a change of player queues the whole state for
    // clients) run first, so that what they send is in this look and not in a later one.
    QList<QVariantMap> linkMessages()
    {
        EventWait::drainPosted();
        return m_link.messages();
    }
    // The payloads of `action` the linked client received since the last look (the other
    // messages are gone too).
    QList<QVariantMap> payloads(const QString &action)
    {
        QList<QVariantMap> found;
        for (const QVariantMap &message : ofAction(linkMessages(), action))
            found.append(message.value(QStringLiteral("payload")).toMap());
        return found;
    }

    // The "trackChanged" payload without a player or a track, with the service flags given.
    static QVariantMap emptyTrackPayload(const QVariantMap &flags)
    {
        QVariantMap payload = flags;
        payload.insert(QStringLiteral("trackDictionary"),
                       QVariantMap{{QStringLiteral("trackName"), QStringLiteral("")},
                                   {QStringLiteral("albumName"), QStringLiteral("")},
                                   {QStringLiteral("artistName"), QStringLiteral("")},
                                   {QStringLiteral("duration"), qint64(0)},
                                   {QStringLiteral("explicit"), false},
                                   {QStringLiteral("number"), qint64(1)}});
        payload.insert(QStringLiteral("source"), QStringLiteral(""));
        payload.insert(QStringLiteral("trackDuration"), qint64(0));
        payload.insert(QStringLiteral("playerPosition"), qint64(0));
        return payload;
    }

    int logged(const QString &entry) const { return int(m_log.count(entry)); }
    int logged(const char *entry) const { return logged(QLatin1String(entry)); }

    static constexpr const char *kObservedNotifications[] = {
        PlayerController::kNewTrackInfoAvailableNotification,
        PlayerController::kNewPlayStateAvailableNotification,
        PlayerController::kUpdateStatusItemFrameNotification,
        PlayerController::kNewAlbumArtAvailableNotification,
        PlayerController::kNewPandoraStationAvailableNotification,
        PlayerController::kAvailableSourcesChangedNotification,
        PlayerController::kNewVolumeInfoAvailableNotification,
    };

    TemporaryXdgFolders m_xdgFolders;
    TestClock m_clock;
    QTemporaryDir m_folder;
    LinkMessageReader m_link;
    QObject m_context;
    // Notification names and "track_started:<title>", in the order they came.
    QStringList m_log;
    QStringList m_consoleLines;
    std::map<MusicPlayerType, std::unique_ptr<FakeMprisPlayer>> m_players;
    std::map<MusicPlayerType, QString> m_reservedNames;
    std::unique_ptr<TestPlayerController> m_controller;

private:
    static void captureConsoleLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_consoleLines && context.category && QLatin1String(context.category) == QLatin1String("trovine.playback"))
            s_consoleLines->append(message);
        else if (s_previousHandler)
            s_previousHandler(type, context, message);
    }

    static inline QStringList *s_consoleLines = nullptr;
    static inline QtMessageHandler s_previousHandler = nullptr;
};
