#pragma once

#include "platform/UserNotification.h"

#include <functional>

// Where user notifications go to be shown. The application shell hands every notification it
// lets through to defaultCenter(); tests install a centre of their own.
class UserNotificationCenter
{
public:
    virtual ~UserNotificationCenter() = default;

    // Shows `notification` to the user. Never waits for the desktop: a desktop without a
    // notification service shows nothing, and the caller goes on at once. Main thread.
    virtual void deliverNotification(const UserNotification &notification) = 0;

    // The centre in force: the installed one, else the desktop's notification service on the
    // session bus (FreedesktopNotificationCenter), made on first use.
    static UserNotificationCenter &defaultCenter();
    // Installs `center` (not owned) in place of the desktop's; nullptr puts the desktop's back.
    static void setDefaultCenter(UserNotificationCenter *center);

    // Who hears of a click on a notification, with that notification's user info: the
    // application shell. Centres call notificationActivated() where the desktop reports one.
    // Main thread.
    using ActivationHandler = std::function<void(const QVariantMap &userInfo)>;
    static void setActivationHandler(ActivationHandler handler);
    static void notificationActivated(const QVariantMap &userInfo);
};
