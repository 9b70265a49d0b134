/*
 * Routes notifications and clicks through process-wide state: an optional installed centre, with
 * the desktop's as fallback, and one click handler. Centres report clicks through
 * notificationActivated(), which passes them to that handler.
 */
#include "platform/UserNotificationCenter.h"

#include "platform/FreedesktopNotificationCenter.h"

#include <atomic>

namespace {
std::atomic<UserNotificationCenter *> g_installedCenter{nullptr};
UserNotificationCenter::ActivationHandler g_activationHandler;
} // namespace

UserNotificationCenter &UserNotificationCenter::defaultCenter()
{
    // Loaded once, so the pointer tested is the one returned.
    if (UserNotificationCenter *center = g_installedCenter.load())
        return *center;
    // Kept for the run: its bus connections must not outlive the application object's end.
    static FreedesktopNotificationCenter *const desktopCenter = new FreedesktopNotificationCenter;
    return *desktopCenter;
}

void UserNotificationCenter::setDefaultCenter(UserNotificationCenter *center)
{
    g_installedCenter.store(center);
}

void UserNotificationCenter::setActivationHandler(ActivationHandler handler)
{
    g_activationHandler = std::move(handler);
}

void UserNotificationCenter::notificationActivated(const QVariantMap &userInfo)
{
    // Clicks are dropped while no handler is set.
    if (g_activationHandler)
        g_activationHandler(userInfo);
}
