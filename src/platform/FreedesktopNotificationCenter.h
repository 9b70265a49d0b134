#pragma once

#include "platform/UserNotificationCenter.h"

#include <QDBusConnection>

// User notifications through the desktop's notification service, org.freedesktop.Notifications
// on the session bus (/org/freedesktop/Notifications), whichever server implements it.
//
// Each notification is one Notify call, sent without waiting for its answer:
//   app_name "Trovine", replaces_id 0, app_icon "", summary the title, body the informative
//   text, no actions, expire_timeout -1 (the server's default), and the hints
//   "image-data" (iiibiiay): the content image, scaled down to fit kMaxImageSide pixels,
//                            as 8-bit RGBA rows; absent without an image.
// Servers may read the body as markup, so "&", "<" and ">" in it are sent escaped: every
// text shows as written, whatever a linked Mac's or a player's name holds. With no server on
// the bus nothing is shown and nothing waits. Main thread.
class FreedesktopNotificationCenter : public UserNotificationCenter
{
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kObjectPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";
    static constexpr char kApplicationName[] = "Trovine";
    static constexpr char kImageDataHint[] = "image-data";
    static constexpr int kMaxImageSide = 256;

    explicit FreedesktopNotificationCenter(const QDBusConnection &bus = QDBusConnection::sessionBus());

    void deliverNotification(const UserNotification &notification) override;

    // `text` with "&", "<" and ">" written as entities.
    static QString escapedBody(const QString &text);

private:
    QDBusConnection m_bus;
};
