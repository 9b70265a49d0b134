/*
 * Shows a notification as a chain of asynchronous D-Bus calls: the answer to the capability
 * question starts notify(), and the answer to Notify records the id with the user info in m_shown.
 * The two signal slots work on that list, so a click finds its user info only once the Notify
 * answer has been handled. The pending-call watchers are children of this object and their
 * handlers use it as context, so destroying it drops the steps still to come.
 */
#include "platform/FreedesktopNotificationCenter.h"

#include "platform/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace {

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, pixels.
QVariant imageDataHint(const QImage &source)
{
    const int side = FreedesktopNotificationCenter::kMaxImageSide;
    // Only shrinks, keeping the proportions: 1000 x 500 becomes 256 x 128, while 100 x 80 stays as
    // it is.
    QImage image = source;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // This format fixes the byte order as R, G, B, A on any machine, which the 8 bits and 4
    // channels sent below rely on. A 256 x 128 image has a stride of 1024 and 131072 bytes.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    // A deep copy, since the local image is gone when the hint is sent.
    const QByteArray pixels(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    QDBusArgument hint;
    hint.beginStructure();
    // The order and the exact types make up the structure's D-Bus signature.
    hint << qint32(image.width()) << qint32(image.height()) << qint32(image.bytesPerLine()) << true << qint32(8)
         << qint32(4) << pixels;
    hint.endStructure();
    return QVariant::fromValue(hint);
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Naming the service makes the bus deliver only what its owner sends.
    m_bus.connect(QLatin1String(kService), QLatin1String(kObjectPath), QLatin1String(kInterface),
                  QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    // The slots are found by these signature strings at run time, so a changed parameter list must
    // be changed here too.
    m_bus.connect(QLatin1String(kService), QLatin1String(kObjectPath), QLatin1String(kInterface),
                  QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
}

QString FreedesktopNotificationCenter::escapedBody(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source, so the ampersand that begins an entity is not itself escaped: "A &
    // B" grows from 5 to 9 characters.
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopNotificationCenter::deliverNotification(const UserNotification &notification)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcPlatform) << "no session bus: the notification" << notification.title << "is not shown";
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kObjectPath),
                                                             QLatin1String(kInterface), QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The notification is captured by value because the caller's reference may be gone when the
    // answer comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher *finished) {
        // Deferred, as the watcher is still emitting the signal that runs this handler.
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        if (!reply.isValid()) {
            qCInfo(lcPlatform).noquote() << "no notification server answers (" << reply.error().name()
                                         << "): the notification" << notification.title << "is not shown";
            return;
        }
        notify(notification, reply.value());
    });
}

void FreedesktopNotificationCenter::notify(const UserNotification &notification, const QStringList &capabilities)
{
    QVariantMap hints;
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty())
        hints.insert(QLatin1String(kDesktopEntryHint), desktopEntry);
    if (!notification.contentImage.isNull())
        hints.insert(QLatin1String(kImageDataHint), imageDataHint(notification.contentImage));
    const bool markup = capabilities.contains(QLatin1String(kBodyMarkupCapability));
    const bool actions = capabilities.contains(QLatin1String(kActionsCapability));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kObjectPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // The casts keep the argument types Notify expects: a plain 0 would go out as a signed
    // integer.
    call << QLatin1String(kApplicationName) << quint32(0) << QString() << notification.title
         << (markup ? escapedBody(notification.informativeText) : notification.informativeText)
         << (actions ? QStringList{QLatin1String(kDefaultAction), QStringLiteral("Open")} : QStringList()) << hints
         << qint32(-1);
    // Without actions no click can come back, so the id is not asked for and m_shown stays
    // unchanged.
    if (!actions) {
        m_bus.send(call);
        return;
    }
    // The id is what a click names.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, userInfo = notification.userInfo](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isValid())
                    return;
                m_shown.append({reply.value(), userInfo});
                // A 33rd entry pushes out the oldest, whose click is then ignored.
                while (m_shown.size() > kRememberedNotifications)
                    m_shown.removeFirst();
            });
}

void FreedesktopNotificationCenter::actionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != QLatin1String(kDefaultAction))
        return;
    for (const Shown &shown : std::as_const(m_shown)) {
        if (shown.id == id) {
            // Copied first, because the handler may lead to changes in m_shown that would leave
            // the reference dangling.
            const QVariantMap userInfo = shown.userInfo;
            UserNotificationCenter::notificationActivated(userInfo);
            return;
        }
    }
}

void FreedesktopNotificationCenter::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // An id that is not in the list removes nothing.
    m_shown.removeIf([id](const Shown &shown) { return shown.id == id; });
}
