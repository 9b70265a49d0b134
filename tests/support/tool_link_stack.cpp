// One Trovine link stack in a process of its own, for the tests that link two of them over the
// real discovery daemon (tests/remote/endtoend, inside tests/support/isolated-avahi): the run's
// link controller on the system's Avahi, the real dispatcher with its real targets and the run's
// playback controller. The test gives each process its own settings folder (XDG_CONFIG_HOME)
// and session bus (DBUS_SESSION_BUS_ADDRESS).
//
// Usage: link-stack <host name> [--player]
// With --player a fake local-library player (fake-mpris-player, next to this program) plays on
// the process's session bus and is this Mac's iTunes player.
//
// Commands, one a line on the standard input:
//   serve | stop | discover | connect <name> | self | rename <name> | state
//   approve <peer name> <address>        (remembered as allowed, as the user had allowed it)
//   song <title>|<album>|<artist>[|<picture file>]   (with --player: the player's new song)
//   quit
// Reports, one a line on the standard output, each "<kind> <JSON>":
//   ready {}                      once started (after --player's player is ready)
//   notification {"name"}         each of the link's notifications, as posted
//   action {"action", "payload"}  each recognised link message, as the dispatcher announces
//                                 it (byte arrays as {"bytes": size})
//   alert {"title", "message", "buttons"}   each alert; answered at once with the first button
//   status {"text"}               the status item's text
//   hosts {"hosts", "startedWithinOwnNameWindow"}   after a discovery ended: the host list,
//                                 and whether our own name was left out when it began
//   state {...}                   the link and playback state (see the "state" command)
#include "model/SettingsKeys.h"
#include "model/Track.h"
#include "platform/Alerts.h"
#include "platform/ApplicationShell.h"
#include "platform/NotificationCenter.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "playback/PlayerController.h"
#include "players/PlayerApplications.h"
#include "remote/LinkPeerApproval.h"
#include "remote/RemoteActionController.h"
#include "remote/SharedRemoteActionTargets.h"
#include "remote/SocketClient.h"
#include "remote/SocketController.h"
#include "support/FakeMprisPlayer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

QJsonValue plain(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QByteArray)
        return QJsonObject{{QStringLiteral("bytes"), value.toByteArray().size()}};
    if (value.metaType().id() == QMetaType::QVariantMap) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), plain(it.value()));
        return object;
    }
    if (value.metaType().id() == QMetaType::QVariantList) {
        QJsonArray array;
        for (const QVariant &entry : value.toList())
            array.append(plain(entry));
        return array;
    }
    return QJsonValue::fromVariant(value);
}

