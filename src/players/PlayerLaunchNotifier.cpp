#include "players/PlayerLaunchNotifier.h"

#include "platform/NotificationCenter.h"
#include "players/MusicPlayerBundleID.h"
#include "players/MusicPlayerType.h"
#include "players/PlayerApplications.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <utility>

const QString PlayerLaunchNotifier::kPlayerLaunchedNotification = QStringLiteral("PlayerApplicationDidLaunch");
const QString PlayerLaunchNotifier::kApplicationNameKey = QStringLiteral("ApplicationName");

PlayerLaunchNotifier::PlayerLaunchNotifier(QObject *parent)
    : QObject(parent)
{
}

PlayerLaunchNotifier::~PlayerLaunchNotifier() = default;

void PlayerLaunchNotifier::start()
{
    stop();
    const std::pair<MusicPlayerBundleID, MusicPlayerType> players[] = {
        {MusicPlayerBundleID::iTunes, MusicPlayerType::iTunes},
        {MusicPlayerBundleID::Spotify, MusicPlayerType::Spotify},
        {MusicPlayerBundleID::Rdio, MusicPlayerType::Rdio},
    };
    for (const auto &[identifier, type] : players) {
        const QString service = PlayerApplications::serviceName(identifier);
        if (service.isEmpty())
            continue;
        auto watcher = std::make_unique<QDBusServiceWatcher>(service, QDBusConnection::sessionBus(),
                                                             QDBusServiceWatcher::WatchForRegistration);
        const QString name = MusicPlayerTypes::rawValue(type);
        connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered, this, [name](const QString &) {
            NotificationCenter::defaultCenter().post(kPlayerLaunchedNotification, {{kApplicationNameKey, name}});
        });
        m_watchers.push_back(std::move(watcher));
    }
}

void PlayerLaunchNotifier::stop()
{
    m_watchers.clear();
}
