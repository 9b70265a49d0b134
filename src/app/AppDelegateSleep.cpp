// The application delegate's sleep and wake, with the reconnection to the server this
// computer was linked to, and the user notifications it lets through.

#include "app/AppDelegate.h"

#include "app/AppLogging.h"
#include "app/LaunchLink.h"
#include "app/PanelWindow.h"
#include "model/SettingsKeys.h"
#include "platform/LogindSleepMonitor.h"
#include "platform/UserDefaults.h"
#include "platform/UserNotificationCenter.h"
#include "playback/PlayerController.h"
#include "remote/RemoteActionController.h"

#include <QGuiApplication>

void AppDelegate::setSleepMonitor(std::unique_ptr<SleepMonitor> monitor)
{
    m_sleepMonitor = std::move(monitor);
}

void AppDelegate::followSleepAndActivation()
{
    if (!m_sleepMonitor)
        m_sleepMonitor = std::make_unique<LogindSleepMonitor>();
    connect(m_sleepMonitor.get(), &SleepMonitor::willSleep, this, &AppDelegate::didSleep);
    connect(m_sleepMonitor.get(), &SleepMonitor::didWake, this, &AppDelegate::didWake);
    // Becoming active: one of Trovine's windows became the active window.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
    });
}

void AppDelegate::didSleep()
{
    m_sleeping = true;
    const QString host = m_link->clientHostName();
    if (host.isEmpty())
        return; // not linked as a client: a server of our own keeps running
    m_sleepingWithHost = host;
    m_link->disconnectFromHost(false);
}

void AppDelegate::didWake()
{
    m_sleeping = false;
    checkHostConnection();
}

void AppDelegate::applicationDidBecomeActive()
{
    m_sleeping = false;
    checkHostConnection();
}

void AppDelegate::checkHostConnection()
{
    if (!m_sleepingWithHost)
        return;
    const QString name = *std::exchange(m_sleepingWithHost, std::nullopt);
    // A discovery already running takes this completion and runs it at its end.
    m_link->discoverHosts([this, name] { m_link->connectToHostName(name); });
}

namespace {

// The stored Bool of `key`, absent when missing or of another type.
std::optional<bool> storedBool(const char *key)
{
    const QVariant value = UserDefaults::standard().object(QLatin1String(key));
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

QString notificationType(const UserNotification &notification)
{
    const QVariant type = notification.userInfo.value(QLatin1String(UserNotification::kTypeKey));
    return type.typeId() == QMetaType::QString ? type.toString() : QString();
}

// One of Trovine's windows has the focus.
bool isTrovineActive()
{
    return QGuiApplication::focusWindow() != nullptr;
}

} // namespace

void AppDelegate::processUserNotification(const UserNotification &notification)
{
    if (m_sleeping)
        return;
    const QString type = notificationType(notification);
    if (type == QLatin1String(PlayerController::kPlayingNotificationType)
        && storedBool(SettingsKeys::kPlayingNotificationsKey) == false)
        return;
    // A favourite from a linked computer shows only while its setting holds true.
    if (type == QLatin1String(RemoteActionController::kFavoriteNotificationType)
        && storedBool(SettingsKeys::kFavoriteNotificationsKey) != true)
        return;
    // The desktop shows every notification sent; the question whether to show it is asked
    // while Trovine is the active program only.
    if (isTrovineActive() && !shouldPresentNotification(notification))
        return;
    UserNotificationCenter::defaultCenter().deliverNotification(notification);
}

bool AppDelegate::shouldPresentNotification(const UserNotification &notification) const
{
    if (m_sleeping || notification.userInfo.isEmpty())
        return false;
    for (auto entry = notification.userInfo.cbegin(); entry != notification.userInfo.cend(); ++entry) {
        if (entry.value().typeId() != QMetaType::QString)
            return false;
    }
    const QString type = notificationType(notification);
    if (type == QLatin1String(PlayerController::kPlayingNotificationType))
        return storedBool(SettingsKeys::kPlayingNotificationsKey).value_or(false);
    if (type == QLatin1String(RemoteActionController::kFavoriteNotificationType))
        return storedBool(SettingsKeys::kFavoriteNotificationsKey).value_or(false);
    return false;
}

void AppDelegate::didActivateNotification()
{
    const bool panelKey = m_panelWindow && m_panelWindow->isKeyWindow();
    const bool mainKey = m_mainWindow && m_mainWindow->isVisible() && m_mainWindow->isActiveWindow();
    if (!panelKey && !mainKey)
        showPanel();
}