void report(const char *kind, const QJsonObject &details = {})
{
    const QByteArray line = QByteArray(kind) + ' ' + QJsonDocument(details).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

class PrintingAlerts : public AlertPresenter
{
public:
    int present(const Alert &alert) override
    {
        report("alert", {{QStringLiteral("title"), alert.title},
                         {QStringLiteral("message"), alert.message},
                         {QStringLiteral("buttons"), QJsonArray::fromStringList(alert.buttons)}});
        return 0;
    }
    // Answered at once, so no context outlives its alert.
    void presentAsync(const Alert &alert, QObject *, std::function<void(int)> answered) override
    {
        const int answer = present(alert);
        QTimer::singleShot(0, qApp, [answered = std::move(answered), answer] { answered(answer); });
    }
};

class PrintingShell : public ApplicationShell
{
public:
    void updateStatusItemText(const QString &text) override { report("status", {{QStringLiteral("text"), text}}); }
    void processUserNotification(const UserNotification &) override {}
};

QJsonObject stateOf()
{
    SocketController &link = SocketController::sharedController();
    PlayerController &playback = PlayerController::sharedController();
    QJsonObject track;
    if (const std::shared_ptr<Track> current = playback.currentTrack()) {
        track = {{QStringLiteral("name"), current->name()},
                 {QStringLiteral("album"), current->albumName()},
                 {QStringLiteral("artist"), current->artistName()}};
    }
    const QImage art = playback.currentAlbumArt();
    return {{QStringLiteral("isServer"), link.isServer()},
            {QStringLiteral("connectedToHost"), link.connectedToHost()},
            {QStringLiteral("clientHostName"), link.clientHostName()},
            {QStringLiteral("serverName"), link.socketClient().currentServerName()},
            {QStringLiteral("controlMac"), UserDefaults::standard().boolForKey(QLatin1String(SettingsKeys::kControlMacKey))},
            {QStringLiteral("hostName"), UserDefaults::standard().stringForKey(QLatin1String(SocketController::kHostNameKey))},
            {QStringLiteral("remote"), playback.activePlayer() && playback.activePlayer()->type() == MusicPlayerType::Remote},
            {QStringLiteral("track"), track},
            {QStringLiteral("art"), QJsonArray{art.width(), art.height()}},
            {QStringLiteral("artColor"), art.isNull() ? QString() : art.pixelColor(art.width() / 2, art.height() / 2).name()}};
}

class Stack
{
public:
    Stack(const QString &hostName, bool withPlayer)
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(QLatin1String(SocketController::kHostNameKey), hostName);
        defaults.setInteger(PlayerApplications::kCallTimeoutKey, 5000);
        for (const QString &key : {PlayerApplications::kITunesServiceKey, PlayerApplications::kSpotifyServiceKey,
                                   PlayerApplications::kRdioServiceKey})
            defaults.setString(key, FakeMprisPlayer::uniqueBusName(QStringLiteral("absent")));
        if (withPlayer) {
            m_player = std::make_unique<FakeMprisPlayer>(FakeMprisPlayer::uniqueBusName(QStringLiteral("itunes")));
            defaults.setBool(QLatin1String(SettingsKeys::kEnableITunesKey), true);
            defaults.setString(PlayerApplications::kITunesServiceKey, m_player->busName());
            m_player->setPlaybackStatus(QStringLiteral("Playing"));
        }
        Alerts::setPresenter(&m_alerts);
        ApplicationShell::setApplication(&m_shell);
        RemoteActionController::sharedController().setTargets(&SharedRemoteActionTargets::instance());
        for (const char *name : {SocketController::kSocketClientConnectionStateChangedNotification,
                                 SocketController::kServerConnectionChangedNotification,
                                 SocketController::kRemoteClientHostNameUpdatedNotification,
                                 SocketController::kSocketServerStateChangedNotification,
                                 SocketClient::kHostListDidChangeNotification}) {
            NotificationCenter::defaultCenter().addObserver(qApp, QLatin1String(name), [](const Notification &n) {
                report("notification", {{QStringLiteral("name"), n.name}});
            });
        }
        PlayerController::sharedController();
    }

    bool ready() const { return !m_player || m_player->isReady(); }

    void run(const QString &line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        SocketController &link = SocketController::sharedController();
        if (command == QLatin1String("serve")) {
            link.startServer();
        } else if (command == QLatin1String("stop")) {
            link.stopServer();
        } else if (command == QLatin1String("discover")) {
            const bool withinWindow = link.serverStopTime() > Scheduler::current().nowMs();
            link.discoverHosts([&link, withinWindow] {
                report("hosts", {{QStringLiteral("hosts"), QJsonArray::fromStringList(link.hostList())},
                                 {QStringLiteral("startedWithinOwnNameWindow"), withinWindow}});
            });
        } else if (command == QLatin1String("connect")) {
            link.connectToHostName(argument);
        } else if (command == QLatin1String("self")) {
            link.connectToSelf();
        } else if (command == QLatin1String("rename")) {
            link.changeHostName(argument);
        } else if (command == QLatin1String("approve")) {
            LinkPeerApproval::remember(argument.section(QLatin1Char(' '), 0, -2), argument.section(QLatin1Char(' '), -1));
        } else if (command == QLatin1String("state")) {
            report("state", stateOf());
        } else if (command == QLatin1String("song") && m_player) {
            const QStringList parts = argument.split(QLatin1Char('|'));
            m_songs++;
            QVariantMap metadata = FakeMprisPlayer::metadata(QStringLiteral("/org/mpris/MediaPlayer2/Track/%1").arg(m_songs),
                                                             parts.value(0), parts.value(1), parts.value(2), 200'000'000);
            if (!parts.value(3).isEmpty())
                metadata.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(parts.value(3)).toString());
            m_player->setMetadata(metadata);
        } else if (command == QLatin1String("quit")) {
            qApp->quit();
        }
    }

private:
    PrintingAlerts m_alerts;
    PrintingShell m_shell;
    std::unique_ptr<FakeMprisPlayer> m_player;
    int m_songs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // A widgets application: serving makes the Pandora page (a web view) for the station list.
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: link-stack <host name> [--player]\n");
        return 2;
    }
    Stack stack(arguments.at(1), arguments.contains(QStringLiteral("--player")));
    if (!stack.ready()) {
        std::fprintf(stderr, "link-stack: the fake player did not start\n");
        return 1;
    }
    QObject::connect(&RemoteActionController::sharedController(), &RemoteActionController::actionReceived, &app,
                     [](RemoteAction action, const QVariantMap &payload, const LinkClient &) {
                         report("action", {{QStringLiteral("action"), RemoteActions::rawValue(action)},
                                           {QStringLiteral("payload"), plain(payload)}});
                     });

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                stack.run(line);
        }
    });
    report("ready");
    const int status = app.exec();
    SocketController::sharedController().stopServer();
    return status;
}
