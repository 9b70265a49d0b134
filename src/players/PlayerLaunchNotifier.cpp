/*
 * Follows the players' bus names and the choice of local player, and posts a notification when a
 * player goes from absent to present. start() reads the settings once and makes one Watched record
 * for each player it can follow; the signal handlers then compare the state before and after a
 * change. Changed settings count only after another start(), and stop() ends the following by
 * destroying the records.
 */
#include "players/PlayerLaunchNotifier.h"

#include "platform/Mpris.h"
#include "platform/MprisPlayer.h"
#include "platform/NotificationCenter.h"
#include "players/LocalPlayerChoice.h"
#include "players/MusicPlayerBundleID.h"
#include "players/MusicPlayerType.h"
#include "players/PlayerApplications.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QSet>
#include <utility>

const QString PlayerLaunchNotifier::kPlayerLaunchedNotification = QStringLiteral("PlayerApplicationDidLaunch");
const QString PlayerLaunchNotifier::kApplicationNameKey = QStringLiteral("ApplicationName");

// What is kept for one followed player. Either the watcher or the choice connection is in use,
// never both. The choice connection must be cut by hand, because its sender and receiver both
// outlive the record; disconnecting an unused one does nothing.
struct PlayerLaunchNotifier::Watched {
    QString serviceName;
    QString applicationName;
    std::unique_ptr<QDBusServiceWatcher> watcher;
    QMetaObject::Connection choice;
    ~Watched() { QObject::disconnect(choice); }
    // The player's names (plain and instance names) that have an owner now.
    QSet<QString> ownedNames;
};

PlayerLaunchNotifier::PlayerLaunchNotifier(QObject *parent)
    : QObject(parent)
{
}

// Defined here because destroying the records needs the full Watched type, which the header only
// declares.
PlayerLaunchNotifier::~PlayerLaunchNotifier() = default;

void PlayerLaunchNotifier::start()
{
    // Drops the earlier records first, so calling start() twice does not post each launch twice.
    stop();
    const std::pair<MusicPlayerBundleID, MusicPlayerType> players[] = {
        {MusicPlayerBundleID::iTunes, MusicPlayerType::iTunes},
        {MusicPlayerBundleID::Spotify, MusicPlayerType::Spotify},
        {MusicPlayerBundleID::Rdio, MusicPlayerType::Rdio},
    };
    for (const auto &[identifier, type] : players) {
        const QString service = PlayerApplications::serviceName(identifier);
        // Must come before the test for an empty name: the local player followed this way has no
        // bus name and would be skipped.
        if (PlayerApplications::followsLocalPlayerChoice(identifier)) {
            // The local player launches when there comes to be one where there was none: it is
            // handed the item waiting (iTunesApp), whatever it says it opens.
            auto watched = std::make_unique<Watched>();
            watched->applicationName = MusicPlayerTypes::rawValue(type);
            watched->choice = connect(&LocalPlayerChoice::shared(), &LocalPlayerChoice::choiceChanged, this,
                                      [name = watched->applicationName](const QString &previous, const QString &now) {
                                          // Only a change from nobody to somebody counts; a switch
                                          // from one player to another, or to none, posts nothing.
                                          if (previous.isEmpty() && !now.isEmpty())
                                              NotificationCenter::defaultCenter().post(
                                                  kPlayerLaunchedNotification, {{kApplicationNameKey, name}});
                                      });
            m_watched.push_back(std::move(watched));
            continue;
        }
        if (service.isEmpty())
            continue;
        auto watched = std::make_unique<Watched>();
        watched->serviceName = service;
        watched->applicationName = MusicPlayerTypes::rawValue(type);
        // "<name>*" watches the name and every name below it (the bus matches it as a name
        // space); of those, only the player's own instance names count.
        watched->watcher = std::make_unique<QDBusServiceWatcher>(service + QLatin1Char('*'),
                                                                 QDBusConnection::sessionBus(),
                                                                 QDBusServiceWatcher::WatchForOwnerChange);
        const QStringList running = MprisPlayer::instanceNames(service);
        // Players already running fill the set, so they are not reported as launched by their next
        // owner change.
        watched->ownedNames = QSet<QString>(running.cbegin(), running.cend());
        // Points at the record itself, which stays in place when its unique_ptr moves into the
        // vector. The watcher belongs to the record, so the handler cannot be called after it is
        // gone.
        Watched *raw = watched.get();
        connect(watched->watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                [raw](const QString &name, const QString &, const QString &newOwner) {
                    if (!Mpris::isInstanceName(name, raw->serviceName))
                        return;
                    // Taken before the set changes. From an empty set, the plain name appearing
                    // posts once; an instance name joining it is silent, and so is either one
                    // leaving. Only when both have gone does the next owner post again. A name
                    // passing straight to a new owner leaves the set as it was.
                    const bool wasRunning = !raw->ownedNames.isEmpty();
                    if (newOwner.isEmpty())
                        raw->ownedNames.remove(name);
                    else
                        raw->ownedNames.insert(name);
                    if (!wasRunning && !raw->ownedNames.isEmpty()) {
                        NotificationCenter::defaultCenter().post(kPlayerLaunchedNotification,
                                                                 {{kApplicationNameKey, raw->applicationName}});
                    }
                });
        m_watched.push_back(std::move(watched));
    }
}

void PlayerLaunchNotifier::stop()
{
    // Also forgets which names had owners; the next start() asks the bus afresh.
    m_watched.clear();
}
