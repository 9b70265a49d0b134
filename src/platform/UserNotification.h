#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

// One message to the user outside the application's windows (a desktop notification): a
// title, an informative text of one or more lines, an optional picture and a small user info
// that says to the application which kind of notification it is ("type"). Plain texts: the
// centre that shows it makes them safe for the desktop.
struct UserNotification {
    // The user-info key naming the kind of notification.
    static constexpr char kTypeKey[] = "type";

    QString title;
    QString informativeText;
    // Null: no picture.
    QImage contentImage;
    QVariantMap userInfo;
};
