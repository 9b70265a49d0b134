#include "platform/UserNotificationCenter.h"

#include "platform/FreedesktopNotificationCenter.h"

#include <atomic>

namespace {
std::atomic<UserNotificationCenter *> g_installedCenter{nullptr};
} // namespace

UserNotificationCenter &UserNotificationCenter::defaultCenter()
{
    if (UserNotificationCenter *center = g_installedCenter.load())
        return *center;
    static FreedesktopNotificationCenter desktopCenter;
    return desktopCenter;
}

void UserNotificationCenter::setDefaultCenter(UserNotificationCenter *center)
{
    g_installedCenter.store(center);
}
