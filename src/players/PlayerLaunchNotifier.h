#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QDBusServiceWatcher;

// The notice that a player application has launched, on the default NotificationCenter:
//
//   kPlayerLaunchedNotification   "PlayerApplicationDidLaunch"
//       userInfo: kApplicationNameKey "ApplicationName", the player kind's name ("iTunes",
//       "Spotify" or "Rdio").
//
// On Linux a player counts as launched when its configured MPRIS bus name (PlayerApplications)
// or one of its instance names (Mpris::isInstanceName) gets an owner while none of them had
// one: that is the moment it can take requests, even when its process started earlier. A
// second instance started beside a running one is no launch. The local-library player without
// a bus name set launches when LocalPlayerChoice comes to choose a player where it chose none.
// Rdio is followed only when a bus
// name is configured for it. Main thread.
class PlayerLaunchNotifier : public QObject
{
    Q_OBJECT
public:
    static const QString kPlayerLaunchedNotification;
    static const QString kApplicationNameKey;

    explicit PlayerLaunchNotifier(QObject *parent = nullptr);
    ~PlayerLaunchNotifier() override;

    // Starts following the bus names set at this moment.
    void start();
    void stop();

private:
    struct Watched;
    std::vector<std::unique_ptr<Watched>> m_watched;
};
