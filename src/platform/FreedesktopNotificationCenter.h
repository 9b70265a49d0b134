#pragma once

#include "platform/UserNotificationCenter.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>

class QDBusPendingCallWatcher;

// User notifications through the desktop's notification service, org.freedesktop.Notifications
// on the session bus (/org/freedesktop/Notifications), whichever server implements it.
//
// Each notification first asks the server for its capabilities (GetCapabilities; servers come
// and go, so every time), then makes one Notify call, neither waited for:
//   app_name "Trovine", replaces_id 0, app_icon "", summary the title, body the informative
//   text, actions ["default", "Open"] when the server lists "actions" (else none),
//   expire_timeout -1 (the server's default), and the hints
//   "desktop-entry" (s):     the application's desktop entry name, when it has one;
//   "image-data" (iiibiiay): the content image, scaled down to fit kMaxImageSide pixels,
//                            as 8-bit RGBA rows; absent without an image.
// A server that lists "body-markup" reads the body as markup, so there "&", "<" and ">" are
// sent escaped: every text shows as written, whatever a linked Mac's or a player's name holds.
// Other servers get the body as it stands. The summary is plain text for every server.
//
// A click: the server's ActionInvoked signal with "default" for an id it gave one of our
// notifications, sent by the owner of the service name, calls
// UserNotificationCenter::notificationActivated() with that notification's user info. Ids are
// forgotten on NotificationClosed, and beyond the latest kRememberedNotifications.
//
// With no server on the bus (no answer to GetCapabilities) nothing is shown and nothing waits;
// a server that comes later gets only what is sent from then on. Main thread.
class FreedesktopNotificationCenter : public QObject, public UserNotificationCenter
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kObjectPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";
    static constexpr char kApplicationName[] = "Trovine";
    static constexpr char kImageDataHint[] = "image-data";
    static constexpr char kDesktopEntryHint[] = "desktop-entry";
    static constexpr char kActionsCapability[] = "actions";
    static constexpr char kBodyMarkupCapability[] = "body-markup";
    static constexpr char kDefaultAction[] = "default";
    static constexpr int kMaxImageSide = 256;
    static constexpr int kRememberedNotifications = 32;

    explicit FreedesktopNotificationCenter(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                           QObject *parent = nullptr);

    void deliverNotification(const UserNotification &notification) override;

    // `text` with "&", "<" and ">" written as entities.
    static QString escapedBody(const QString &text);

private Q_SLOTS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown {
        uint id = 0;
        QVariantMap userInfo;
    };

    void notify(const UserNotification &notification, const QStringList &capabilities);

    QDBusConnection m_bus;
    // Our notifications that can still be clicked, oldest first.
    QList<Shown> m_shown;
};
